#include "engine/property/skeletonrelaxationrate/skeletonrelaxationrate.h"

#include <gtest/gtest.h>

#include "engine/mesh/femesh.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

/// One tetrahedron: the regular one of the unit cube, stretched along x by `stretch`, in a box
/// whose voxels with x < 0.3 are of another category.
struct Relaxing : StandardQuantities, TestMaterial {
  explicit Relaxing(double stretch)
      : microstructure(makeMicrostructure({4, 4, 4}, {stretch, 1, 1},
                                          [](const ICoord3D& voxel) { return voxel[0] < 1; })),
        skeleton(newCSkeleton(*microstructure)) {
    for (const Coord3D& corner :
         {Coord3D(0, 0, 0), Coord3D(1, 1, 0), Coord3D(1, 0, 1), Coord3D(0, 1, 1)}) {
      skeleton->addNode({corner[0] * stretch, corner[1], corner[2]});
    }
    skeleton->createElement({0, 2, 1, 3});
    mesh = makeMesh(*skeleton, 2);
    add<CIsoElasticityProp>("Elasticity", PyRef(), "c", Cijkl::isotropic(3, 1));
  }

  /// The offset at a point of the element.
  SymTensor offset(const SkeletonRelaxationRate& rate) const {
    SmallSystem system(6, at().ndof());
    rate.flux_offset(at(), stress, 0, system);
    const std::span<const double> v = system.offsetVector();
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  ElementEvaluator at() const { return {*mesh, mesh->getElement(0), MasterCoord(.1, .2, .3)}; }

  std::unique_ptr<CMicrostructure> microstructure;
  SkeletonOwner<CSkeleton> skeleton;
  std::unique_ptr<FEMesh> mesh;
};

TEST(SkeletonRelaxationRate, TheShapeTensorOfAStretchedRegularTetrahedronIsItsClosedForm) {
  for (const double stretch : {1.0, 2.0, 0.5}) {
    Relaxing relaxing(stretch);
    ASSERT_EQ(relaxing.mesh->getElement(0).nnodes(), 10);
    // The nodes' second moment is isotropic before the stretch.
    const double k2 = stretch * stretch, along = (k2 - 1) / (3 * (k2 + 2));
    const SymTensor expected(along, -along / 2, -along / 2, 0, 0, 0);
    const SymTensor shape =
        SkeletonRelaxationRate::shapetensor(relaxing.mesh->getElement(0)).tensor();
    EXPECT_LT((shape - expected).magnitude(), 1e-15) << stretch;

    // Without the homogeneity term, the offset is C : (gamma S) = 2 mu gamma S, S being traceless.
    auto& rate = relaxing.add<SkeletonRelaxationRate>("SkeletonRelaxationRate", "r", 0.5, 0.0);
    relaxing.prepare(*relaxing.mesh);
    EXPECT_LT((relaxing.offset(rate) - expected * (2 * 1 * 0.5)).magnitude(), 1e-14) << stretch;
  }
}

TEST(SkeletonRelaxationRate, TheHomogeneityTermIsAnIsotropicStrainWhateverTheShape) {
  Relaxing relaxing(2.0);
  auto& rate = relaxing.add<SkeletonRelaxationRate>("SkeletonRelaxationRate", "r", 0.25, 1.0);
  relaxing.prepare(*relaxing.mesh);
  EXPECT_EQ(rate.gamma(), 0.25);
  EXPECT_EQ(rate.alpha(), 1.0);
  const double h = relaxing.skeleton->getElement(0).energyHomogeneity(*relaxing.skeleton);
  ASSERT_GT(h, 0.05);
  // C : identity has 3 lambda + 2 mu = 5 on each normal component.
  const SymTensor expected = SymTensor::identity() * (0.25 * h * (1 + h) * 5);
  EXPECT_LT((relaxing.offset(rate) - expected).magnitude(), 1e-13);

  SmallSystem system(6, relaxing.at().ndof());
  EXPECT_ERROR(rate.flux_offset(relaxing.at(), relaxing.heatFlux, 0, system), ErrProgrammingError,
               "Unexpected flux.");
}

TEST(SkeletonRelaxationRate, NeedsAnElasticityInItsMaterial) {
  StandardQuantities quantities;
  Material alone("alone", "bulk");
  SkeletonRelaxationRate rate(anyRegistration(), "r", 1, 0.5);
  alone.add1Property(rate);
  EXPECT_THROW(rate.cross_reference(alone), ErrNoSuchProperty);
}

}  // namespace
}  // namespace zem
