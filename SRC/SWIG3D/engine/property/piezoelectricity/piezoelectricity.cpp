/*
 * Registers two piezoelectricities with Python, made from a double or from a Rank3Tensor. dijk
 * hands Python a new tensor constructed from the property's own.
 */
#include "engine/property/piezoelectricity/piezoelectricity.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(piezoelectricity_mod, m) {
  m.type<IsotropicPiezoElectricity>().derives<Property>().init<PyRef, std::string, double>();
  m.type<AnisotropicPiezoElectricity>()
      .derives<Property>()
      .init<PyRef, std::string, const Rank3Tensor&>()
      .def("dijk", [](const AnisotropicPiezoElectricity& self) { return Rank3Tensor(self.dijk()); });
}

}  // namespace zem
