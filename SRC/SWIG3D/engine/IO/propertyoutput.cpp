/*
 * Binds property outputs, their registrations and their initializers. Python builds a registration
 * from a name and an initializer, which may be None; PropertyOutput has no constructor here, so
 * Python can only be given one.
 */
#include "engine/IO/propertyoutput.h"
#include "SWIG3D/engine/meshconversions.h"

namespace zem {

// Declares one kind of initializer under the name that the caller gives. The type depends on Kind,
// so derives needs the word template in order to parse.
template <class Kind>
static void initializer(Module& m, std::string_view name) {
  m.type<Kind>(name).template derives<PropertyOutputInit>().init();
}

ZEM_MODULE(propertyoutput_mod, m) {
  m.type<PropertyOutputRegistration>()
      .init<std::string, const PropertyOutputInit*>(nullable<2>)
      .destructor()
      .def("name", &PropertyOutputRegistration::name)
      .def("initializer", &PropertyOutputRegistration::initializer)
      .def("instantiate", &PropertyOutputRegistration::instantiate);
  m.type<PropertyOutput>()
      .destructor()
      .def("name", &PropertyOutput::name)
      .def("getFloatParam", &PropertyOutput::getFloatParam)
      .def("getIntParam", &PropertyOutput::getIntParam)
      .def("getStringParam", &PropertyOutput::getStringParam)
      .def("getEnumParam", &PropertyOutput::getEnumParam)
      .def("getRegisteredParamName", &PropertyOutput::getRegisteredParamName)
      .def("evaluate", &PropertyOutput::evaluate, takes<5, MasterCoordVec>, returns<OutputValueList>);
  // The base has no constructor, so Python makes only the four kinds below.
  m.type<PropertyOutputInit>();
  initializer<ScalarPropertyOutputInit>(m, "ScalarPropertyOutputInit");
  initializer<TwoVectorPropertyOutputInit>(m, "TwoVectorPropertyOutputInit");
  initializer<ThreeVectorPropertyOutputInit>(m, "ThreeVectorPropertyOutputInit");
  initializer<SymmMatrix3PropertyOutputInit>(m, "SymmMatrix3PropertyOutputInit");
}

}  // namespace zem
