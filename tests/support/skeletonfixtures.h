// Skeletons to test with, and what must hold for every skeleton that fills its box.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cdeputyskeleton.h"
#include "engine/skeleton/gridcreation.h"

namespace zem {

/// Sides that no float, and no multiple of a spacing, hits exactly.
inline constexpr Coord3D awkwardBox{0.1, 0.3, 1.1};

/// A microstructure whose voxels are in the groups "0", "1", ... that `phase` gives them. With up
/// to ten phases, all of them used, a voxel's category is its phase.
std::unique_ptr<CMicrostructure> makeMicrostructure(
    const ICoord3D& voxels, const Coord3D& size,
    const std::function<int(const ICoord3D&)>& phase = {});

SkeletonOwner<CSkeleton> makeGrid(CMicrostructure& microstructure, const ICoord3D& cubes,
                                  TetArrangement arrangement = TetArrangement::middling);

/// A grid whose nodes have moved along their free axes by up to 15% of the spacing, which leaves
/// all elements legal. It does not draw from the library's random numbers.
SkeletonOwner<CSkeleton> makeJitteredGrid(CMicrostructure& microstructure, const ICoord3D& cubes,
                                          unsigned seed = 1);

/// Carries every boundary over, as the application layer does after a modifier.
void mapBoundaries(const CSkeletonBase& from, CSkeleton& to, SkeletonMapDir direction = MAP_DOWN);

/// A line for each way in which the skeleton is not a conforming mesh of its whole box, with
/// consistent indices, counts and links; empty if it is one. It must be active and cleaned up.
/// Unless it has no exterior boundaries at all, they must be the 26 of the box, each whole.
///
///     EXPECT_EQ(brokenInvariants(*skeleton), "");
std::string brokenInvariants(const CSkeletonBase& skeleton);

/// A jittered grid of 3 x 2 x 4 cubes in the awkward box, as a base for test fixtures.
struct JitteredGrid {
  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({4, 5, 6}, awkwardBox);
  SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*microstructure, {3, 2, 4});
};

}  // namespace zem
