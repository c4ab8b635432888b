// Orientation maps: one crystal orientation for each voxel of a microstructure, which the
// application layer reads from a file and registers under the microstructure's name.
#pragma once

#include <string>

#include "common/runtime/weakref.h"
#include "common/values/corientation.h"
#include "common/voxels/array.h"
#include "common/voxels/imagebase.h"
#include "engine/IO/angle2color.h"

namespace zem {

/// Euler angles on a grid of voxels that fills the box from the origin to size(). Voxels are
/// checked: one outside the grid is an ErrProgrammingError.
///
/// Nothing guards it: it may not change while another thread reads it.
class OrientMap : public WeakTarget {
public:
  /// Every entry is the zero rotation. Throws ErrUserError unless each count and each side is
  /// positive.
  OrientMap(const ICoord3D& counts, const Coord3D& size);
  /// Takes itself off the registry, under every name that it has there.
  ~OrientMap();
  OrientMap(const OrientMap&) = delete;
  OrientMap& operator=(const OrientMap&) = delete;

  const Coord3D& size() const { return size_; }
  ICoord3D sizeInPixels() const { return angles_.size(); }
  /// The name that it was last registered under; empty until then.
  const std::string& name() const { return name_; }

  const COrientABG& angle(const ICoord3D& voxel) const { return angles_.at(voxel); }
  void setAngle(const ICoord3D& voxel, const COrientABG& angle) { angles_.at(voxel) = angle; }

  /// The voxel that holds a physical point. The upper faces belong to the last voxels; other points
  /// outside give voxels outside.
  ICoord3D pixelFromPoint(const Coord3D& p) const;
  bool pixelInBounds(const ICoord3D& voxel) const { return angles_.contains(voxel); }

private:
  friend void registerOrientMap(const std::string& name, OrientMap& map);

  Array<COrientABG> angles_;
  Coord3D size_;
  std::string name_;
};

// The registry: at most one map for each name. It owns no map, and nothing guards it.

/// Replaces whatever map had the name, without freeing it, and gives the map that name.
void registerOrientMap(const std::string& name, OrientMap& map);
/// Takes the name off the registry, if it is there. The map stays.
void removeOrientMap(const std::string& name);
/// Null if there is none.
OrientMap* getOrientMap(const std::string& name);

/// What the application layer's file readers fill maps through.
class OrientMapReader {
public:
  /// Stores the orientation's Euler angles, in whatever form it is given.
  void set_angle(OrientMap& map, const ICoord3D& voxel, const COrientation& orientation) const {
    map.setAngle(voxel, orientation.abg());
  }
};

/// A map in colour, as it is when the image is made: three bytes for each voxel, red, green and
/// blue, each a channel of the colour map times 255, truncated and clamped to [0, 255].
class OrientMapImage final : public ImageBase {
public:
  OrientMapImage(const OrientMap& map, const Angle2Color& colors);
};

}  // namespace zem
