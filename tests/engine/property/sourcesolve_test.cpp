// Solves with sources, capacities and masses, with time steps and Newton iterations of their own.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/linalg/diagpre.h"
#include "engine/property/damping/damping.h"
#include "engine/property/forcedensity/forcedensity.h"
#include "engine/property/heatcapacity/heatcapacity.h"
#include "engine/property/heatconductivity/nonlinearheatconductivity.h"
#include "engine/property/heatsource/heatsource.h"
#include "engine/property/heatsource/nonconstantheatsource.h"
#include "engine/property/heatsource/nonlinearheatsource.h"
#include "engine/property/massdensity/massdensity.h"
#include "engine/subproblem/bdyanalysis.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

using std::numbers::pi;

/// sin(2πx) sin(3πy) sin(4πz), which is zero all over the unit cube's surface.
double waves(const Coord3D& p) {
  return std::sin(2 * pi * p[0]) * std::sin(3 * pi * p[1]) * std::sin(4 * pi * p[2]);
}

bool onSurface(const Coord3D& p, const Coord3D& size) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(p[i]) < 1e-12 || std::abs(p[i] - size[i]) < 1e-12) return true;
  }
  return false;
}

/// A box of grid cubes, all of one material, whose properties are entered in its registries.
struct Block : StandardQuantities, TestMaterial {
  Block(const ICoord3D& cubes, const Coord3D& size, int order, bool jittered = false)
      : size(size),
        microstructure(makeMicrostructure(cubes, size)),
        skeleton(jittered ? makeJitteredGrid(*microstructure, cubes)
                          : makeGrid(*microstructure, cubes)),
        mesh(makeMesh(*skeleton, order, [&](const CSkeletonElement&) { return &material; })) {}

  template <class Kind, class... Arguments>
  Kind& addTerm(const std::string& type, const Equation& equation, Arguments&&... arguments) {
    Kind& property = add<Kind>(type, std::forward<Arguments>(arguments)...);
    material.registerEqn(property, equation);
    return property;
  }
  template <class Kind, class... Arguments>
  void addConduction(Arguments&&... arguments) {
    Kind& property = add<Kind>("ThermalConductivity", std::forward<Arguments>(arguments)...);
    property.require_field(temperature);
    material.registerFlux(property, heatFlux);
  }
  /// The temperature is zero on the sides that `fixed` picks.
  Analysis heat(const std::function<bool(const Coord3D&)>& fixed) {
    Analysis analysis(*mesh, {{temperature, heatEquation}});
    analysis.fix(temperature, 0, fixed, 0);
    return analysis;
  }

  Coord3D size;
  std::unique_ptr<CMicrostructure> microstructure;
  SkeletonOwner<CSkeleton> skeleton;
  std::unique_ptr<FEMesh> mesh;
};

/// Readies the views of a system that has no floating conditions.
void buildViews(LinearizedSystem& system) {
  system.build_submatrix_maps();
  system.build_MCK_maps();
}

TEST(SourceSolve, AUniformSourceBetweenColdPlatesMakesAParabolaAndAllOfItFlowsOut) {
  Block block({3, 2, 4}, awkwardBox, 2, true);
  addConductivity(block, 1);
  block.addTerm<HeatSourceProp>("HeatSource", block.heatEquation, "q", 1);
  const double length = awkwardBox[0];
  Analysis slab =
      block.heat([&](const Coord3D& p) { return plane(0, 0)(p) || plane(0, length)(p); });
  slab.assemble();
  slab.solve();

  EXPECT_LT(nodalError(*block.mesh, block.temperature, 0,
                       [&](const Coord3D& p) { return p[0] * (length - p[0]) / 2; }),
            1e-10);
  double outflow = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (bool upper : {false, true}) {
      outflow +=
          integrateFlux(*block.mesh, block.heatFlux, addSide(*block.mesh, axis, upper)).values()[0];
    }
  }
  EXPECT_NEAR(outflow, awkwardBox[0] * awkwardBox[1] * awkwardBox[2], 1e-10);
}

