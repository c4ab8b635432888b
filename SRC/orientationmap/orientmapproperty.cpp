/*
 * Looks up a point's orientation through its voxel. precompute finds the map by the
 * microstructure's name, checks its grid and leaves weak references with the mesh; evaluation at a
 * point reads those, so precompute must come first. The overload that takes a voxel asks the
 * registry at each call instead.
 */
#include "orientationmap/orientmapproperty.h"

#include "common/voxels/cmicrostructure.h"

namespace zem {
namespace {

/// What precompute leaves with a mesh.
struct MapOfMesh {
  WeakRef<const CMicrostructure> microstructure;
  WeakRef<const OrientMap> map;
};

/// The map registered for the microstructure. Throws ErrUserError if there is none.
const OrientMap& mapOf(const CMicrostructure& microstructure) {
  const OrientMap* const map = getOrientMap(microstructure.name());
  if (!map) throw ErrUserError("Microstructure does not have an Orientation Map!");
  return *map;
}

}  // namespace

void OrientationMapProp::precompute(FEMesh& mesh) {
  const CMicrostructure& microstructure = mesh.get_microstructure();
  const OrientMap& map = mapOf(microstructure);
  // Only the voxel counts are compared. Evaluation takes an index from the microstructure's grid
  // into the map, so voxel 15 of 20 would be outside a map of 10.
  if (map.sizeInPixels() != microstructure.sizeInPixels()) {
    throw ErrUserError(concat("The orientation map of ", microstructure.name(), " has ",
                              map.sizeInPixels(), " voxels, and the microstructure ",
                              microstructure.sizeInPixels()));
  }
  set_mesh_data(mesh, MapOfMesh{&microstructure, &map});
}

const COrientation& OrientationMapProp::orientation() const {
  throw ErrProgrammingError("OrientationMapProp::orientation() should never be called!");
}

const COrientation& OrientationMapProp::orientation(const ElementEvaluator& at) const {
  const MapOfMesh* const data = get_mesh_data<MapOfMesh>(at.mesh());
  if (!data) throw ErrProgrammingError("The orientation map was not precomputed for the mesh");
  // Null once the map is destroyed, even if another has since been registered under the name;
  // another precompute picks that one up.
  const OrientMap* const map = data->map.get();
  if (!map) throw ErrUserError("The orientation map has been deleted since it was precomputed");
  const CMicrostructure& microstructure = data->microstructure.require("microstructure");
  return map->angle(microstructure.pixelFromPoint(at.position()));
}

const COrientation& OrientationMapProp::orientation(const CMicrostructure& microstructure,
                                                    const ICoord3D& voxel) const {
  // Skips the grid check of precompute; a voxel outside the map throws from angle().
  return mapOf(microstructure).angle(voxel);
}

}  // namespace zem
