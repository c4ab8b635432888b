/*
 * Checks that a material takes its orientation at each point from the map registered under its
 * microstructure's name. The first tests solve small conduction and elasticity problems and
 * compare them with an exact solution or with a constant orientation. In these, the map is
 * registered first, the material then gets its properties, and only then is the mesh made and
 * solved. The last tests call the property directly, to see which maps it refuses and what it does
 * once its map is gone.
 */
#include "orientationmap/orientmapproperty.h"

#include <numbers>

#include <gtest/gtest.h>

#include "engine/property/elasticity/elasticity.h"
#include "engine/property/heatconductivity/heatconductivity.h"
#include "support/expecterror.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

constexpr double pi = std::numbers::pi;

/// A grid of cubes as fine as its voxels, all of one material, with a map registered for it.
struct Grains : StandardQuantities {
  Grains(const ICoord3D& counts, const Coord3D& size)
      : microstructure(makeMicrostructure(counts, size)),
        skeleton(makeGrid(*microstructure, counts)),
        map(counts, size) {
    // The registry keeps the map's address, so the map has to stay where it is for as long as the
    // property may look it up.
    registerOrientMap(microstructure->name(), map);
  }
  /// Call it once the material has its properties.
  FEMesh& makeMesh() {
    // The qualified name is needed because this member hides the function of the same name.
    mesh = zem::makeMesh(*skeleton, 2, [&](const CSkeletonElement&) { return &grains.material; });
    return *mesh;
  }

  // The order of these members matters: the skeleton is built from the microstructure, and the
  // mesh, which points to the material, is destroyed before it.
  std::unique_ptr<CMicrostructure> microstructure;
  SkeletonOwner<CSkeleton> skeleton;
  OrientMap map;
  TestMaterial grains;
  std::unique_ptr<FEMesh> mesh;
};

// Two grains of the conductivity diag(1, 3, 2) side by side along x, the second turned a quarter
// about z: in series they conduct as 1 and 3, so the temperature is linear in each, with a flux of
// 1 / (0.5 / 1 + 0.5 / 3) = 1.5 through both.
TEST(OrientationMapProp, GrainsConductInSeries) {
  Grains bar({4, 2, 2}, {1, 0.5, 0.5});
  for (const ICoord3D& v : bar.microstructure->voxels()) {
    // The voxels are 0.25 wide, so those from index 2 on fill the half beyond x = 0.5.
    if (v[0] >= 2) bar.map.setAngle(v, COrientAxis(pi / 2, 0, 0, 1).abg());
  }
  auto& k = bar.grains.add<AnisoHeatConductivity>("ThermalConductivity", "k",
                                                  SymTensor{1, 3, 2, 0, 0, 0});
  bar.grains.add<OrientationMapProp>("Orientation", "grains");
  k.require_field(bar.temperature);
  bar.grains.material.registerFlux(k, bar.heatFlux);
  FEMesh& mesh = bar.makeMesh();

  Analysis heat(mesh, {{bar.temperature, bar.heatEquation}});
  heat.fix(bar.temperature, 0, plane(0, 0), 0);
  heat.fix(bar.temperature, 0, plane(0, 1), 1);
  heat.assemble();
  heat.solve();
  // The slopes are 1.5 / 1 and 1.5 / 3, and both pieces give 0.75 at x = 0.5. The kink lies on a
  // face between elements, so the mesh can represent the solution and only rounding and solver
  // error remain.
  const auto exact = [](const Coord3D& p) { return p[0] < 0.5 ? 1.5 * p[0] : 0.5 + 0.5 * p[0]; };
  EXPECT_LT(nodalError(mesh, bar.temperature, 0, exact), 1e-9);
}

