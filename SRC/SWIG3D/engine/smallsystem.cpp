/*
 * Gives Python entry-by-entry access to the vectors and matrices of a SmallSystem. Two helpers
 * each turn one pointer to member into a get_ and an add_ method, so the module body only pairs
 * names with members. A row alone picks a vector entry; a matrix entry also needs a field,
 * component and node, which localindex turns into the column.
 */
#include "engine/physics/smallsystem.h"

#include "SWIG3D/frame/module.h"
#include "engine/mesh/elementnodeiterator.h"
#include "engine/tensors/fieldindex.h"

namespace zem {

/// get_NAME and add_NAME. Getting an entry counts as writing it, as adding zero would.
static void vectorElement(Class<SmallSystem>& type, const std::string& name, double& (SmallSystem::*entry)(int)) {
  // The lambdas run long after this helper has returned, so they must capture entry by value.
  type.def("get_" + name, [entry](SmallSystem& s, IndexP& row) { return (s.*entry)(row->integer()); })
      .def("add_" + name, [entry](SmallSystem& s, IndexP& row, double x) { (s.*entry)(row->integer()) += x; });
}

/// The same for a block, whose column is a field's component at a node.
static void matrixElement(Class<SmallSystem>& type, const std::string& name, SmallSparseMatrix SmallSystem::*block) {
  using At = const ElementFuncNodeIterator&;
  // The stated double& lets add_ write through the result; a deduced return type would be a plain
  // double.
  const auto entry = [block](SmallSystem& s, IndexP& row, const Field& field, IndexP& component, At node) -> double& {
    return (s.*block).at(row->integer(), node.localindex(field, component->integer()));
  };
  type.def("get_" + name, entry)
      .def("add_" + name, [entry](SmallSystem& s, IndexP& row, const Field& field, IndexP& component, At node, double x) {
        entry(s, row, field, component, node) += x;
      });
}

ZEM_MODULE(smallsystem_mod, m) {
  auto type = m.type<SmallSystem>().init<int, int>().destructor();
  vectorElement(type, "flux_vector_element", &SmallSystem::flux_vector_element);
  vectorElement(type, "force_vector_element", &SmallSystem::force_vector_element);
  vectorElement(type, "offset_vector_element", &SmallSystem::offset_vector_element);
  matrixElement(type, "stiffness_matrix_element", &SmallSystem::stiffness);
  matrixElement(type, "damping_matrix_element", &SmallSystem::damping);
  matrixElement(type, "mass_matrix_element", &SmallSystem::mass);
  matrixElement(type, "force_deriv_matrix_element", &SmallSystem::force_deriv);
}

}  // namespace zem
