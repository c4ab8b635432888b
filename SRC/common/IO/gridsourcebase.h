// The base of the VTK sources that turn a skeleton or a mesh into a grid for display.
#pragma once

#include <vtkSmartPointer.h>
#include <vtkUnstructuredGridAlgorithm.h>

#include "common/runtime/reachedholds.h"

class vtkDataArray;
class vtkDoubleArray;

namespace zem {

/// Call Modified() when what it draws has changed. A failure, even a thrown one, is reported
/// through VTK's error output, and fails the pipeline's update.
///
/// A call from Python that changes what the source is set to holds ownHold() whole, and so does a
/// draw, which fills the source's output and reads its scalars, with the holds of what the source
/// reads (drawingHolds()), so that neither meets another half done, and what a draw reads outlives
/// it. Two canvases that draw one source draw it one at a time.
class GridSource : public vtkUnstructuredGridAlgorithm {
public:
  vtkAbstractTypeMacro(GridSource, vtkUnstructuredGridAlgorithm);

  /// The hold of the source's own settings.
  HoldRef ownHold() const { return ownHold_; }
  /// Adds ownHold(), whole, and the holds of what a draw reads or changes through the source. Safe
  /// to call beside a setter on another thread.
  virtual void drawingHolds(ReachedHolds& holds) const { holds.push_back({ownHold_, true}); }

  /// The scalars of the grid's points or cells, or null for none. An array that is too short for
  /// the grid is a failure.
  void SetPointData(vtkDoubleArray* array);
  void SetCellData(vtkDataArray* array);

protected:
  GridSource() { SetNumberOfInputPorts(0); }

  /// Gives `grid` its points and cells; false if it cannot. The grid comes empty and ready for
  /// cells, and is given its scalars afterwards. Do not Initialize() it without an Allocate():
  /// inserting a cell would crash.
  virtual bool GetGrid(vtkUnstructuredGrid& grid) = 0;

private:
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  void replace(vtkSmartPointer<vtkDataArray>& held, vtkDataArray* array);

  vtkSmartPointer<vtkDataArray> pointData_, cellData_;
  const HoldRef ownHold_ = std::make_shared<Hold>();
};

}  // namespace zem
