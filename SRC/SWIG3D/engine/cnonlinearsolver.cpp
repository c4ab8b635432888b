/*
 * Binds CNonlinearSolver, which Python makes from a bool and frees with its shadow. Callers ask
 * through it whether a Jacobian or a residual is needed, require either one, and learn whether a
 * requirement has changed.
 */
#include "engine/linalg/cnonlinearsolver.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(cnonlinearsolver_mod, m) {
  m.type<CNonlinearSolver>()
      .freedByShadow()
      .init<bool>()
      .def("nonlinear", &CNonlinearSolver::nonlinear)
      .def("needsJacobian", &CNonlinearSolver::needsJacobian)
      .def("needsResidual", &CNonlinearSolver::needsResidual)
      .def("requireJacobian", &CNonlinearSolver::requireJacobian)
      .def("requireResidual", &CNonlinearSolver::requireResidual)
      .def("jacobianRequirementChanged", &CNonlinearSolver::jacobianRequirementChanged)
      .def("residualRequirementChanged", &CNonlinearSolver::residualRequirementChanged);
}

}  // namespace zem
