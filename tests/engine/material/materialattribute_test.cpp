/*
 * Assigns materials to the voxels of small microstructures and reads them back by point, by
 * category and as an image. Voxels with the same material share a category, and those without one
 * form a category of their own, so each change of assignment, name or lifetime must show up in
 * both lookups. Most checks compare a string with one name per voxel.
 */
#include "engine/material/materialattribute.h"

#include <deque>
#include <optional>

#include <gtest/gtest.h>

#include "common/voxels/activearea.h"
#include "engine/IO/materialimage.h"
#include "engine/property/color/color.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

struct VoxelMaterials : testing::Test {
  /// The names along the row of voxels, with a dot for no material.
  std::string row() const {
    // Each voxel is looked up by point and by category, so every use of row() also checks that the
    // two agree.
    std::string names;
    for (const ICoord3D& v : ms.voxels()) {
      const Material* const material = getMaterialFromPoint(ms, v);
      EXPECT_EQ(getMaterialFromCategory(ms, ms.category(v)), material);
      names += material ? material->name() : ".";
    }
    return names;
  }
  void assign(const Material& material, int x) {
    material.assignToPixels(ms, std::array{ICoord3D(x, 0, 0)});
  }

  CMicrostructure ms{"row", {4, 1, 1}, {2, 1, 1}};
  Material b{"b", "bulk"}, a{"a", "bulk"};
};

TEST_F(VoxelMaterials, AssigningSparesInactiveVoxelsAndCleaningSparesOtherMaterials) {
  a.assignToAllPixels(ms);
  const TimeStamp stamp = ms.getTimeStamp();
  // Voxel 1 already has this material, so nothing changes and the stamp must stay.
  assign(a, 1);
  EXPECT_EQ(ms.getTimeStamp(), stamp);

  ActiveArea area(ms.sizeInPixels(), ms.size(), ms);
  // The voxels added here are the inactive ones: the assignment below reaches only 1 and 2, giving
  // "abba".
  area.add_pixels({{0, 0, 0}, {3, 0, 0}});
  ms.setCurrentActiveArea(&area);
  b.assignToAllPixels(ms);
  EXPECT_EQ(row(), "abba");
  // Voxel 0 is inactive and keeps its material; only voxel 1 is emptied.
  removeMaterialFromPixels(ms, std::array{ICoord3D(0, 0, 0), ICoord3D(1, 0, 0)});
  EXPECT_EQ(row(), "a.ba");

  // Unlike the calls above, this ignores the active area: `a` also leaves the inactive voxels 0
  // and 3, while `b` stays at 2.
  a.cleanAttributes(ms);
  EXPECT_EQ(row(), "..b.");
  EXPECT_EQ(getMaterial(ms, "a"), nullptr);
  removeAllMaterials(ms);
  EXPECT_EQ(row(), "....");
  // A material stays known to the microstructure after its last voxel is emptied.
  EXPECT_EQ(getMaterials(ms), std::vector<const Material*>{&b});
  EXPECT_ERROR(getMaterialFromCategory(ms, -1), ErrProgrammingError, "Unknown voxel category!");
}

TEST_F(VoxelMaterials, MaterialsAreKnownByIdentityAndNumberedByName) {
  assign(b, 1);
  assign(a, 2);
  // Category 0 is for no material and the rest go by name, so `a` is 1 although `b` comes first
  // along the row.
  EXPECT_EQ(getMaterialFromCategory(ms, 1), &a);
  a.rename("c");
  assign(a, 3);
  EXPECT_EQ(row(), ".bcc");
  EXPECT_EQ(ms.nCategories(), 3);
  EXPECT_EQ(getMaterials(ms), (std::vector<const Material*>{&b, &a}));
  {
    // Shares its name with `b` but is a different object, and the voxel must give back this one.
    // When the scope ends the voxel is empty again.
    const Material namesake("b", "bulk");
    assign(namesake, 0);
    EXPECT_EQ(getMaterialFromPoint(ms, {0, 0, 0}), &namesake);
  }
  assign(b, 2);
  EXPECT_EQ(row(), ".bbc");
}

TEST(VoxelMaterial, AFreedMaterialIsNoMaterial) {
  CMicrostructure ms("many", {300, 1, 1}, {300, 1, 1});
  // A deque does not move its elements as it grows, so the materials keep the addresses by which
  // the voxels know them.
  std::deque<std::optional<Material>> materials;
  for (const ICoord3D& v : ms.voxels()) {
    materials.emplace_back(std::in_place, concat("m", v[0]), "bulk")
        ->assignToPixels(ms, std::array{v});
  }
  ASSERT_EQ(ms.nCategories(), 300);
  // Frees the 150 materials with even numbers. Their voxels fall together into the category of no
  // material, which with the 150 survivors makes 151.
  for (std::size_t i = 0; i < materials.size(); i += 2) materials[i].reset();
  ms.recategorize();
  EXPECT_EQ(ms.nCategories(), 151);
  EXPECT_EQ(getMaterialFromCategory(ms, 0), nullptr);
  EXPECT_EQ(ms.volumeOfCategory(0), 150);
  EXPECT_EQ(ms.category(ICoord3D(0, 0, 0)), ms.category(ICoord3D(298, 0, 0)));
  EXPECT_EQ(getMaterialFromPoint(ms, {299, 0, 0}), &*materials[299]);
}

TEST_F(VoxelMaterials, TheTimeStampIsTheLatestOfThoseInUse) {
  EXPECT_EQ(getMaterialTimeStamp(ms), timeZero);
  assign(b, 0);
  // Takes the only voxel away from `b`. Although `b` is changed last below, it is no longer in use
  // and its stamp must not count.
  assign(a, 0);
  ColorProp color(anyRegistration(), "color", CColor());
  a.add1Property(color);
  b.add1Property(color);
  EXPECT_EQ(getMaterialTimeStamp(ms), a.getTimeStamp());
}

TEST(MaterialImage, ShowsEveryOneOfHundredsOfCategories) {
  CMicrostructure ms("many", {20, 15, 1}, {2, 3, 1});
  std::deque<TestMaterial> materials;
  const auto colorAt = [](const ICoord3D& v) { return CColor(v[0] / 255., v[1] / 255., 0); };
  for (const ICoord3D& v : ms.voxels()) {
    // Voxel (0, 0, 0) gets no material and (1, 0, 0) a material without a colour. The image is
    // given the colours of those positions as its two substitutes, so one rule covers the whole
    // grid.
    if (v == ICoord3D(0, 0, 0)) continue;
    TestMaterial& m = materials.emplace_back();
    if (v != ICoord3D(1, 0, 0)) m.add<ColorProp>("Color", "color", colorAt(v));
    m.material.assignToPixels(ms, std::array{v});
  }

  const MaterialImage image(ms, colorAt({0, 0, 0}), colorAt({1, 0, 0}));
  EXPECT_EQ(image.sizeInPixels(), ms.sizeInPixels());
  for (const ICoord3D& v : ms.voxels()) {
    const auto channel = [&](int c) {
      return image.getVTKImageData()->GetScalarComponentAsDouble(v[0], v[1], 0, c);
    };
    // Red and green return the voxel's x and y as bytes, since v / 255 is scaled back by 255;
    // channel 3 is opacity.
    EXPECT_EQ(Coord3D(channel(0), channel(1), channel(3)), Coord3D(v[0], v[1], 255));
  }
}

}  // namespace
}  // namespace zem
