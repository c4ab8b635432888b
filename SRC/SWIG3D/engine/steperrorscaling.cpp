/*
 * Exposes the step error scalings to Python: the base class carries the call operator and
 * globalscaling, and the derived classes add only a constructor without arguments.
 */
#include "engine/linalg/steperrorscaling.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(steperrorscaling_mod, m) {
  m.type<StepErrorScaling>()
      .def("__call__", &StepErrorScaling::operator())
      .def("globalscaling", &StepErrorScaling::globalscaling);
  m.type<AbsoluteErrorScaling>().derives<StepErrorScaling>().init<>();
  m.type<RelativeErrorScaling>().derives<StepErrorScaling>().init<>();
  m.type<XOverErrorScaling>().derives<StepErrorScaling>().init<>();
  m.type<GlobalErrorScaling>().derives<StepErrorScaling>().init<>();
}

}  // namespace zem
