// The conversions that the modules over voxels share.
#pragma once

#include "SWIG3D/frame/module.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelselectioncourier.h"

namespace zem {

/// A list of objects with the attributes x, y and z.
using VoxelList = ListArgument<"Type error in ICoordVec typemap. Python list required.">;

/// The application layer's own object for the microstructure's name if it has one, or else the
/// pointer string; None for null.
struct NamedMicrostructure : PointerString {
  static PyRef convert(const CMicrostructure* microstructure) {
    if (!microstructure) return none();
    PyRef object = known(*microstructure);
    return object ? object : PointerString::convert(microstructure);
  }

  /// Empty if the application layer does not know the name.
  static PyRef known(const CMicrostructure& microstructure) {
    static PythonName getMicrostructure("radare.common.microstructure", "getMicrostructure");
    PyRef object = callWith(getMicrostructure.get(), convertResult(microstructure.name()));
    return object.get() == Py_None ? PyRef() : object;
  }
};

template <>
struct ToPython<CMicrostructure*> : NamedMicrostructure {};
template <>
struct ToPython<const CMicrostructure*> : NamedMicrostructure {};

/// Declares a kind of courier, all but its constructor.
template <class Courier>
Class<Courier> courier(Module& module) {
  return module.type<Courier>().template derives<PixelSelectionCourier>().destructor();
}

}  // namespace zem
