#include "engine/property/orientation/orientation.h"
#include "SWIG3D/frame/module.h"

namespace zem {

namespace {

/// The native orientation in the attribute "corient". The result keeps its Python owners alive.
struct SharedOrientation {
  static std::shared_ptr<const COrientation> convert(const Argument& argument) {
    const std::array owners{PyRef::borrow(argument.object), attributeOf(argument.object, "corient")};
    return {NativeObject::convert<const COrientation*>(argument.part(owners[1].get())),
            [owners](const COrientation*) {}};
  }
};

}  // namespace

ZEM_MODULE(orientation_mod, m) {
  m.type<OrientationProp>()
      .derives<Property>()
      .init<PyRef, std::string, std::shared_ptr<const COrientation>>(takes<3, SharedOrientation>)
      .def("orientation", [](const OrientationProp& self) { return &self.orientation(); });
}

}  // namespace zem
