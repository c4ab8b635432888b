// The orientation of each voxel, from the map registered under the microstructure's name.
#pragma once

#include "engine/property/orientation/orientation.h"
#include "orientationmap/orientmapdata.h"

namespace zem {

/// An orientation that varies in space, so it has no orientation() of its own. It holds no map: a
/// mesh keeps the one that its last precompute found, which must not change its size meanwhile.
class OrientationMapProp final : public OrientationPropBase {
public:
  OrientationMapProp(PyRef registration, std::string name)
      : OrientationPropBase(std::move(registration), std::move(name)) {}

  bool constant_in_space() const override { return false; }
  /// Throws ErrUserError if the mesh's microstructure has no map, or one of another grid.
  void precompute(FEMesh& mesh) override;

  /// Throws ErrProgrammingError.
  const COrientation& orientation() const override;
  /// Of the voxel under the point. Throws ErrUserError if the map has been freed since precompute.
  const COrientation& orientation(const ElementEvaluator& at) const override;
  /// Of the map registered now, which throws ErrUserError if there is none.
  const COrientation& orientation(const CMicrostructure& microstructure,
                                  const ICoord3D& voxel) const override;
};

}  // namespace zem
