/*
 * Checks the walk of a segment through a voxel grid against an independent answer: `pieces` cuts
 * the segment at the grid's planes, sorts the cuts and names the voxel at the middle of each
 * piece. Random segments must agree with it in chain, homogeneity and category. Fixed cases then
 * settle direction, ties and ends outside the box, and a last test looks for the point where the
 * category changes.
 */
#include "common/voxels/segmentwalk.h"

#include <map>
#include <random>

#include "common/voxels/pixelgroup.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using Voxels = std::vector<ICoord3D>;

/// The voxel of each piece into which the grid's planes cut a segment, and the piece's share of it.
std::vector<std::pair<ICoord3D, double>> pieces(const Coord3D& p, const Coord3D& q, int count) {
  std::vector<double> cuts{0, 1};
  for (int axis = 0; axis < 3; ++axis) {
    for (int plane = 0; plane <= count; ++plane) {
      // An axis along which the segment does not move divides by zero; the infinity or NaN fails
      // the next test, so it adds no cut.
      const double t = (plane - p[axis]) / (q[axis] - p[axis]);
      if (0 < t && t < 1) cuts.push_back(t);
    }
  }
  std::ranges::sort(cuts);
  std::vector<std::pair<ICoord3D, double>> found;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    // Planes met at one edge or corner give equal cuts, and a piece of length zero would name a
    // voxel that is only touched.
    if (cuts[i] == cuts[i - 1]) continue;
    const Coord3D middle = p + (q - p) * ((cuts[i - 1] + cuts[i]) / 2);
    found.emplace_back(
        ICoord3D::generate([&](int a) { return std::min(static_cast<int>(middle[a]), count - 1); }),
        cuts[i] - cuts[i - 1]);
  }
  return found;
}

TEST(SegmentWalk, AgreesWithSortedPlaneCrossings) {
  CMicrostructure ms("sample", {10, 10, 10}, {1, 1, 1});
  std::mt19937 random(1);
  for (const ICoord3D v : ms.voxels()) ms.getGroup(to_string(random() % 3)).first.add(v);

  for (int trial = 0; trial < 30000; ++trial) {
    // Powers of two keep the coordinates and their differences exact, so that equal crossings
    // compare equal in `pieces`. With 1, both ends are grid corners and ties are common.
    const unsigned divisions = std::array{1, 2, 1024}[trial % 3];  // of a voxel
    const auto coordinate = [&](int) {
      return 1.0 * (random() % (10 * divisions + 1)) / divisions;
    };
    const Coord3D p = Coord3D::generate(coordinate), q = Coord3D::generate(coordinate);
    SCOPED_TRACE(concat(p, " to ", q));
    const auto expected = pieces(p, q, 10);

    auto [chain, reversed] = ms.segmentPixels(p / 10, q / 10);
    if (reversed) std::ranges::reverse(chain);
    ASSERT_EQ(chain.front(), expected.front().first);
    ASSERT_EQ(chain.back(), expected.back().first);
    const ICoord3D move = chain.back() - chain.front();
    ASSERT_EQ(std::ssize(chain), 1 + std::abs(move[0]) + std::abs(move[1]) + std::abs(move[2]));
    for (std::size_t i = 1; i < chain.size(); ++i) ASSERT_EQ(norm2(chain[i] - chain[i - 1]), 1);

    std::map<int, double> shares;
    for (const auto& [voxel, share] : expected) {
      // The chain may also hold voxels that the segment only touches at an edge, so the two lists
      // need not be equal.
      ASSERT_EQ(std::ranges::count(chain, voxel), 1) << voxel;
      shares[ms.category(voxel)] += share;
    }
    const auto [homogeneity, category] = ms.edgeHomogeneityCat(p / 10, q / 10);
    ASSERT_NEAR(homogeneity, std::ranges::max(shares | std::views::values), 1e-13);
    // Of categories with equal shares the lowest wins, as the map ascends; the margin keeps
    // rounding from deciding.
    const double nearlyMost = homogeneity - 1e-13;
    ASSERT_EQ(category, std::ranges::find_if(shares, [&](const auto& entry) {
                          return entry.second > nearlyMost;
                        })->first);
  }
}

TEST(SegmentWalk, DirectionsTiesAndEndsOutside) {
  const CMicrostructure ms("sample", {10, 10, 10}, {1, 1, 1});
  // Where several planes are crossed at once, the chain steps up along one axis before it steps
  // down along another: from {1, 0, 0} by {1, 0, 1} to {0, 0, 1}. A reversed chain runs from `to`
  // to `from`.
  const struct {
    Coord3D from, to;  // in voxels
    Voxels voxels;
    bool reversed;
  } cases[] = {
      {{3.5, 1.7, 0.5},
       {0.5, 0.5, 0.5},
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}},
       1},
      {{3, 0, 0}, {1, 0, 0}, {{1, 0, 0}, {2, 0, 0}}, true},
      {{1.1, 0.1, 0.1}, {0.9, 0.9, 0.9}, {{0, 0, 0}, {1, 0, 0}}, true},
      {{0.5, 0.5, 0}, {1.5, 1.5, 0}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, false},
      {{1.5, 0.5, 0}, {0.5, 1.5, 0}, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, true},
      {{1.5, 0, 0.5}, {0.5, 0, 1.5}, {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, false},
      {{0, 0, 0}, {2, 2, 2}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, false},
      {{0, 2, 2}, {2, 0, 0}, {{0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}}, false},
      {{8.5, -3, 10}, {1e30, -3, 10}, {{8, 0, 9}, {9, 0, 9}}, false},
  };
  for (const auto& [from, to, voxels, reversed] : cases) {
    const VoxelChain chain = ms.segmentPixels(from * 0.1, to * 0.1);
    EXPECT_EQ(chain.voxels, voxels) << from << " to " << to;
    EXPECT_EQ(chain.reversed, reversed) << from << " to " << to;
  }
  EXPECT_ERROR(ms.edgeHomogeneity({0, 0, 0}, {INFINITY, 0, 0}), ErrProgrammingError,
               "A segment cannot end at (inf, 0, 0)");
}

TEST(SegmentWalk, AnOnlyTransitionIsFoundAndStaysOnTheSideOfTheBox) {
  for (int tenths = 1; tenths < 100; ++tenths) {
    const double side = tenths / 10.0;
    CMicrostructure ms("sample", {10, 10, 10}, {1, side, side});
    // The end of the range is exclusive, so the slab has x indices 5 to 7 and fills 0.5 to 0.8.
    // The first segment crosses only x = 0.5, half way along, hence z = side / 2.
    const VoxelRange slab({{5, 0, 0}, {8, 10, 10}});
    ms.getGroup("slab").first.add({slab.begin(), slab.end()});

    const std::optional point = ms.transitionPoint({0.7, side, side}, {0.3, side, 0});
    ASSERT_TRUE(point);
    EXPECT_EQ(point.value()[0], 0.5);
    EXPECT_EQ(point.value()[1], side);
    EXPECT_NEAR(point.value()[2], side / 2, 1e-14);
    // This segment only reaches the slab's face and the next one crosses both faces; neither has a
    // single transition.
    EXPECT_FALSE(ms.transitionPoint({0, 0, 0}, {0.5, side, 0}));
    EXPECT_FALSE(ms.transitionPoint({0, 0, 0}, {1, side, 0}));
  }
}

}  // namespace
}  // namespace zem
