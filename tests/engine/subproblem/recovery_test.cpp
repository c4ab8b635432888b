// Fluxes recovered at the nodes, and the error estimates that they give.
#include "engine/subproblem/recovery.h"

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

/// One conductivity all over a jittered mesh of 3 x 2 x 4 cubes, with a patch at every function
/// node.
struct Recovered : testing::Test, StandardQuantities, TestMaterial, JitteredMesh {
  Recovered() {
    addConductivity(*this, 2);
    for (Element* element : mesh->elements()) mesh->setMaterial(*element, &material);
    heat.emplace(*mesh, std::vector<Unknown>{{temperature, heatEquation}});
    mesh->setCurrentSubProblem(heat->subproblem.get());
    addPatchesAroundNodes(*heat->subproblem);
  }

  Recovery& recovery() const {
    if (!heat) throw std::logic_error("The fixture has no analysis");
    return heat->subproblem->recovery();
  }

  /// Gives the temperature these values, and recovers its flux into fresh records.
  void recoverFrom(const std::function<double(const Coord3D&)>& temperatureAt) {
    setField(*mesh, temperature, [&](const Coord3D& p, int) { return temperatureAt(p); });
    recovery().init_nodalfluxes();
    recovery().recover_fluxes();
  }

  /// The largest difference of the recovered flux at any node from the exact one.
  double recoveredError(const std::function<Coord3D(const Coord3D&)>& exact) const {
    double error = 0;
    for (const Element* element : mesh->elements()) {
      for (int n = 0; n < element->nfuncnodes(); ++n) {
        const Coord3D at = element->funcnode(n).position();
        const DoubleVec recovered =
            recovery().get_recovered_flux(heatFlux, *element, element->to_master(at));
        for (int i = 0; i < 3; ++i) error = std::max(error, std::abs(recovered[i] - exact(at)[i]));
      }
    }
    return error;
  }

  std::optional<Analysis> heat;
};

TEST_F(Recovered, AConstantFluxIsReproducedWithNoError) {
  // Many of these patches have fewer independent samples than terms, and fall back to fewer.
  recoverFrom([](const Coord3D& p) { return 3 * p[0] - p[1] + 2 * p[2]; });
  EXPECT_LT(recoveredError([](const Coord3D&) { return Coord3D(-6, 2, -4); }), 1e-11);
  for (const Element* element : mesh->elements()) {
    EXPECT_NEAR(recovery().zz_L2_estimate(*element, heatFlux), 0, 1e-11);
  }
}

TEST_F(Recovered, OnePatchOfEverythingFitsAFluxLinearInXAndY) {
  std::vector<int> elements, nodes;
  for (const Element* element : mesh->elements()) elements.push_back(element->get_index());
  for (const FuncNode* node : mesh->funcnodes()) nodes.push_back(node->index());
  recovery().init_scpatches(nodes);
  recovery().add_scpatch(nodes.front(), &material, 2, elements, nodes, false);
  // The basis has no z, so a flux that varies along z would not be fitted.
  recoverFrom([](const Coord3D& p) { return p[0] * p[0] - 3 * p[0] * p[1] + p[2]; });
  EXPECT_LT(recoveredError(
                [](const Coord3D& p) { return Coord3D(-2 * (2 * p[0] - 3 * p[1]), 6 * p[0], -2); }),
            1e-10);
}

TEST_F(Recovered, EstimateIsOneWhereTheComputedFluxVanishes) {
  recoverFrom([](const Coord3D& p) { return p[0]; });
  setField(*mesh, temperature, [](const Coord3D&, int) { return 0.0; });
  EXPECT_NEAR(recovery().zz_L2_estimate(mesh->getElement(3), heatFlux), 1, 1e-12);
}

TEST_F(Recovered, ASecondRecoveryAveragesWithTheFirst) {
  recoverFrom([](const Coord3D& p) { return p[0]; });
  setField(*mesh, temperature, [](const Coord3D& p, int) { return 3 * p[0]; });
  recovery().recover_fluxes();
  EXPECT_LT(recoveredError([](const Coord3D&) { return Coord3D(-4, 0, 0); }), 1e-11);
}

