/*
 * Checks when a grid source runs and how it reports failure. A test source builds one vertex,
 * counts its runs and gathers error texts, while a replaceable function decides how each run ends.
 */
#include <functional>

#include <gtest/gtest.h>
#include <vtkCallbackCommand.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/gridsourcebase.h"
#include "common/IO/vtkutils.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

/// One vertex. It collects the errors that it reports.
class VertexSource : public GridSource {
public:
  static VertexSource* New() { VTK_STANDARD_NEW_BODY(VertexSource); }

  // Called after the grid has been filled, so a failure set here comes with a grid that is already
  // complete.
  std::function<bool()> outcome = [] { return true; };
  int runs = 0;
  std::string errors;

private:
  VertexSource() {
    // VTK objects send errors to their own observers, so the source and its executive are both
    // watched. An observed error also stays out of VTK's output window.
    AddObserver(vtkCommand::ErrorEvent, this, &VertexSource::collect);
    GetExecutive()->AddObserver(vtkCommand::ErrorEvent, this, &VertexSource::collect);
  }
  // For an ErrorEvent VTK passes the message as a C string.
  void collect(vtkObject*, unsigned long, void* text) { errors += static_cast<char*>(text); }

  bool GetGrid(vtkUnstructuredGrid& grid) override {
    ++runs;
    vtkNew<vtkPoints> points;
    const vtkIdType id = points->InsertNextPoint(1, 2, 3);
    grid.SetPoints(points);
    grid.InsertNextCell(VTK_VERTEX, 1, &id);
    return outcome();
  }
};

TEST(GridSource, RunsAgainOnlyForAnotherArray) {
  vtkNew<VertexSource> source;
  const auto values = fillDataArray(std::array{7.0});
  for (int i = 0; i < 2; ++i) {
    source->SetCellData(values);
    source->Update();
  }
  EXPECT_EQ(source->GetOutput()->GetCellData()->GetScalars(), values.Get());
  source->SetCellData(nullptr);
  source->Update();
  EXPECT_EQ(source->GetOutput()->GetCellData()->GetScalars(), nullptr);
  EXPECT_EQ(source->GetOutput()->GetNumberOfCells(), 1);
  // Setting the same array twice costs one run, and taking it away costs the second.
  EXPECT_EQ(source->runs, 2);
  EXPECT_EQ(source->errors, "");
}

TEST(GridSource, FailuresAreReportedAndNotThrown) {
  const std::pair<std::function<void(VertexSource&)>, const char*> cases[] = {
      {[](VertexSource& s) { s.outcome = [] { return false; }; }, "Error in GetGrid!"},
      {[](VertexSource& s) { s.outcome = []() -> bool { throw ErrUserError("Alas"); }; }, "Alas"},
      {[](VertexSource& s) { s.SetPointData(fillDataArray({})); }, "needs 1 values, not 0"},
  };
  for (const auto& [spoil, message] : cases) {
    vtkNew<VertexSource> source;
    spoil(*source);
    // The executive's Update() returns whether the run succeeded, which the source's own Update()
    // does not.
    EXPECT_FALSE(source->GetExecutive()->Update());
    EXPECT_NE(source->errors.find(message), std::string::npos) << source->errors;
  }
}

}  // namespace
}  // namespace zem
