/*
 * Gives Python the linear solvers, iterative and direct, and turns a SolverResult into a Python
 * list.
 */
#include "SWIG3D/frame/module.h"
#include "engine/linalg/solvers.h"

namespace zem {

/// The list [iterations, residual].
template <>
struct ToPython<SolverResult> {
  // In the format, i reads iterations as a C int and d reads residual as a double, so a change of
  // either type needs a change here.
  static PyRef convert(SolverResult result) {
    return checked(Py_BuildValue("[id]", result.iterations, result.residual));
  }
};

ZEM_MODULE(cmatrixmethods_mod, m) {
  m.def("solveCG", solveCG);
  m.def("solveBiCG", solveBiCG);
  m.def("solveBiCGStab", solveBiCGStab);
  m.def("solveGMRes", solveGMRes);
  m.def("solveDirect", solveDirect);
}

}  // namespace zem
