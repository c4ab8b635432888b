/*
 * Binds the interface of CSubProblem to Python: its mesh and lock, the nodes and elements it
 * contains, active fields and equations, property caches, DoF and equation maps, and linear
 * systems. Most entries go straight to the member of the same name. The flux recovery calls at the
 * end go through recovery() instead, so they all work on the state that one object holds for the
 * subproblem. The small types at the top convert lists, index sequences and fields on the way in
 * or out.
 */
#include "SWIG3D/engine/materialconversions.h"
#include "SWIG3D/engine/subproblemmembers.h"
#include "engine/linalg/cnonlinearsolver.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {
namespace {

/// The application layer's object for the field's name.
struct NamedField {
  // A field crosses to Python by its name alone. The name becomes a Python string, getField is
  // called with it, and whatever that returns is put in the list, so a field named "T" arrives as
  // the result of getField("T"). The pointer is dereferenced here and must not be null.
  static PyRef convert(const Field* field) {
    // Static, so the holder of the Python name is made once, on the first conversion, and shared
    // by the later ones.
    static PythonName getField("radare.SWIG.engine.field", "getField");
    return callWith(getField.get(), convertResult(field->name()));
  }
};

using CConjugateVec = ListArgument<"Type Error in CConjugateVec typemap.  Python list required.", ShadowObject>;
using Indices = SequenceArgument<"Type error in vector<int>* typemap. Python sequence of Ints required.">;
using Span = std::span<const int>;

}  // namespace

ZEM_MODULE(csubproblem_mod, m) {
  m.def("get_globalCSubProblemCount", get_globalCSubProblemCount);
  // Argument positions count the subproblem itself as 1, so nullable<2> on set_mesh and set_rwlock
  // means the first argument that Python writes in the brackets. None is accepted there and
  // arrives as a null pointer. all_compound_fields builds its list through NamedField, whereas
  // all_equations and all_fluxes return theirs through Face. set_equation_mapping takes its
  // argument 2 through CConjugateVec, whose error text asks for a Python list; the patch calls
  // below use Indices, which asks for a sequence.
  subproblemType<CSubProblem>(m)
      .destructor()
      .def("__hash__", &CSubProblem::objectid)
      .def("get_mesh", &CSubProblem::get_mesh)
      .def("set_mesh", &CSubProblem::set_mesh, nullable<2>)
      .def("get_rwlock", &CSubProblem::get_rwlock)
      .def("set_rwlock", &CSubProblem::set_rwlock, nullable<2>)
      .def("requirePrecompute", &CSubProblem::requirePrecompute)
      .def("staticStepper", &CSubProblem::staticStepper)
      .def("setStaticStepper", &CSubProblem::setStaticStepper)

      .def("contains", &CSubProblem::contains)
      .def("containsNode", &CSubProblem::containsNode)
      .def("redefined", &CSubProblem::redefined)
      .def("nelements", &CSubProblem::nelements)
      .def("nnodes", &CSubProblem::nnodes)
      .def("nfuncnodes", &CSubProblem::nfuncnodes)
      .def("element_iterator", &CSubProblem::element_iterator)
      .def("node_iterator", &CSubProblem::node_iterator)
      .def("funcnode_iterator", &CSubProblem::funcnode_iterator)
      .def("getMaterials", &CSubProblem::getMaterials, returns<SetOf<ManagedMaterial>>)

      .def("define_field", &CSubProblem::define_field)
      .def("undefine_field", &CSubProblem::undefine_field)
      .def("activate_field", &CSubProblem::activate_field)
      .def("deactivate_field", &CSubProblem::deactivate_field)
      .def("is_defined_field", &CSubProblem::is_defined_field)
      .def("is_active_field", &CSubProblem::is_active_field)
      .def("n_active_fields", &CSubProblem::n_active_fields)
      .def("all_compound_fields", &CSubProblem::all_compound_fields, returns<ListOf<NamedField>>)
      .def("acquire_field_data", &CSubProblem::acquire_field_data)

      .def("activate_equation", &CSubProblem::activate_equation)
      .def("deactivate_equation", &CSubProblem::deactivate_equation)
      .def("is_active_equation", &CSubProblem::is_active_equation)
      .def("n_active_eqns", &CSubProblem::n_active_eqns)
      .def("all_equations", &CSubProblem::all_equations, returns<ListOf<Face>>)
      .def("is_active_flux", &CSubProblem::is_active_flux)
      .def("all_fluxes", &CSubProblem::all_fluxes, returns<ListOf<Face>>)

      .def("cache_active_prop", &CSubProblem::cache_active_prop)
      .def("currently_active_prop", &CSubProblem::currently_active_prop)
      .def("cache_nonlinearity_prop", &CSubProblem::cache_nonlinearity_prop)
      .def("currently_nonlinear_prop", &CSubProblem::currently_nonlinear_prop)

      .def("set_equation_mapping", &CSubProblem::set_equation_mapping, takes<2, CConjugateVec>)
      .def("mapFields", &CSubProblem::mapFields)
      .def("set_nnodes", &CSubProblem::set_nnodes)
      .def("ndof", &CSubProblem::ndof)
      .def("neqn", &CSubProblem::neqn)

      .def("new_linear_system", &CSubProblem::new_linear_system)
      .def("make_linear_system", &CSubProblem::make_linear_system)
      .def("get_meshdofs", &CSubProblem::get_meshdofs)
      .def("set_meshdofs", &CSubProblem::set_meshdofs)
      .def("set_slaveDoF", &CSubProblem::set_slaveDoF)
      .def("clear_slaveDoFs", &CSubProblem::clear_slaveDoFs)
      .def("post_process", &CSubProblem::post_process)

      .def("init_scpatches", [](CSubProblem& s, Span nodes) { s.recovery().init_scpatches(nodes); }, takes<2, Indices>)
      .def("add_scpatch", [](CSubProblem& s, int node, const Material& m, int order, Span elements, Span nodes, int flag) {
        // With the subproblem counted as 1, arguments 5 and 6 are the elements and the nodes, and
        // both need the Indices conversion. A Span only views the converted ints and owns none of
        // them, so it must not be kept beyond the storage it points into. The flag comes as an int
        // and becomes a bool: 0 gives false, while 1, 2 or -1 gives true. The material is passed
        // on by address.
        s.recovery().add_scpatch(node, &m, order, elements, nodes, flag != 0);
      }, takes<5, Indices>, takes<6, Indices>)
      .def("get_nodes_from_patch", [](const CSubProblem& s, int node, const Material& m) { return s.recovery().get_nodes_from_patch(node, &m); })
      .def("get_elements_from_patch", [](const CSubProblem& s, int node, const Material& m) { return s.recovery().get_elements_from_patch(node, &m); })
      .def("init_nodalfluxes", [](CSubProblem& s) { s.recovery().init_nodalfluxes(); })
      .def("recover_fluxes", [](CSubProblem& s) { s.recovery().recover_fluxes(); })
      .def("report_recovered_fluxes", [](const CSubProblem& s, const Element& e, const Coord3D& point) { s.recovery().report_recovered_fluxes(e, point); })
      .def("zz_L2_estimate", [](const CSubProblem& s, const Element& e, const Flux& f) { return s.recovery().zz_L2_estimate(e, f); })
      .def("zz_L2_weights", [](const CSubProblem& s, const Flux& f, double a, double b) { return s.recovery().zz_L2_weights(f, a, b); });
}

}  // namespace zem
