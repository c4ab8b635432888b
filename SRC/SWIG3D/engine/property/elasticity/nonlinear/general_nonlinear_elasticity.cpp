/*
 * Registers the nonlinear elasticity classes with Python in two levels, the NoDeriv class and the
 * one derived from it. Constructors are bound just for the two test classes.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/elasticity/nonlinearelasticity.h"

namespace zem {

ZEM_MODULE(general_nonlinear_elasticity_mod, m) {
  using NoDeriv = GeneralNonlinearElasticityNoDeriv;
  m.type<NoDeriv>().derives<Property>();
  m.type<GeneralNonlinearElasticity>().derives<NoDeriv, Property>();
  m.type<TestGeneralNonlinearElasticityNoDeriv>()
      .derives<NoDeriv, Property>()
      .init<PyRef, std::string, int>();
  m.type<TestGeneralNonlinearElasticity>()
      .derives<GeneralNonlinearElasticity, NoDeriv, Property>()
      .init<PyRef, std::string, int>();
}

}  // namespace zem
