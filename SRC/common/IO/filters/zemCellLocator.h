// The cell locator of the pickable layers.
#pragma once

#include <vtkCellLocator.h>

namespace zem {

/// VTK's octree of cells, over a region that is larger than the data by a hundredth of its diagonal
/// on every side, so that no hit on the data's surface falls outside by rounding.
class zemCellLocator : public vtkCellLocator {
public:
  vtkTypeMacro(zemCellLocator, vtkCellLocator);
  static zemCellLocator* New();

  void BuildLocatorInternal() override;

private:
  void layOutBuckets(vtkIdType nCells);
  void enterCell(vtkIdType id, const double* cellBounds);
};

}  // namespace zem
