/*
 * Compares the voxels that selection couriers deliver, and that the material filter shows, with
 * lists built by testing each voxel of the grid directly. A courier is walked from start to done
 * and its voxels are collected in order, so both the choice and the sequence are checked. The
 * material cases share a striped grid, while the segment and element cases build grids of their
 * own.
 */
#include "engine/material/materialselections.h"

#include <gtest/gtest.h>

#include "engine/material/materialattribute.h"
#include "engine/material/materialvoxelfilter.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

// Order and duplicates are kept, so comparing with an expected vector also catches a voxel
// delivered twice.
std::vector<ICoord3D> delivered(PixelSelectionCourier& courier) {
  std::vector<ICoord3D> voxels;
  courier.walk([&](const ICoord3D& v) { voxels.push_back(v); });
  return voxels;
}

/// A 3 x 2 x 2 grid whose voxels with x = 0 are of `a`, those with x = 1 of nothing and those with
/// x = 2 of `b`; `c` is assigned nowhere.
struct Striped : testing::Test {
  Striped() {
    for (const ICoord3D& v : ms.voxels()) {
      // Voxels with x = 1 are skipped, leaving four voxels in each of the three stripes.
      if (v[0] != 1) (v[0] == 0 ? a : b).assignToPixels(ms, std::array{v});
    }
  }
  /// The voxels of the grid, in order, whose material passes.
  std::vector<ICoord3D> voxelsWith(auto passes) const {
    std::vector<ICoord3D> voxels;
    for (const ICoord3D& v : ms.voxels()) {
      if (passes(getMaterialFromPoint(ms, v))) voxels.push_back(v);
    }
    return voxels;
  }

  CMicrostructure ms{"striped", {3, 2, 2}, {3, 1, 1}};
  Material a{"a", "bulk"}, b{"b", "bulk"}, c{"c", "bulk"};
};

TEST_F(Striped, MaterialCouriersDeliverTheirMaterialsVoxelsInGridOrder) {
  // `c` exists but holds no voxel, so its courier must deliver an empty list.
  MaterialSelection ofA(ms, a), ofC(ms, c);
  AnyMaterialSelection any(ms);
  NoMaterialSelection none(ms);
  EXPECT_EQ(delivered(ofA), voxelsWith([&](const Material* m) { return m == &a; }));
  EXPECT_EQ(delivered(any), voxelsWith([](const Material* m) { return m != nullptr; }));
  EXPECT_EQ(delivered(none), voxelsWith([](const Material* m) { return m == nullptr; }));
  EXPECT_EQ(delivered(ofC), std::vector<ICoord3D>());
  EXPECT_EQ(to_string(ofA), "MaterialSelection(a)");
  EXPECT_EQ(to_string(any) + to_string(none), "AnyMaterialSelection()NoMaterialSelection()");
}

TEST_F(Striped, WithoutAVoxelToDeliverACourierIsDoneAtOnce) {
  // Overwrites the stripes, so no voxel is left without a material.
  a.assignToAllPixels(ms);
  NoMaterialSelection none(ms);
  // done() must already be true after start(), or a caller would read a voxel that does not exist.
  none.start();
  EXPECT_TRUE(none.done());
  AnyMaterialSelection any(ms);
  // 3 x 2 x 2 = 12, the whole grid.
  EXPECT_EQ(delivered(any).size(), 12);
}

TEST_F(Striped, TheFilterShowsOneMaterialAnyOrNone) {
  struct Case {
    const char* name;
    std::function<bool(const Material*)> shows;
  };
  // The names in angle brackets stand for groups. "c" has no voxel here and "nameless" matches no
  // material; both must show nothing, and in particular not the voxels without a material.
  const Case cases[] = {
      {"a", [&](const Material* m) { return m == &a; }},
      {"<Any>", [](const Material* m) { return m != nullptr; }},
      {"<None>", [](const Material* m) { return m == nullptr; }},
      {"c", [](const Material*) { return false; }},
      {"nameless", [](const Material*) { return false; }},
  };
  for (const Case& each : cases) {
    VoxelMaterialFilter filter(each.name);
    // precompute() reports failure as long as no microstructure is set.
    EXPECT_FALSE(filter.precompute()) << "without a microstructure";
    filter.setMicrostructure(&ms);
    ASSERT_TRUE(filter.precompute());
    for (const ICoord3D& v : ms.voxels()) {
      EXPECT_EQ(filter.includeVoxel(v), each.shows(getMaterialFromPoint(ms, v))) << each.name << v;
    }
  }
}

