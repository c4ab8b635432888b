/*
 * Binds equations to Python, with lookups by index and by name and subtypes for those tied to a
 * flux. The divergence and plane flux equations are built from a name, a flux and an int, the
 * natural equation from a name and an int.
 */
#include "engine/physics/equation.h"

#include "SWIG3D/frame/module.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {

ZEM_MODULE(equation_mod, m) {
  m.def("countEquations", Equation::count);
  m.def("getEquationByIndex", Equation::byIndex, returns<Face>);
  m.def("getEquationByName", Equation::getEquation, returns<Face>);
  // is_active turns the question round, since it is the subproblem that knows which equations are
  // active. nodaleqn returns the address of the nodal equation, not a copy. iterator and
  // iterator_all are two names for one call.
  m.type<Equation>()
      .def("name", &Equation::name)
      .def("objectid", &Equation::objectid)
      .def("ndof", &Equation::ndof)
      .def("dim", &Equation::dim)
      .def("allow_boundary_conditions", &Equation::allow_boundary_conditions)
      .def("nodaleqn", [](const Equation& e, const FuncNode& node, int i) { return &e.nodaleqn(node, i); })
      .def("is_active", [](const Equation& e, const CSubProblem& s) { return s.is_active_equation(e); })
      .def("getIndex", &Equation::getIndex)
      .def("componenttype", &Equation::componenttype)
      .def("iterator", &Equation::iterator)
      .def("iterator_all", &Equation::iterator);
  m.type<FluxEquation>()
      .derives<Equation>()
      .def("flux", &FluxEquation::flux, returns<Face>)
      .def("fluxname", &FluxEquation::fluxname);
  m.type<DivergenceEquation>().derives<FluxEquation, Equation>().init<std::string, Flux&, int>();
  m.type<PlaneFluxEquation>().derives<FluxEquation, Equation>().init<std::string, Flux&, int>();
  m.type<NaturalEquation>().derives<Equation>().init<std::string, int>();
}

}  // namespace zem
