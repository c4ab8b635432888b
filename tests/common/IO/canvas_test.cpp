/*
 * Tests the canvas through scenes of a few cubes: how the camera is fitted, how views are
 * exchanged, who owns the colour bar, and what happens when drawing fails. Most tests draw into a
 * GhostZEMCanvas and then read the camera, or look up a prop in its renderer. The failure tests
 * provoke an error with a VTK observer, an unset DISPLAY or a forked child, and then check that no
 * picture was written. The last test compares the thread count taken from an environment value
 * with a table.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vtkAxesActor.h>
#include <vtkCallbackCommand.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>

#include "common/IO/drawingroom.h"
#include "common/IO/imageformat.h"
#include "common/runtime/scopeexit.h"
#include "scene.h"
#include "support/expecterror.h"

namespace zem {
namespace {

/// One that render() draws, as in a window.
struct ExposedCanvas : GhostZEMCanvas {
  // Without a size and the exposed state there would be no drawing for the tests that call
  // render() themselves.
  ExposedCanvas() {
    set_size(100, 100);
    setExposed();
  }
};

TEST(Canvas, FillsIgnoreTheAxesAndAnEmptyScene) {
  GhostZEMCanvas canvas;
  canvas.setAxisLength({1, 1, 100});
  canvas.toggleAxes(true);
  // A second request for what is already shown must not add a second prop, as the count below
  // checks.
  canvas.toggleAxes(true);
  EXPECT_EQ(propCount(canvas), 1);
  const double* tips = findProp<vtkAxesActor>(canvas)->GetNormalizedTipLength();
  // Tip lengths are fractions of the axis, so the axis of length 100 gets a much smaller one than
  // those of length 1.
  EXPECT_EQ(tips[0], 0.9);
  EXPECT_DOUBLE_EQ(tips[2], 0.017);

  // The axes are the one prop here, so nothing gives the fills a box to fit, and the view has to
  // stay exactly as it was.
  const View before = canvas.get_view();
  canvas.reset();
  canvas.recenter();
  canvas.dolly_fill();
  canvas.zoom_fill();
  EXPECT_EQ(canvas.get_view(), before);

  SimpleFilledCellLayer layer(canvas, "cubes");
  drawCubes(layer, 2, {2, 0, 0});
  canvas.dolly_fill();  // to a sphere round the widened box
  EXPECT_EQ(canvas.get_camera_focal_point(), Coord3D(3, 0.5, 0.5));
  // The box is 2 by 1 by 1, so the sphere round it has the radius sqrt(6) / 2, about 1.225. Half
  // of the 30 degree view angle is pi / 12, and with the margin of 1.1 the distance is 1.347 /
  // 0.2588, about 5.205.
  const double distance = 1.1 * std::sqrt(6) / 2 / std::sin(M_PI / 12);
  EXPECT_NEAR(canvas.get_camera_distance(), distance, 1e-12);

  canvas.zoom_fill();  // which recentres, to half the upper bounds
  EXPECT_EQ(canvas.get_camera_focal_point(), Coord3D(2, 0.5, 0.5));
  EXPECT_NEAR(canvas.get_camera_distance(), distance, 1e-12);
  // Half the view's height at the near face, 0.5 in front of the centre, is 4.705 * tan(15
  // degrees), about 1.261. The box reaches 2 from the focal point, or 1.586 times as far, so the
  // angle has to widen: atan(0.5774 * 1.586 / 0.9) is about 45.5 degrees, where 0.9 leaves a
  // margin.
  const double reach = 2 / (distance - 0.5) / std::tan(M_PI / 12);
  EXPECT_NEAR(canvas.get_camera_view_angle(),
              std::atan(std::tan(M_PI / 6) * reach / 0.9) * 180 / M_PI, 1e-9);
}

TEST(Canvas, SetViewGivesTheFormerViewAndKeepsTheSize) {
  GhostZEMCanvas canvas;
  const View first = canvas.get_view();
  // Setting the view that the canvas already has changes nothing, so there is no former view to
  // return.
  EXPECT_EQ(canvas.set_view(first, true), nullptr);

  View second({1, 2, 3}, {0, 0, 0}, {0, 0, 1}, 20, 64, 48);
  second.addClipPlane({CDirectionX(), 1});
  // The second argument decides about clipping: false leaves the view's plane without effect, and
  // true applies it unless the view itself suppresses clipping, as further down.
  EXPECT_EQ(*canvas.set_view(second, false), first);
  EXPECT_TRUE(canvas.get_view().equiv(second));
  EXPECT_FALSE(canvas.clipping());
  canvas.set_view(second, true);
  EXPECT_TRUE(canvas.clipping());
  // The 64 by 48 of the view that was set did not resize the canvas.
  EXPECT_EQ(canvas.get_size(), ICoord3D(1000, 1000, 0));
  second.suppressClipOn();
  canvas.set_view(second, true);
  EXPECT_FALSE(canvas.clipping());
  EXPECT_THROW(canvas.set_size(-1, 5), ErrUserError);
}

TEST(Canvas, ColorBarIsDrawnWhileWantedAndOwnedByALivingLayer) {
  ExposedCanvas canvas;
  // Renders before it looks, so that the props reflect the latest change. Null stands for no bar.
  const auto drawnTable = [&] {
    canvas.render();
    auto* bar = findProp<vtkScalarBarActor>(canvas);
    return bar ? bar->GetLookupTable() : nullptr;
  };
  auto owner = std::make_unique<DataLayer>(canvas);
  DataLayer other(canvas);
  EXPECT_EQ(drawnTable(), nullptr);
  owner->installContourMap();
  // A layer that does not own the bar must not put its own table there by updating.
  other.updateContourMap();
  EXPECT_EQ(drawnTable(), owner->table.Get());
  canvas.showContourMap(false);
  EXPECT_EQ(drawnTable(), nullptr);
  canvas.showContourMap(true);
  // The bar is still wanted here, but its owner is gone, which alone has to remove it.
  owner.reset();
  EXPECT_EQ(drawnTable(), nullptr);
}

TEST(Canvas, MayBeFreedBeforeItsLayers) {
  auto canvas = std::make_unique<ExposedCanvas>();
  SimpleFilledCellLayer layer(*canvas, "cubes");
  drawCubes(layer, 1);
  canvas->setAntiAlias(true);
  canvas->render();
  // This reference keeps the renderer alive past the canvas, so that its props can be counted at
  // the end.
  const vtkSmartPointer<vtkRenderer> renderer = canvas->get_renderer();
  EXPECT_ERROR(GhostZEMCanvas().removeLayer(layer), ErrProgrammingError, "Layer not found!");
  canvas.reset();
  // From here on the layer has no canvas, and none of these calls may reach for the freed one.
  // destroy() still has to take the layer's props out of the surviving renderer.
  layer.installContourMap();
  layer.visibleBoundingBox(*renderer);
  layer.destroy();
  EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 0);
}

/// Fails a draw as a frame buffer that cannot be made does: VTK only reports it.
void failTheDraw(vtkObject* renderer, unsigned long, void*, void*) {
  vtkErrorWithObjectMacro(renderer, "Frame buffer object was not initialized correctly.");
}

TEST(Canvas, ADrawThatVTKReportsAsFailedIsAnErrorThatWritesNothing) {
  GhostZEMCanvas canvas;
  SimpleFilledCellLayer layer(canvas, "cubes");
  drawCubes(layer, 1);
  canvas.dolly_fill();
  canvas.setAntiAlias(true);
  canvas.set_size(100, 100);
  const auto failing = vtkSmartPointer<vtkCallbackCommand>::New();
  failing->SetCallback(&failTheDraw);
  // The renderer sends StartEvent as it begins to draw, so the error is reported in the middle of
  // the draw.
  const unsigned long observer =
      canvas.get_renderer()->AddObserver(vtkCommand::StartEvent, failing);
  const std::string path = testing::TempDir() + "failed.png";
  // A file left by an earlier run would make the check for its absence fail.
  std::filesystem::remove(path);
  const ImageFormat png(ImageFormat::kinds()[3]);
  EXPECT_ERROR(canvas.save_canvas(path, png), ErrResourceShortage,
               "Cannot draw the picture: Frame buffer object was not initialized correctly.");
  EXPECT_FALSE(std::filesystem::exists(path));
  canvas.get_renderer()->RemoveObserver(observer);
  for (int save = 0; save < 2; ++save) {  // in a window of saves made again, then kept
    canvas.save_canvas(path, png);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
}

TEST(Canvas, WithoutADisplayDrawingIsAnErrorThatWritesNothing) {
  const char* const original = std::getenv("DISPLAY");
  ASSERT_TRUE(original) << "Run this under scripts/with-display.";
  // The name is copied, because the pointer from getenv() need not stay valid once the variable is
  // changed. The guard puts it back on every way out of the test.
  const ScopeExit restore([name = std::string(original)] { setenv("DISPLAY", name.c_str(), 1); });
  unsetenv("DISPLAY");

  ExposedCanvas canvas;
  EXPECT_ERROR(canvas.render(), ErrResourceShortage,
               "Drawing needs an X display, and DISPLAY= cannot be opened");
  const std::string path = testing::TempDir() + "never-drawn.bmp";
  EXPECT_THROW(canvas.save_canvas(path, ImageFormat(ImageFormat::kinds()[0])), ErrResourceShortage);
  EXPECT_FALSE(std::filesystem::exists(path));

  PickableFilledCellLayer cubes(canvas, "cubes");
  drawCubes(cubes, 1);
  DataLayer actors(canvas);
  actors.add(cubes.get_pickable_dataset());
  canvas.reset();
  const Coord3D center(0.5, 0.5, 0.5);
  // Finding an actor takes a drawing and so fails without a display, while finding a cell, on the
  // next line, still gives cell 0.
  EXPECT_THROW(canvas.findClickedActor(center, canvas.get_view(), actors), ErrResourceShortage);
  EXPECT_EQ(canvas.findClickedCell_(center, canvas.get_view(), cubes).cellId, 0);
}

TEST(Canvas, InAChildOfForkTheWindowOfItsOwnThatItHadInTheParentIsRefusedAndLeftToTheParent) {
  GhostZEMCanvas canvas;
  canvas.set_size(60, 40);
  PickableFilledCellLayer cubes(canvas, "cubes");
  drawCubes(cubes, 1);
  DataLayer actors(canvas);
  actors.add(cubes.get_pickable_dataset());
  canvas.reset();
  try {  // which gives the canvas a window and a context of its own, hit or not
    canvas.findClickedActor({0.5, 0.5, 0.5}, canvas.get_view(), actors);
  } catch (const ErrClickError&) {  // NOLINT(bugprone-empty-catch)
  }
  const std::string path = testing::TempDir() + "own-window.png";
  const ImageFormat png(ImageFormat::kinds()[3]);
  const pid_t child = fork();
  if (child == 0) {
    // Ends a child that hangs; it then dies by the signal, and WIFEXITED below is false.
    alarm(20);
    // The exit status carries the verdict to the parent: 1 if the save went through, 2 if it was
    // refused with another message, and 0 for the expected refusal.
    int status = 1;
    try {
      canvas.save_canvas(path, png);
    } catch (const ErrResourceShortage& error) {
      status = std::string_view(error.what()).find("process that forked this one") ==
                       std::string_view::npos
                   ? 2
                   : 0;
    }
    // Leaves without the exit handlers and destructors, which would otherwise work on what the
    // child shares with its parent.
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::filesystem::remove(path);
  canvas.save_canvas(path, png);  // on the parent's connection, which the child left as it was
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(DrawingRoom, ReadsLPNumThreadsAsMesaDoes) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // One processor counts as no threads at all, which is what the rows without a usable number
  // expect.
  const int cpus = CPU_COUNT(&set) > 1 ? CPU_COUNT(&set) : 0;
  // The threads of each kind that Mesa's llvmpipe started for a screen, counted in
  // /proc/self/task, with LP_NUM_THREADS set so.
  const struct {
    const char* value;
    int threads;
  } table[] = {{nullptr, cpus}, {"0", 0},    {"4", 4},     {"-1", 32},        {"abc", cpus},
               {"", cpus},      {" ", cpus}, {"0x10", 16}, {"010", 8},        {" 7", 7},
               {"12abc", 12},   {"64", 32},  {"1000", 32}, {"4294967297", 1}, {"-4294967295", 1}};
  // The table reads numbers as C does, with 0x10 as 16, 010 as 8 and a tail as in 12abc ignored.
  // Results stop at 32, and values wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, while -1
  // wraps to a huge number and gives 32.
  for (const auto& [value, threads] : table) {
    EXPECT_EQ(rendererThreads(value), threads) << (value ? value : "unset");
  }
}

}  // namespace
}  // namespace zem