// With λ = 0 the sides need no traction to keep their strain zero, so the bar is one-dimensional.
TEST(SourceSolve, AWeightAlongABarBetweenClampedEndsBendsItIntoAParabola) {
  Block bar({3, 2, 4}, awkwardBox, 2, true);
  addElasticity(bar, 0, 1);
  bar.addTerm<ForceDensity>("ForceDensity", bar.forceBalance, "g", 3, 0, 0);
  const double length = awkwardBox[0];
  Analysis clamped(*bar.mesh, {{bar.displacement, bar.forceBalance}});
  for (int i = 0; i < 3; ++i) {
    clamped.fix(bar.displacement, i, plane(0, 0), 0);
    clamped.fix(bar.displacement, i, plane(0, length), 0);
  }
  clamped.assemble();
  clamped.solve();
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(
        nodalError(*bar.mesh, bar.displacement, i,
                   [&](const Coord3D& p) { return i == 0 ? 3 * p[0] * (length - p[0]) / 4 : 0; }),
        1e-10)
        << i;
  }
}

/// The largest nodal error, against sin(2πx) sin(3πy) sin(4πz), of the temperature that is zero on
/// the cube's surface, in a material that `fill` makes, on n³ grid cubes. It is solved in one step,
/// or in that many of Newton's from zero, each of whose residuals is appended to the list.
double steadyError(int n, int order, const std::function<void(Block&)>& fill, int newtonSteps = 0,
                   std::vector<double>* residuals = nullptr) {
  Block cube({n, n, n}, {1, 1, 1}, order);
  fill(cube);
  Analysis heat = cube.heat([&](const Coord3D& p) { return onSurface(p, cube.size); });
  if (newtonSteps == 0) {
    heat.assemble();
    heat.solve();
  }
  heat.solver.requireJacobian(true);
  heat.solver.requireResidual(true);
  for (int step = 0; step < newtonSteps; ++step) {
    heat.assemble();
    LinearizedSystem& system = *heat.system;
    buildViews(system);
    DoubleVec dofs = heat.subproblem->get_meshdofs();
    system.find_fix_bndy_rhs(dofs);
    const SparseMat J = system.J_MCK();
    const DoubleVec r = system.static_residual_MCK();
    if (residuals) residuals->push_back(r.norm());
    DoubleVec dx(r.size());
    solveBiCGStab(J, -1.0 * r, DiagPreconditionerCore(J), 10000, 1e-14, dx);
    dofs = system.set_unknowns_MCK(system.get_unknowns_MCK(dofs) + dx, dofs);
    heat.subproblem->set_meshdofs(dofs);
  }
  return nodalError(*cube.mesh, cube.temperature, 0, waves);
}

/// The linear problem whose temperature is sin(2πx) sin(3πy) sin(4πz).
void linearWaves(Block& cube) {
  addConductivity(cube, 1);
  cube.addTerm<TestNonconstantHeatSource>("HeatSource", cube.heatEquation, "q", 1);
}

TEST(SourceSolve, AWavySourceConvergesAtTheElementsOrder) {
  for (int order : {1, 2}) {
    // Coarser grids are not yet in the asymptotic range, and 4 puts every node of a linear mesh on
    // a zero of sin(4πz).
    const int n = order == 1 ? 8 : 5;
    const double coarse = steadyError(n, order, linearWaves),
                 fine = steadyError(2 * n, order, linearWaves);
    EXPECT_GT(std::log2(coarse / fine), order + 0.5) << order;
  }
}

TEST(SourceSolve, NewtonConvergesQuadraticallyOnNonlinearPairs) {
  const std::function<void(Block&)> pairs[] = {
      [](Block& cube) {
        cube.addConduction<TestNonlinearHeatConductivity>("k", 3);
        cube.addTerm<TestNonconstantHeatSource>("HeatSource", cube.heatEquation, "q", 5);
      },
      [](Block& cube) {
        addConductivity(cube, 1);
        cube.addTerm<TestNonlinearHeatSource>("HeatSource", cube.heatEquation, "q", 1);
      },
  };
  for (const auto& fill : pairs) {
    std::vector<double> r;
    steadyError(4, 2, fill, 7, &r);
    EXPECT_LT(r.back(), 1e-14 * r.front());
    for (std::size_t k = 0; k + 1 < r.size() && r[k + 1] > 1e-12 * r.front(); ++k) {
      if (r[k] < 0.01 * r.front()) {
        EXPECT_LT(r[k + 1] / r.front(), 10 * std::pow(r[k] / r.front(), 2));
      }
    }
  }
  // Both pairs have the linear problem's exact solution, and the second's error is nearly its own.
  const double linear = steadyError(4, 2, linearWaves);
  EXPECT_NEAR(steadyError(4, 2, pairs[1], 5), linear, 0.01 * linear);
}

