/*
 * Lets Python apply forces, fluxes and floating conditions at boundaries. The integrate method of
 * NeumannBCApp takes two Python callables, at positions 2 and 3, as the object itself is 1.
 */
#include "engine/subproblem/boundarycond.h"

#include "SWIG3D/frame/module.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {

ZEM_MODULE(boundarycond_mod, m) {
  // Python passes the subproblem first, as it does to NeumannBCApp, but the force is applied
  // without it.
  m.def("applyForceBC", [](const CSubProblem&, LinearizedSystem& system, const Equation& equation,
                           const FuncNode& node, int component, double value) {
    applyForceBC(system, equation, node, component, value);
  });
  m.type<NeumannBCApp>()
      .init<const CSubProblem&, LinearizedSystem&, const Flux&, const FaceSet&>()
      .destructor()
      .def("integrate", &NeumannBCApp::integrate, takes<2, Callable>, takes<3, Callable>);
  m.type<FloatBCApp>()
      .init<>()
      .destructor()
      .def("editmap", &FloatBCApp::editmap);
}

}  // namespace zem
