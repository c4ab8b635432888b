// A microstructure with a colour map for orientations and two colours, as an image would need them.
#pragma once

#include <memory>

#include "common/runtime/weakref.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/IO/angle2color.h"

namespace zem {

/// Knows only the sizes of its microstructure: it colours no voxel, and its map and colours are
/// kept for the image that it may one day be.
class OrientationImage {
public:
  /// Keeps its own copies of the map and the colours, but not of the microstructure.
  OrientationImage(const CMicrostructure& microstructure, const Angle2Color& map,
                   const CColor& first, const CColor& second)
      : microstructure_(&microstructure), first_(first), second_(second), map_(map.clone()) {}

  /// The microstructure's physical size. Each call writes it in a line to the standard error.
  const Coord3D& size() const;
  const ICoord3D& sizeInPixels() const;

private:
  WeakRef<const CMicrostructure> microstructure_;
  CColor first_, second_;
  std::unique_ptr<Angle2Color> map_;
};

}  // namespace zem
