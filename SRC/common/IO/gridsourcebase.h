// The base of the VTK sources that turn a skeleton or a mesh into a grid for display.
#pragma once

#include <vtkSmartPointer.h>
#include <vtkUnstructuredGridAlgorithm.h>

class vtkDataArray;
class vtkDoubleArray;

namespace zem {

/// Call Modified() when what it draws has changed. A failure, even a thrown one, is reported
/// through VTK's error output, and fails the pipeline's update.
class GridSource : public vtkUnstructuredGridAlgorithm {
public:
  vtkAbstractTypeMacro(GridSource, vtkUnstructuredGridAlgorithm);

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
};

}  // namespace zem
