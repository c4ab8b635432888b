/*
 * Runs voxel filters in the order that a pass needs: set the microstructure, call `precompute`,
 * ask about voxels only if that returned true, then call `postcompute`. The tests check the truth
 * tables and the ties between a filter, its operands and its layer.
 */
#include "common/voxels/voxelfilter.h"

#include <gtest/gtest.h>

#include "common/voxels/activearea.h"

namespace zem {
namespace {

/// One pass: a digit for each voxel.
std::string pass(VoxelFilter&& filter, const CMicrostructure& ms) {
  filter.setMicrostructure(&ms);
  if (!filter.precompute()) return "not ready";
  std::string digits;
  for (const ICoord3D v : ms.voxels()) digits += filter.includeVoxel(v) ? '1' : '0';
  filter.postcompute();
  return digits;
}

TEST(VoxelFilter, TruthTables) {
  CMicrostructure ms("sample", {4, 1, 1}, {1, 1, 1});
  PixelGroup& group = ms.getGroup("g").first;
  group.add({{1, 0, 0}, {3, 0, 0}});
  CPixelSelection selection(ms.sizeInPixels(), ms.size(), ms);
  selection.setFromGroup(group);
  ms.setPixelSelection(&selection);
  ActiveArea area(ms.sizeInPixels(), ms.size(), ms);
  area.add_pixels({{0, 0, 0}, {1, 0, 0}});
  ms.setCurrentActiveArea(&area);

  // Selected voxels read 0101 and active ones, which the area does not hold, 0011, so the four
  // voxels show the four combinations of two operands.
  SelectedVoxels selected;
  ActiveVoxels active;
  EXPECT_EQ(pass(VoxelGroupFilter("g"), ms), "0101");
  EXPECT_EQ(pass(VoxelNot(active), ms), "1100");
  EXPECT_EQ(pass(VoxelIntersection(selected, active), ms), "0001");
  EXPECT_EQ(pass(VoxelUnion(selected, active), ms), "0111");
  EXPECT_EQ(pass(VoxelXor(selected, active), ms), "0110");

  // No group has this name, and one operand that is not ready stops the whole union.
  VoxelGroupFilter missing("h");
  EXPECT_EQ(pass(VoxelUnion(active, missing), ms), "not ready");
  EXPECT_FALSE(missing.includeVoxel({1, 0, 0}));
}

TEST(VoxelFilter, OutlivesItsLayerAndOperands) {
  struct Layer final : FilteredLayer {
    void setModified() override { ++changes; }
    int changes = 0;
  };
  auto layer = std::make_unique<Layer>();
  auto operand = std::make_unique<AllVoxels>();
  VoxelNot filter(*operand);
  filter.setCanvasLayer(layer.get());
  filter.setModified();
  // The operand's change reaches the layer that was given only to the outer filter.
  operand->setModified();
  EXPECT_EQ(layer->changes, 2);

  layer.reset();
  operand.reset();
  filter.setModified();
  EXPECT_EQ(pass(std::move(filter), CMicrostructure("sample", {1, 1, 1}, {1, 1, 1})), "not ready");
}

}  // namespace
}  // namespace zem
