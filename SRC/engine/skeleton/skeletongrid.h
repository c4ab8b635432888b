// VTK's view of a skeleton.
#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkCellLocator;
class vtkMergePoints;
class vtkPoints;
class vtkUnstructuredGrid;

namespace zem {

class CSkeletonBase;

/// The nodes keep the points up to date. The cells and locators are built when they are asked for,
/// so that a modifier does not pay for them.
class SkeletonGrid {
public:
  explicit SkeletonGrid(const CSkeletonBase& skeleton);
  ~SkeletonGrid();

  vtkPoints& points() const;
  vtkUnstructuredGrid& cells();
  // Each is good until the skeleton changes.
  vtkCellLocator& get_element_locator();
  vtkMergePoints& get_point_locator();

  void elementsChanged() { cellsAreStale_ = true; }
  void dropLocators();

private:
  void dropStaleLocators();

  const CSkeletonBase& skeleton_;
  vtkSmartPointer<vtkPoints> points_;
  vtkSmartPointer<vtkUnstructuredGrid> grid_;
  bool cellsAreStale_ = true;
  vtkSmartPointer<vtkCellLocator> elementLocator_;
  vtkSmartPointer<vtkMergePoints> pointLocator_;
  vtkMTimeType locatedTime_ = 0;  // of the grid that the locators describe
};

}  // namespace zem
