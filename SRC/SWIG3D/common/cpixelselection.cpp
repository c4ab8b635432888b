/*
 * Binds the voxel selection of a microstructure for Python. Couriers describe voxels to the
 * selecting methods, whose WithoutCheck twins are bound under separate names. The include of
 * voxelconversions.h must stay: it makes a microstructure pointer reach Python as the application
 * layer's own object when the name is known there.
 */
#include "common/voxels/cpixelselection.h"

#include "SWIG3D/common/voxelconversions.h"
#include "common/voxels/pixelselectioncourier.h"

namespace zem {

ZEM_MODULE(cpixelselection_mod, m) {
  using Selection = CPixelSelection;
  // Both len and __len__ call the same method, so explicit calls and Python's len() agree. The two
  // values of getBounds go out as a Python list.
  m.type<Selection>()
      .init<const ICoord3D&, const Coord3D&, CMicrostructure&>()
      .destructor()
      .def("clone", &Selection::clone)
      .def("size", &Selection::size)
      .def("sizeInPixels", &Selection::sizeInPixels)
      .def("checkpixel", &Selection::checkpixel)
      .def("getMicrostructure", &Selection::getMicrostructure)

      .def("clear", &Selection::clear)
      .def("invert", &Selection::invert)
      .def("select", &Selection::select)
      .def("unselect", &Selection::unselect)
      .def("toggle", &Selection::toggle)
      .def("selectSelected", &Selection::selectSelected)
      .def("clearWithoutCheck", &Selection::clearWithoutCheck)
      .def("invertWithoutCheck", &Selection::invertWithoutCheck)
      .def("selectWithoutCheck", &Selection::selectWithoutCheck)
      .def("unselectWithoutCheck", &Selection::unselectWithoutCheck)
      .def("toggleWithoutCheck", &Selection::toggleWithoutCheck)
      .def("setFromGroup", &Selection::setFromGroup)

      .def("members", &Selection::members)
      .def("isSelected", &Selection::isSelected)
      .def("getPixelGroup", &Selection::getPixelGroup)
      .def("len", &Selection::len)
      .def("__len__", &Selection::len)
      .def("empty", &Selection::empty)
      .def("getBounds", &Selection::getBounds, returns<List<Usual, Usual>>);
}

}  // namespace zem
