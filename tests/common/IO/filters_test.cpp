/*
 * Tests the filters that image layers chain together: one makes a grid with a cell for each voxel,
 * one keeps the cells that a voxel filter includes, and one tints the voxels of a set. The images
 * number their voxels in the first colour component, so the expected lists are voxel ids, with x
 * running fastest. Besides the output, the tests watch modification times and shared arrays, since
 * a filter that runs or copies without need would still give the right picture.
 */
#include <gtest/gtest.h>
#include <vtkCallbackCommand.h>
#include <vtkNew.h>
#include <vtkRectilinearGrid.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/filters/zemExcludeVoxels.h"
#include "common/IO/filters/zemImageToGrid.h"
#include "common/IO/filters/zemOverlayVoxels.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelset.h"
#include "voxeltesting.h"

namespace zem {
namespace {

vtkSmartPointer<vtkRectilinearGrid> gridOf(vtkImageData* image) {
  vtkNew<zemImageToGrid> gridder;
  gridder->SetInputData(image);
  gridder->Update();
  // The smart pointer takes a reference of its own, so the grid outlives the filter that made it.
  return gridder->GetOutput();
}

/// Counts the errors that an object reports, which VTK would otherwise print.
class ErrorCount {
public:
  // The observer stays on the object and holds the address of count, so this counter has to
  // outlive the last error that the object reports.
  explicit ErrorCount(vtkObject& object) {
    callback_->SetClientData(&count);
    callback_->SetCallback(
        [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    object.AddObserver(vtkCommand::ErrorEvent, callback_);
  }
  int count = 0;

private:
  vtkNew<vtkCallbackCommand> callback_;
};

TEST(ImageToGrid, MakesACellOfEachVoxelFromTheOriginAndSharesTheColours) {
  const vtkSmartPointer<vtkImageData> image = indexedImage({1, 1, 1});
  // The origin is set to show that it is ignored: the bounds below start at 0 and follow just the
  // spacing.
  image->SetOrigin(5, 5, 5);
  image->SetSpacing(2, 3, 4);
  const vtkSmartPointer<vtkRectilinearGrid> one = gridOf(image);
  EXPECT_EQ(one->GetNumberOfPoints(), 8);
  EXPECT_EQ(one->GetNumberOfCells(), 1);
  double bounds[6];
  one->GetBounds(bounds);
  EXPECT_EQ(std::vector(bounds, bounds + 6), (std::vector<double>{0, 2, 0, 3, 0, 4}));
  // The same array, not an equal one: the image's point colours become the grid's cell colours
  // without a copy.
  EXPECT_EQ(one->GetCellData()->GetScalars(), image->GetPointData()->GetScalars());

  const vtkSmartPointer<vtkRectilinearGrid> column = gridOf(indexedImage({1, 3, 2}));
  EXPECT_EQ(column->GetNumberOfCells(), 6);
  double last[6];
  // Cell 5 of 1 by 3 by 2 voxels is 0 + 1 * (2 + 3 * 1), thus y = 2 and z = 1, which gives the
  // bounds 2 to 3 and 1 to 2.
  column->GetCellBounds(5, last);
  EXPECT_EQ(std::vector(last, last + 6), (std::vector<double>{0, 1, 2, 3, 1, 2}))
      << "a single voxel along x counts as one in the cell ids";
}

TEST(ExcludeVoxels, KeepsWhatTheFilterIncludesInIdOrder) {
  const vtkSmartPointer<vtkRectilinearGrid> grid = gridOf(indexedImage({3, 2, 2}));
  vtkNew<zemExcludeVoxels> excluder;
  excluder->SetInputData(grid);
  const auto kept = [&] {
    excluder->Update();
    return firstComponents(*excluder->GetOutput());
  };
  EXPECT_EQ(kept(), std::vector<int>{}) << "without a filter";

  AllVoxels all;
  excluder->SetFilter(&all);
  EXPECT_EQ(kept(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  auto even = std::make_unique<EvenVoxels>();
  excluder->SetFilter(even.get());
  // In a grid of 3 by 2 by 2, id 4 is (1, 1, 0), with the even sum 2, and id 6 is (0, 0, 1), with
  // the odd sum 1. The parity flips between rows and layers, so the ids are not simply the even
  // ones.
  EXPECT_EQ(kept(), (std::vector<int>{0, 2, 4, 7, 9, 11}));

  const vtkMTimeType modified = excluder->GetMTime();
  excluder->SetFilter(even.get());
  // Setting the same filter again must not count as a change, or the next Update() would run for
  // nothing.
  EXPECT_EQ(excluder->GetMTime(), modified);

  even.reset();
  // Forces another run, which has to notice that the filter is gone instead of using the old
  // pointer.
  excluder->Modified();
  EXPECT_EQ(kept(), std::vector<int>{}) << "a freed filter is none";
}

TEST(ExcludeVoxels, OutputsNothingAfterAFailedPrecompute) {
  vtkNew<zemExcludeVoxels> excluder;
  excluder->SetInputData(gridOf(indexedImage({2, 2, 2})));
  EvenVoxels even;
  excluder->SetFilter(&even);
  excluder->Update();
  EXPECT_EQ(excluder->GetOutput()->GetNumberOfCells(), 4);

  const ErrorCount errors(*excluder);
  // Makes the filter's preparation fail. The four cells of the earlier run must not stay in the
  // output, or stale voxels would be shown.
  even.ready = false;
  excluder->Modified();
  excluder->Update();
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(excluder->GetOutput()->GetNumberOfCells(), 0);
}

TEST(ExcludeVoxels, RunsOnlyWhenSomethingChanged) {
  vtkNew<zemExcludeVoxels> excluder;
  excluder->SetInputData(gridOf(indexedImage({2, 2, 2})));
  EvenVoxels even;
  excluder->SetFilter(&even);
  excluder->Update();
  // The output's modification time serves as the sign of a run: it stays the same if the second
  // Update() does nothing.
  const vtkMTimeType ran = excluder->GetOutput()->GetMTime();
  excluder->Update();
  EXPECT_EQ(excluder->GetOutput()->GetMTime(), ran);
}

class Overlay : public testing::Test {
protected:
  Overlay() {
    overlay->SetInputData(gridOf(indexedImage({3, 2, 1})));
    overlay->SetPixelSet(&set);
    overlay->SetColor(1, 0, 0);
    overlay->SetOpacity(0.5);
  }

  // Updates first, so a test can change the overlay and read the result in one step.
  double tinted(int voxel, int component) {
    overlay->Update();
    return overlay->GetOutput()->GetCellData()->GetScalars()->GetComponent(voxel, component);
  }

  // The order of these members matters: the set refers to the microstructure, and the overlay,
  // declared last, is destroyed before the set that it was given.
  CMicrostructure microstructure{"sample", {3, 2, 1}, {3, 2, 1}};
  PixelSet set{{3, 2, 1}, microstructure};
  vtkNew<zemOverlayVoxels> overlay;
};

TEST_F(Overlay, BlendsTheColourIntoTheSetsVoxelsOnly) {
  set.add({2, 1, 0});            // voxel 5, whose colour is (5, 100, 100)
  EXPECT_EQ(tinted(5, 0), 130);  // 5 / 2 + 255 / 2, truncated
  EXPECT_EQ(tinted(5, 1), 50);
  EXPECT_EQ(tinted(5, 2), 50);
  EXPECT_EQ(tinted(4, 0), 4);
  EXPECT_EQ(tinted(4, 1), 100);
  // The tint must go into a copy, since the input's colours belong to the image as well.
  vtkDataSet& input = *vtkDataSet::SafeDownCast(overlay->GetInputDataObject(0, 0));
  EXPECT_EQ(input.GetCellData()->GetScalars()->GetComponent(5, 1), 100) << "left alone";

  overlay->SetOpacity(1);
  EXPECT_EQ(tinted(5, 0), 255);
  overlay->SetOpacity(0);
  EXPECT_EQ(tinted(5, 1), 100);
}

TEST_F(Overlay, SkipsVoxelsOutsideTheGridAndSharesTheArraysWithoutASet) {
  overlay->SetPixelSet(nullptr);
  overlay->Update();
  vtkDataSet& input = *vtkDataSet::SafeDownCast(overlay->GetInputDataObject(0, 0));
  // With no set there is nothing to tint, so the output can hold the input's very array.
  EXPECT_EQ(overlay->GetOutput()->GetCellData()->GetScalars(), input.GetCellData()->GetScalars());

  CMicrostructure larger("larger", {9, 9, 9}, {9, 9, 9});
  PixelSet outside({9, 9, 9}, larger);
  // The voxel (3, 0, 0) is one past the end of a row of 3. Turned into an id without a check it
  // would be 3, which is voxel (0, 1, 0), and the loop below would find that one tinted.
  outside.add({{8, 8, 8}, {3, 0, 0}, {0, 0, 0}});
  overlay->SetPixelSet(&outside);
  EXPECT_EQ(tinted(0, 1), 50);
  for (int voxel = 1; voxel < 6; ++voxel) EXPECT_EQ(tinted(voxel, 1), 100);
}

TEST_F(Overlay, TintsGreyWithTheRedAndIsModifiedOnlyByChanges) {
  // One component instead of three: voxel 1 has the grey 1, and 1 / 2 + 255 / 2 gives 128.
  overlay->SetInputData(gridOf(indexedImage({3, 2, 1}, 1)));
  set.add({1, 0, 0});
  EXPECT_EQ(tinted(1, 0), 128);

  const vtkMTimeType before = overlay->GetMTime();
  overlay->SetColor(1, 0, 0);
  overlay->SetOpacity(0.5);
  // Equal values leave the time alone, so a caller may set the colour and the opacity again
  // without causing a run.
  EXPECT_EQ(overlay->GetMTime(), before);
  overlay->SetPixelSet(&set);
  EXPECT_GT(overlay->GetMTime(), before) << "the same set, whose voxels may have changed";
}

}  // namespace
}  // namespace zem
