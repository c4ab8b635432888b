/*
 * Binds the subproblems that are combined from others: union, intersection and xor from two, the
 * complement from one.
 */
#include "engine/subproblem/compoundsubproblem.h"

#include "SWIG3D/engine/subproblemmembers.h"

namespace zem {

// Declares a kind made from two subproblems, so that the three such kinds look alike to Python.
// Each operand has its own update method.
template <class Kind>
static void binaryKind(Module& m) {
  subproblemKind<Kind>(m)
      .template init<const CSubProblem&, const CSubProblem&>()
      .destructor()
      .def("updateDependencyA", &Kind::updateDependencyA)
      .def("updateDependencyB", &Kind::updateDependencyB);
}

ZEM_MODULE(compoundsubproblem_mod, m) {
  binaryKind<CUnionSubProblem>(m);
  binaryKind<CIntersectionSubProblem>(m);
  binaryKind<CXorSubProblem>(m);
  subproblemKind<CComplementSubProblem>(m)
      .init<const CSubProblem&>()
      .destructor()
      .def("updateDependency", &CComplementSubProblem::updateDependency);
}

}  // namespace zem