/// u · K u of a cubic crystal stretched along x, and its displacements, with the orientation that
/// `orient` gives its material.
std::pair<double, std::vector<Coord3D>> stretchedCrystal(
    const std::function<void(Grains&)>& orient) {
  Grains cube({3, 3, 3}, {1, 1, 1});
  auto& c =
      cube.grains.add<CAnisoElasticity>("Elasticity", python("None"), "c", Cijkl::cubic(4, 2, 3));
  orient(cube);
  c.require_field(cube.displacement);
  cube.grains.material.registerFlux(c, cube.stress);
  FEMesh& mesh = cube.makeMesh();

  Analysis stretch(mesh, {{cube.displacement, cube.forceBalance}});
  for (int i = 0; i < 3; ++i) {
    stretch.fix(cube.displacement, i, plane(0, 0), 0);
    // The comparison gives 1 for x and 0 for y and z, so the far end moves by one unit along x and
    // is held sideways.
    stretch.fix(cube.displacement, i, plane(0, 1), i == 0);
  }
  stretch.assemble();
  stretch.solve();
  // Kept in the order of the mesh's nodes. Each call builds the same mesh, so equal indices in two
  // results mean the same node.
  std::vector<Coord3D> displacements;
  for (const FuncNode* node : mesh.funcnodes()) {
    displacements.push_back(
        Coord3D::generate([&](int i) { return cube.displacement.value(mesh, *node, i); }));
  }
  return {stretch.energy(), displacements};
}

TEST(OrientationMapProp, AUniformMapIsOneOrientation) {
  const COrientBunge turned(0.4, 0.9, -1.2);
  const auto uniform = stretchedCrystal([&](Grains& cube) {
    for (const ICoord3D& v : cube.microstructure->voxels()) cube.map.setAngle(v, turned.abg());
    cube.grains.add<OrientationMapProp>("Orientation", "map");
  });
  const auto constant = stretchedCrystal([&](Grains& cube) {
    cube.grains.add<OrientationProp>("Orientation", "turned",
                                     std::make_shared<COrientBunge>(turned));
  });
  const auto unturned = stretchedCrystal(
      [&](Grains& cube) { cube.grains.add<OrientationMapProp>("Orientation", "map"); });

  EXPECT_NEAR(uniform.first, constant.first, 1e-12 * std::abs(constant.first));
  // Shows that the orientation matters to this crystal at all. Were it ignored, the comparison
  // above would still pass.
  EXPECT_GT(std::abs(unturned.first - constant.first), 1e-3 * std::abs(constant.first));
  double difference = 0;
  for (std::size_t i = 0; i < uniform.second.size(); ++i) {
    difference = std::max(difference, norm(uniform.second[i] - constant.second[i]));
  }
  EXPECT_LT(difference, 1e-10);
}

// MaterialMesh is a base and so is complete before the member below adds its property to it.
struct MapProperty : MaterialMesh, testing::Test {
  const OrientationMapProp& property = add<OrientationMapProp>("Orientation", "map");
};

TEST_F(MapProperty, NeedsAMapOfTheMicrostructuresGrid) {
  EXPECT_FALSE(property.constant_in_space());
  EXPECT_ERROR(prepare(*mesh), ErrUserError, "Microstructure does not have an Orientation Map!");
  EXPECT_ERROR(property.orientation(*microstructure, {0, 0, 0}), ErrUserError,
               "Microstructure does not have an Orientation Map!");
  // It covers the same volume but with other voxel counts, so preparing must refuse it although a
  // map is now registered. Its name leaves the registry when it is destroyed at the end of the
  // test.
  OrientMap coarse({2, 2, 2}, microstructure->size());
  registerOrientMap(microstructure->name(), coarse);
  EXPECT_THROW(prepare(*mesh), ErrUserError);
  EXPECT_ERROR(property.orientation(), ErrProgrammingError,
               "OrientationMapProp::orientation() should never be called!");
}

TEST_F(MapProperty, GivesTheOrientationOfTheVoxelUnderThePointWhileTheMapLives) {
  auto map = std::make_unique<OrientMap>(microstructure->sizeInPixels(), microstructure->size());
  // Each voxel gets angles of its own, so an orientation taken from the wrong voxel would differ.
  for (const ICoord3D& v : microstructure->voxels())
    map->setAngle(v, {0.1 * v[0], 0.2 * v[1], 0.3 * v[2]});
  registerOrientMap(microstructure->name(), *map);
  prepare(*mesh);

  const ICoord3D voxel = microstructure->pixelFromPoint(point().position());
  // Comparing addresses shows that the property hands out the map's own entry and not a copy. That
  // is why it has to notice below that the map was freed, instead of following a dangling pointer.
  EXPECT_EQ(&property.orientation(point()), &map->angle(voxel));
  EXPECT_EQ(&property.orientation(*microstructure, {1, 2, 3}), &map->angle({1, 2, 3}));
  map.reset();
  EXPECT_ERROR(property.orientation(point()), ErrUserError,
               "The orientation map has been deleted since it was precomputed");
}

}  // namespace
}  // namespace zem