TEST_F(Recovered, WeightsFollowTheFluxNormsOnAnErfScale) {
  // |∇T|² grows with x, so the extremes of a = 0 and b = 1 have closed forms.
  setField(*mesh, temperature, [](const Coord3D& p, int) { return p[0] * p[0]; });
  const std::vector<double> weights = recovery().zz_L2_weights(heatFlux, 0, 1);
  ASSERT_EQ(std::ssize(weights), mesh->nelements());
  const auto [lowest, highest] = std::ranges::minmax(weights);
  EXPECT_NEAR(lowest, 0.5 - 0.5 * std::erf(M_E), 1e-12);
  EXPECT_NEAR(highest, 0.5 + 0.5 * std::erf(M_E), 1e-12);

  // All norms equal: every element is in the middle, whatever the bounds.
  setField(*mesh, temperature, [](const Coord3D&, int) { return 0.0; });
  for (const auto& [a, b] : {std::pair{0.25, 0.75}, std::pair{0.5, 0.5}}) {
    for (double weight : recovery().zz_L2_weights(heatFlux, a, b)) EXPECT_NEAR(weight, 0.5, 1e-9);
  }
}

TEST_F(Recovered, MissingRecordsAndMaterialsAreErrors) {
  const Material other("other", "bulk");
  EXPECT_ERROR(recovery().get_elements_from_patch(0, &other), ErrProgrammingError,
               "Material not found");
  const int noNode = mesh->nnodes() + 5;
  EXPECT_ERROR(recovery().add_scpatch(noNode, &material, 1, {}, {}, false), ErrProgrammingError,
               concat("Node ", noNode, " has no record of recovery patches"));
  EXPECT_ERROR(recovery().recover_fluxes(), ErrProgrammingError,
               "Node 0 has no record of recovered fluxes");
  recovery().init_nodalfluxes();
  EXPECT_ERROR(recovery().get_recovered_flux(heatFlux, mesh->getElement(0), MasterCoord()),
               ErrProgrammingError, "Nothing was recovered of Heat_Flux here");
  EXPECT_THROW(basis(16, {}), ErrBadIndex);
}

TEST_F(Recovered, TheReportGivesEachFluxItsOwnBlock) {
  addElasticity(*this, 1, 1);
  heat.emplace(*mesh,
               std::vector<Unknown>{{temperature, heatEquation}, {displacement, forceBalance}});
  mesh->setCurrentSubProblem(heat->subproblem.get());
  addPatchesAroundNodes(*heat->subproblem);
  recoverFrom([](const Coord3D& p) { return p[0]; });

  testing::internal::CaptureStderr();
  const Element& element = mesh->getElement(3);
  recovery().report_recovered_fluxes(element, element.from_master(MasterCoord(.2, .2, .2)));
  std::istringstream report(testing::internal::GetCapturedStderr());
  // Each line is the flux's name, a component or the end of the flux's block.
  std::vector<std::vector<std::string>> blocks(1);
  for (std::string line; std::getline(report, line);) {
    const std::string text = line.substr(line.find("*-- ") + 4);
    if (text == std::string(26, '=')) {
      blocks.emplace_back();
    } else {
      blocks.back().push_back(text);
    }
  }
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_TRUE(blocks.back().empty());
  for (int b = 0; b < 2; ++b) {
    ASSERT_FALSE(blocks[b].empty());
    EXPECT_EQ(std::ssize(blocks[b]), 1 + Flux::getFlux(blocks[b][0]).ndof()) << blocks[b][0];
  }
  EXPECT_NE(blocks[0][0], blocks[1][0]);
}

TEST(RecoveredFlux, IsTheMeanOfItsValues) {
  RecoveredFlux mean(DoubleVec(1, 1.0));
  mean.average(DoubleVec(1, 2.0));
  mean.average(DoubleVec(1, 6.0));
  EXPECT_EQ(mean.value[0], 3);
  EXPECT_EQ(mean.count, 3);
}

}  // namespace
}  // namespace zem
