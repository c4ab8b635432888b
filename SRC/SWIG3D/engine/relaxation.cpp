/*
 * Registers the Relax modifier and its rescale settings with Python. A caller first makes a
 * NoRescale or a YesRescale, then passes it as the last argument of Relax.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/femesh.h"
#include "engine/modifiers/relax.h"

namespace zem {

// Settings are never freed: a Relax keeps the ones that it was given.
ZEM_MODULE(relaxation_mod, m) {
  m.type<RescaleSettings>().init<int>().def("getRescaleEnabled", &RescaleSettings::getRescaleEnabled);
  m.type<NoRescale>().derives<RescaleSettings>().init<>();
  // The ratio and the maximum are bound on this class and not on the base, so Python can't ask a
  // NoRescale for them.
  m.type<YesRescale>()
      .derives<RescaleSettings>()
      .init<double, int>()
      .def("getMaxRescales", &YesRescale::getMaxRescales)
      .def("getRescaleRatio", &YesRescale::getRescaleRatio);

  // The settings come in as a reference to the base, so either kind fits. getIterations is
  // converted to a double for Python.
  m.type<Relax>()
      .derives<CSkeletonModifier, CSkeletonModifierBase>()
      .init<double, double, int, const RescaleSettings&>()
      .def("updateNodePositionsC", &Relax::updateNodePositionsC)
      .def("getDisplacementMultiplier", &Relax::getDisplacementMultiplier)
      .def("getRescaleCounter", &Relax::getRescaleCounter)
      .def("getMaxRescales", &Relax::getMaxRescales)
      .def("getDisplacementScaleFactor", &Relax::getDisplacementScaleFactor)
      .def("getRescaleAllowed", &Relax::getRescaleAllowed)
      .def("getIterations", [](const Relax& relax) { return double(relax.getIterations()); })
      .def("getGamma", &Relax::getGamma)
      .def("getAlpha", &Relax::getAlpha);
}

}  // namespace zem
