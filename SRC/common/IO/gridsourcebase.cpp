/*
 * An update has the derived class fill the output through GetGrid(), then attaches the stored
 * arrays, whose lengths can be checked only once the grid has its points and cells. A setter swaps
 * its array and marks the source modified, so that the next update runs again.
 */
#include "common/IO/gridsourcebase.h"

#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/vtkutils.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

void attachScalars(vtkDataArray* array, vtkDataSetAttributes& attributes, vtkIdType needed) {
  if (!array) return;
  // A longer array passes: for 8 points, 10 values are accepted and 7 throw.
  if (array->GetNumberOfTuples() < needed) {
    throw ErrProgrammingError(
        concat("The grid needs ", needed, " values, not ", array->GetNumberOfTuples()));
  }
  attributes.SetScalars(array);
}

}  // namespace

void GridSource::SetPointData(vtkDoubleArray* array) { replace(pointData_, array); }

void GridSource::SetCellData(vtkDataArray* array) { replace(cellData_, array); }

void GridSource::replace(vtkSmartPointer<vtkDataArray>& held, vtkDataArray* array) {
  // Setting the array already held causes no new update.
  if (held == array) return;
  held = array;
  Modified();
}

int GridSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) {
  vtkUnstructuredGrid& grid = *GetOutput();
  grid.Allocate();
  const bool done = runInPipeline(*this, [&] {
    if (!GetGrid(grid)) return false;
    attachScalars(pointData_, *grid.GetPointData(), grid.GetNumberOfPoints());
    attachScalars(cellData_, *grid.GetCellData(), grid.GetNumberOfCells());
    return true;
  });
  if (!done) vtkErrorMacro("Error in GetGrid!");
  return done;
}

}  // namespace zem