/// The largest nodal error, every 0.01 until t = 0.1, of
///   T = (exp(-1.5t) - exp(-13π²t)) sin(2πx) sin(3πy),
/// on n x n grid cubes, after Crank and Nicolson's steps for C T' + K T = f(t) from T = 0. The
/// capacity sets how fast the second term dies; once it has, what is left is so nearly the steady
/// answer to the source of that time that a wrong capacity would hardly show.
double decayError(int n, double dt) {
  Block slab({n, n, 1}, {1, 1, 0.25}, 2);
  addConductivity(slab, 1);
  slab.addTerm<HeatCapacityProp>("HeatCapacity", slab.heatEquation, "c", 1);
  slab.addTerm<TestNonconstantHeatSource>("HeatSource", slab.heatEquation, "q", 3);
  const auto exact = [](const Coord3D& p, double t) {
    return (std::exp(-1.5 * t) - std::exp(-13 * pi * pi * t)) * std::sin(2 * pi * p[0]) *
           std::sin(3 * pi * p[1]);
  };
  setField(*slab.mesh, slab.temperature, [](const Coord3D&, int) { return 0; });
  Analysis heat = slab.heat(
      [&](const Coord3D& p) { return std::abs(p[0] * (1 - p[0]) * p[1] * (1 - p[1])) < 1e-12; });
  LinearizedSystem& system = *heat.system;
  const auto rhsAt = [&](double t) {
    system.set_time(t);
    heat.assemble();
    buildViews(system);
    system.find_fix_bndy_rhs(heat.subproblem->get_meshdofs());
    return system.rhs_MCK();
  };

  DoubleVec f = rhsAt(0);
  const SparseMat C = system.C_MCK(), K = system.K_MCK();
  SparseMat implicit = C.clone(), explicit_ = C.clone();
  implicit.add(dt / 2, K);
  explicit_.add(-dt / 2, K);
  const DoubleVec dofs = heat.subproblem->get_meshdofs();
  DoubleVec x = system.get_unknowns_MCK(dofs);
  const int stepsPerCheck = static_cast<int>(std::lround(0.01 / dt));
  double error = 0;
  for (int step = 1; step <= 10 * stepsPerCheck; ++step) {
    const double t = step * dt;
    const DoubleVec next = rhsAt(t);
    const DoubleVec b = explicit_ * x + dt / 2 * (f + next);
    solveCG(implicit, b, DiagPreconditionerCore(implicit), 10000, 1e-13, x);
    f = next;
    if (step % stepsPerCheck != 0) continue;
    heat.subproblem->set_meshdofs(system.set_unknowns_MCK(x, dofs));
    error = std::max(error, nodalError(*slab.mesh, slab.temperature, 0,
                                       [&](const Coord3D& p) { return exact(p, t); }));
  }
  return error;
}

// A capacity 20% too small or too large more than quadruples the error on the finer grid.
TEST(SourceSolve, ADecayingWaveIsFollowedInTimeFromRest) {
  const double coarse = decayError(4, 0.002), fine = decayError(8, 0.001);
  EXPECT_GT(coarse / fine, 4);
  EXPECT_LT(fine, 0.03);
}

/// Inertia, damping and capacity are integrated at a low order, so only their totals are exact.
TEST(SourceSolve, MassDampingAndCapacityTotalTheirCoefficientsTimesTheVolume) {
  Block block({3, 2, 4}, awkwardBox, 2, true);
  addElasticity(block, 1, 1);
  addConductivity(block, 1);
  block.addTerm<MassDensityProp>("MassDensity", block.forceBalance, "rho", 3);
  block.addTerm<IsotropicDampingProp>("Damping", block.forceBalance, "eta", 2);
  block.addTerm<HeatCapacityProp>("HeatCapacity", block.heatEquation, "c", 5);
  Analysis both(*block.mesh, {{block.displacement, block.forceBalance},
                              {block.temperature, block.heatEquation}});
  both.assemble();
  LinearizedSystem& system = *both.system;
  buildViews(system);

  const double volume = awkwardBox[0] * awkwardBox[1] * awkwardBox[2];
  const Coord3D diagonal = Coord3D(1, -1, 0) / std::sqrt(2.0);
  setField(*block.mesh, block.displacement, [&](const Coord3D&, int i) { return diagonal[i]; });
  setField(*block.mesh, block.temperature, [](const Coord3D&, int) { return 1; });
  const DoubleVec x = system.get_unknowns_MCK(both.subproblem->get_meshdofs());
  const SparseMat M = system.M_MCK(), C = system.C_MCK();
  EXPECT_NEAR(x * (M * x), -3 * volume, 1e-12);
  EXPECT_NEAR(x * (C * x), (5 - 2) * volume, 1e-12);
}

}  // namespace
}  // namespace zem
