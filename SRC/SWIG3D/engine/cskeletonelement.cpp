/*
 * Binds the skeleton's element, with its measures and indices, and the points at which a line
 * meets elements. An element starts such a line through startLinearXSection, and
 * LineIntersectionPoint has the methods to follow it.
 */
#include "SWIG3D/engine/materialconversions.h"
#include "SWIG3D/engine/skeletonconversions.h"
#include "engine/skeleton/lineintersection.h"

namespace zem {

ZEM_MODULE(cskeletonelement_mod, m) {
  using Tet = CSkeletonElement;
  // getIndex and uiIdentifier are two names for the same number; getMeshIndex is a separate one.
  m.type<Tet>()
      .derives<CSkeletonMultiNodeSelectable, CSkeletonSelectable>()
      .def("getIndex", &Tet::getIndex)
      .def("uiIdentifier", &Tet::getIndex)
      .def("getMeshIndex", &Tet::getMeshIndex)
      .def("material", &Tet::material)
      .def("get_function", &Tet::get_function)
      .def("getNumberOfNodes", &Tet::getNumberOfNodes)
      .def("getNumberOfSegments", &Tet::getNumberOfSegments)

      .def("interior", &Tet::interior)
      .def("volume", &Tet::volume)
      .def("volumeInVoxelUnits", &Tet::volumeInVoxelUnits)
      .def("volumeInFractionalUnits", &Tet::volumeInFractionalUnits)
      .def("illegal", &Tet::illegal)
      .def("suspect", &Tet::suspect)
      .def("energyShape", &Tet::energyShape)
      .def("homogeneity", &Tet::homogeneity)
      .def("dominantPixel", &Tet::dominantPixel)
      .def("startLinearXSection", startLinearXSection);

  // Has a destructor but no constructor, so Python can dispose of a point that it is given but
  // cannot make one.
  m.type<LineIntersectionPoint>()
      .destructor()
      .def("getElement", &LineIntersectionPoint::getElement)
      .def("position", &LineIntersectionPoint::position)
      .def("done", &LineIntersectionPoint::done)
      .def("addTraversedElement", &LineIntersectionPoint::addTraversedElement)
      .def("next", &LineIntersectionPoint::next);

  // The iterator declares its own Python type; its begin and end are what the skeleton offers as
  // beginElements and endElements.
  CSkeletonElementIterator::declare(m);
  m.def("get_globalElementCount", get_globalElementCount);
}

}  // namespace zem
