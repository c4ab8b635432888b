// The flood fill, which finds the region of like colour round a voxel.
#pragma once

#include "image/zemimage3d.h"

namespace zem {

class Burner {
public:
  virtual ~Burner() = default;

  /// Marks the start voxel, and all the active voxels that the fire spreads to from there. Throws
  /// ErrUserError unless the image holds that voxel and is linked to a microstructure of its grid.
  BoolArray burn(const ZEMImage3D& image, const ICoord3D& start) const;

  /// Whether the fire crosses the edges of voxels as well as their faces. It never crosses corners.
  bool next_nearest;

protected:
  explicit Burner(bool nextNearest) : next_nearest(nextNearest) {}

  /// Whether a fire that started in the colour `origin` passes between neighbours of these colours.
  virtual bool spread(const CColor& origin, const CColor& from, const CColor& to) const = 0;
};

/// Spreads to a colour that is nearer than `local` to its neighbour's, and nearer than `global` to
/// that of the start. The distance is L1dist, or the root of L2dist2.
class BasicBurner final : public Burner {
public:
  BasicBurner(double local, double global, bool useL2, bool nextNearest)
      : Burner(nextNearest), local_(local), global_(global), useL2_(useL2) {}

private:
  bool spread(const CColor& origin, const CColor& from, const CColor& to) const override;

  double local_, global_;
  bool useL2_;
};

}  // namespace zem
