#include "orientationmap/orientmapdata.h"

#include "SWIG3D/frame/module.h"

namespace zem {
namespace {

/// Frees it once no call of it and no draw of it runs: a draw reads its data.
void freeImage(OrientMapImage* image) {
  if (image) frame::freeHeld(image->ownHold(), Hold::meshes, [image] { delete image; });
}

}  // namespace

ZEM_MODULE(orientmapdata_mod, m) {
  m.type<OrientMap>()
      .init<const ICoord3D&, const Coord3D&>()
      .destructor()
      .def("size", &OrientMap::size)
      .def("sizeInPixels", &OrientMap::sizeInPixels)
      .def("pixelFromPoint", &OrientMap::pixelFromPoint)
      .def("pixelInBounds", &OrientMap::pixelInBounds)
      .def("angle", [](const OrientMap& map, const ICoord3D& v) { return &map.angle(v); });
  m.type<OrientMapReader>().init<>().def("set_angle", &OrientMapReader::set_angle);
  m.type<OrientMapImage>()
      .derives<ImageBase>()
      .init<const OrientMap&, const Angle2Color&>()
      .destructor(freeImage);

  m.def("registerOrientMap", registerOrientMap);
  m.def("removeOrientMap", removeOrientMap);
}

}  // namespace zem
