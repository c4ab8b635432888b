/*
 * Checks the solver's record of when a Jacobian or residual was last newly asked for, and the four
 * measures that turn two estimates of a step's end into one error figure.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/runtime/zemerror.h"
#include "engine/linalg/cnonlinearsolver.h"
#include "engine/linalg/steperrorscaling.h"

namespace zem {
namespace {

TEST(CNonlinearSolver, StampsOnlyTheSwitchingOnOfARequirement) {
  CNonlinearSolver solver(true);
  solver.requireJacobian(true);
  const TimeStamp first = solver.jacobianRequirementChanged();
  EXPECT_GT(first, timeZero);
  // Neither repeating a request nor withdrawing it moves the stamp; going from off to on does.
  solver.requireJacobian(true);
  solver.requireJacobian(false);
  EXPECT_EQ(solver.jacobianRequirementChanged(), first);
  solver.requireJacobian(true);
  EXPECT_GT(solver.jacobianRequirementChanged(), first);
  EXPECT_TRUE(solver.needsJacobian() && !solver.needsResidual());
  EXPECT_EQ(solver.residualRequirementChanged(), timeZero);
}

TEST(StepErrorScaling, EachKindOnOrdinaryDegenerateAndExplodedSteps) {
  constexpr double inf = INFINITY;
  // In the second row only the middle entry differs: -2 against -3 gives 1 as absolute error, and
  // the crossover figure is 1 / (|-3| + |-3 - 1|) = 1/7. The NaN stands first in its row, so the
  // finite entry after it must not hide it.
  const struct {
    DoubleVec start, end1, end2;
    double absolute, relative, crossover, global;
  } cases[] = {
      {{}, {}, {}, 0, 0, 0, 0},
      {{0, 1, 7}, {0, -2, 7}, {0, -3, 7}, 1, 0.5, 1.0 / 7, 0.25},
      {{2}, {0}, {4}, 4, 1, 4.0 / 6, 2},
      {{0}, {1}, {0}, 1, 1, 0, 1},
      {{0, 0}, {NAN, 1}, {0, 2}, inf, inf, inf, inf},
      {{1}, {1}, {inf}, inf, inf, inf, inf},
  };
  for (const auto& [start, end1, end2, absolute, relative, crossover, global] : cases) {
    EXPECT_EQ(AbsoluteErrorScaling()(1, start, end1, end2), absolute);
    EXPECT_EQ(RelativeErrorScaling()(1, start, end1, end2), relative);
    EXPECT_EQ(XOverErrorScaling()(1, start, end1, end2), crossover);
    EXPECT_EQ(GlobalErrorScaling()(1, start, end1, end2), global);
  }
  // A start shorter than the two ends is refused.
  EXPECT_THROW(GlobalErrorScaling()(1, {}, {1}, {1}), ErrProgrammingError);
}

}  // namespace
}  // namespace zem
