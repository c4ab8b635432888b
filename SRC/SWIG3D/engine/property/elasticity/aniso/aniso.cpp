/*
 * Registers CAnisoElasticity with Python, made from a Cijkl; the lambda for crystal_cijkl returns
 * its result by value.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/elasticity/elasticity.h"

namespace zem {

ZEM_MODULE(aniso_mod, m) {
  m.type<CAnisoElasticity>()
      .derives<Elasticity, Property>()
      .init<PyRef, PyRef, std::string, const Cijkl&>()
      .destructor()
      .def("crystal_cijkl", [](const CAnisoElasticity& self) { return self.crystal_cijkl(); });
}

}  // namespace zem