TEST_F(Striped, TheFilterFindsItsMaterialAtEachPass) {
  VoxelMaterialFilter filter("c");
  filter.setMicrostructure(&ms);
  filter.precompute();
  // The filter looked for "c" before any voxel had it. The assignment alone does not change its
  // answer; the next precompute() does.
  c.assignToPixels(ms, std::array{ICoord3D(1, 0, 0)});
  EXPECT_FALSE(filter.includeVoxel({1, 0, 0}));
  filter.precompute();
  EXPECT_TRUE(filter.includeVoxel({1, 0, 0}));
  EXPECT_FALSE(filter.includeVoxel({1, 1, 0}));
}

TEST(SegmentSelection, RunsFromTheFirstPointWhicheverWayItGoes) {
  CMicrostructure ms("grid", {5, 5, 5}, {1, 1, 1});
  const Coord3D p(0.95, 0.5, 0.3), q(0.05, 0.15, 0.7);
  VoxelChain forward = ms.segmentPixels(q, p);
  // segmentPixels() may list its chain from the far end and says so in `reversed`; turning it
  // round makes it run from q to p.
  if (forward.reversed) std::ranges::reverse(forward.voxels);
  SegmentSelection down(ms, p, q), up(ms, q, p);
  std::vector<ICoord3D> backward = delivered(down);
  // `down` runs from p to q, so reversing it must give the same chain as `up`, with no voxel
  // differing between the two directions.
  std::ranges::reverse(backward);
  EXPECT_EQ(delivered(up), forward.voxels);
  EXPECT_EQ(backward, forward.voxels);
  // p times 5 is (4.75, 2.5, 1.5), hence voxel (4, 2, 1), the first that `down` delivers and the
  // last after the reversal.
  EXPECT_EQ(backward.back(), ms.pixelFromPoint(p));

  // Both ends times 5 lie between 2 and 3 on each axis, so the segment stays within voxel (2, 2,
  // 2).
  SegmentSelection short_(ms, {0.41, 0.42, 0.43}, {0.5, 0.55, 0.59});
  EXPECT_EQ(delivered(short_), std::vector<ICoord3D>{ICoord3D(2, 2, 2)});
  EXPECT_EQ(to_string(short_), "SegmentSelection()");
}

TEST(ElementSelection, DeliversTheVoxelsCentredInTheElement) {
  const auto ms = makeMicrostructure({7, 6, 5}, awkwardBox);
  const SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*ms, {2, 3, 2});
  // One counter per voxel, with x running fastest: (6, 5, 4) has index (4 * 6 + 5) * 7 + 6 = 209,
  // the last.
  std::vector<int> deliveries(7 * 6 * 5);
  for (const CSkeletonElement* element : skeleton->elements()) {
    ElementSelection courier(*ms, *element);
    std::vector<ICoord3D> expected;
    for (const ICoord3D& v : ms->voxels()) {
      // Adding 0.5 on each axis gives the voxel's centre, which alone decides; a voxel that merely
      // overlaps the element is not expected.
      if (element->interior(ms->pixel2Physical(Coord3D(v) + Coord3D(0.5, 0.5, 0.5)))) {
        expected.push_back(v);
      }
    }
    const std::vector<ICoord3D> voxels = delivered(courier);
    EXPECT_EQ(voxels, expected);
    for (const ICoord3D& v : voxels) ++deliveries[(v[2] * 6 + v[1]) * 7 + v[0]];
  }
  // Every centre lies in some element.
  EXPECT_EQ(std::ranges::count(deliveries, 0), 0);
}

}  // namespace
}  // namespace zem
