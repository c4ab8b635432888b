/*
 * Checks how a view is compared, turned into clip planes for VTK, and edited plane by plane. The
 * tests start from sample(), whose plane at x = 2 has index 0, and planes added later take the
 * next indices.
 */
#include "common/IO/view.h"

#include <functional>

#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPlanes.h>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

View sample() {
  View view({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 30, 100, 80);
  view.addClipPlane({CDirectionX(), 2});
  return view;
}

TEST(View, EqualityTakesEverythingAndEquivalenceTheCamera) {
  // The up vector is compared with a tolerance, which lets 1e-7 pass but not 1e-5. Position and
  // focal point are compared exactly, so even 1e-300 counts.
  const struct {
    std::function<void(View&)> change;
    bool equal, equivalent;
  } cases[] = {
      {[](View& v) { v.up[0] = 1e-7; }, true, true},
      {[](View& v) { v.up[0] = 1e-5; }, false, false},
      {[](View& v) { v.pos[0] = 1e-300; }, false, false},
      {[](View& v) { v.focal[0] = 1e-300; }, false, false},
      {[](View& v) { v.angle = 31; }, false, false},
      {[](View& v) { v.size_y = 81; }, false, true},
      {[](View& v) { v.invertClipOn(); }, false, true},
      {[](View& v) { v.suppressClipOn(); }, false, true},
      {[](View& v) { v.flipClipPlane(0); }, false, true},
  };
  for (const auto& [change, equal, equivalent] : cases) {
    View changed = sample();
    change(changed);
    EXPECT_EQ(changed == sample(), equal) << changed;
    EXPECT_EQ(changed.equiv(sample()), equivalent) << changed;
  }
  EXPECT_EQ(to_string(sample()), "View((0, 0, 10), (0, 0, 0), (0, 1, 0), 30)");
}

TEST(View, ClipFunctionHasTheEnabledPlanesAndFlippingKeepsThemInPlace) {
  View view = sample();
  view.addClipPlane({CDirectionY(), 3});
  view.addClipPlane({CDirectionZ(), 0.1});
  view.flipClipPlane(0);
  view.disableClipPlane(1);
  vtkNew<vtkPlanes> function;
  view.rebuildVtkPlanes(*function);
  // vtkPlanes returns the largest value among its planes. The flipped x plane gives 2 + 1 = 3 and
  // the z plane -0.1; the disabled y plane would have given 99 - 3 = 96.
  EXPECT_EQ(function->EvaluateFunction(-1, 99, 0), 3);
  // Now the x plane gives 2 - 9 = -7, so the z plane decides.
  EXPECT_EQ(function->EvaluateFunction(9, 99, 0), -0.1);
}

TEST(View, ReplacedPlaneKeepsItsFlagsAndHandsThemToTheArgument) {
  View view = sample();
  view.disableClipPlane(0);
  view.flipClipPlane(0);
  ClippingPlane plane(CDirectionY(), 5);
  // The flags stay with the index: the new plane brings its direction and offset, and takes over
  // "flipped" and "disabled" from the one it replaces.
  view.replaceClipPlane(0, plane);
  EXPECT_TRUE(plane.flipped() && !plane.enabled() && plane.offset() == 5);
  EXPECT_EQ(view.getClipPlane(0), plane);

  EXPECT_THROW(view.replaceClipPlane(1, plane), ErrBadIndex);
  EXPECT_THROW(view.removeClipPlane(-1), ErrBadIndex);
  view.removeClipPlane(0);
  EXPECT_THROW(view.getClipPlane(0), ErrBadIndex);
}

}  // namespace
}  // namespace zem
