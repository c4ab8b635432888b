/*
 * Binds skeleton faces, their oriented form and the surfaces made from them to Python. A caller
 * passes orientFaces a skeleton, a list of faces and an optional start face, and then asks the
 * resulting OrientedSurface for its size, closure, normal or volume. Most entries go straight to a
 * member function; the one step with logic of its own is orientFrom, which settles who owns the
 * start face.
 */
#include "SWIG3D/engine/skeletonconversions.h"
#include "engine/skeleton/orientedsurface.h"

namespace zem {
namespace {

/// Python hands `start` over, unless it is only lent by another surface.
auto orientFrom(const CSkeletonBase& skeleton, FaceSpan faces, OrientedCSkeletonFace* start) {
  // A start face that already sits in a surface stays there, and the new surface gets a copy.
  if (start && start->inSurface()) {
    return orientFaces(skeleton, faces, std::make_unique<OrientedCSkeletonFace>(*start));
  }
  std::unique_ptr<OrientedCSkeletonFace> offered(start);
  // Declared after offered, so it runs first on the way out. If offered still holds the face
  // because the call threw, release() keeps it from being deleted and Python still owns it. After
  // a completed move, or with a null start, it does nothing.
  const ScopeExit takeBackIfRefused([&] { std::ignore = offered.release(); });
  return orientFaces(skeleton, faces, std::move(offered));
}

}  // namespace

ZEM_MODULE(cskeletonface_mod, m) {
  m.type<CSkeletonFace>()
      .derives<CSkeletonMultiNodeSelectable, CSkeletonSelectable>()
      .def("uiIdentifier", &CSkeletonFace::getUid)
      .def("area", &CSkeletonFace::area)
      .def("areaInVoxelUnits", &CSkeletonFace::areaInVoxelUnits)
      .def("areaInFractionalUnits", &CSkeletonFace::areaInFractionalUnits);

  using Oriented = OrientedCSkeletonFace;
  m.type<Oriented>()
      .repr()
      .def("get_face", &Oriented::get_face)
      .def("nnodes", &Oriented::nnodes)
      .def("getNode", &Oriented::getNode)
      .def("get_direction_vector", &Oriented::get_direction_vector, returns<TupleOf<>>)
      .def("getPointIds", &Oriented::getPointIds)
      .def("getCellType", &Oriented::getCellType, returns<PointerString>);

  // Argument 3, the start face, may be None and then reaches orientFrom as a null pointer.
  m.def("orientFaces", orientFrom, takes<2, FaceVector>, nullable<3>);
  m.type<OrientedSurface>()
      .destructor()
      .def("size", &OrientedSurface::size)
      .def("closed", &OrientedSurface::closed)
      .def("reverse", &OrientedSurface::reverse)
      .def("normal", &OrientedSurface::normal)
      .def("volume", &OrientedSurface::volume);

  CSkeletonFaceIterator::declare(m);
  m.def("get_globalFaceCount", get_globalFaceCount);
  m.def("get_globalOrientedFaceCount", get_globalOrientedFaceCount);
}

}  // namespace zem
