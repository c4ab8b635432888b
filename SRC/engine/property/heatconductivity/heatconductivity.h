// Fourier's law: the heat flux is -K ∇T.
#pragma once

#include "engine/property/gradientflux.h"

namespace zem {

// Binds the general gradient law to the temperature and the heat flux; derived classes choose only
// the tensor and its axes.
class HeatConductivity : public GradientFlux {
public:
  SymTensor conductivitytensor(const ElementEvaluator& at) const { return tensor(at); }

protected:
  HeatConductivity(PyRef registration, std::string name, const SymTensor& k, Axes axes)
      : GradientFlux(std::move(registration), std::move(name), k, axes, "Temperature",
                     "Heat_Flux") {}
};

class IsoHeatConductivity final : public HeatConductivity {
public:
  // A multiple of the identity is the same along any axes, so the lab axes serve and no rotation
  // is needed: k = 2 gives 2 on the diagonal and zero elsewhere.
  IsoHeatConductivity(PyRef registration, std::string name, double k)
      : HeatConductivity(std::move(registration), std::move(name), k * SymTensor::identity(),
                         Axes::lab) {}
};

class AnisoHeatConductivity final : public HeatConductivity {
public:
  AnisoHeatConductivity(PyRef registration, std::string name, const SymTensor& k)
      : HeatConductivity(std::move(registration), std::move(name), k, Axes::crystal) {}
};

}  // namespace zem
