/*
 * Grows a region of like colour outward from one voxel. burn() walks the grid and settles bounds,
 * activity and what has burned already, while the virtual spread() judges colours alone. It is
 * given the start's colour too, so that a fire can be kept from drifting.
 */
#include "image/burn.h"

#include <queue>

namespace zem {
namespace {

/// Across the six faces, then across the twelve edges.
constexpr std::array<ICoord3D, 18> neighbors{{
    {0, 0, -1},
    {0, -1, 0},
    {-1, 0, 0},
    {1, 0, 0},
    {0, 1, 0},
    {0, 0, 1},
    {-1, -1, 0},
    {1, -1, 0},
    {-1, 1, 0},
    {1, 1, 0},
    {-1, 0, -1},
    {1, 0, -1},
    {-1, 0, 1},
    {1, 0, 1},
    {0, -1, -1},
    {0, 1, -1},
    {0, -1, 1},
    {0, 1, 1},
}};

}  // namespace

BoolArray Burner::burn(const ZEMImage3D& image, const ICoord3D& start) const {
  const CMicrostructure* microstructure = image.getMicrostructure();
  if (!microstructure) {
    throw ErrUserError(concat("The image ", image.name(), " has no microstructure"));
  }
  image.requireSameGrid(*microstructure);
  if (!image.pixelInBounds(start)) {
    throw ErrUserError(concat("The voxel ", start, " is outside the image ", image.name()));
  }

  const std::span steps = std::span(neighbors).first(next_nearest ? 18 : 6);
  const CColor origin = image[start];
  BoolArray burned(image.sizeInPixels());
  // Marked without a test, so the result holds the start even where it is not active.
  burned[start] = true;
  // Breadth first, so that only the fire's front is ever listed.
  for (std::queue<ICoord3D> front({start}); !front.empty(); front.pop()) {
    const ICoord3D v = front.front();
    const CColor color = image[v];
    for (const ICoord3D& step : steps) {
      const ICoord3D w = v + step;
      // The bounds test comes first, as the others index by w. A voxel that spread() refuses stays
      // unmarked, so another neighbour may still light it.
      if (!burned.contains(w) || burned[w] || !microstructure->isActive(w)) continue;
      burned[w] = spread(origin, color, image[w]);
      if (burned[w]) front.push(w);
    }
  }
  return burned;
}

bool BasicBurner::spread(const CColor& origin, const CColor& from, const CColor& to) const {
  // Both tests are strict: a limit of 0 stops the fire even between equal colours.
  if (useL2_) return L2dist2(from, to) < local_ * local_ && L2dist2(origin, to) < global_ * global_;
  return L1dist(from, to) < local_ && L1dist(origin, to) < global_;
}

}  // namespace zem
