/*
 * Gives VTK a view of the skeleton in which points are kept and the rest is rebuilt on demand.
 * Both locators first go through cells(), so stale tetrahedra are refilled before a locator is
 * reused or made.
 */
#include "engine/skeleton/skeletongrid.h"

#include <vtkCellLocator.h>
#include <vtkMergePoints.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

// Double precision is asked for because vtkPoints stores floats by default.
SkeletonGrid::SkeletonGrid(const CSkeletonBase& skeleton)
    : skeleton_(skeleton),
      points_(vtkSmartPointer<vtkPoints>::Take(vtkPoints::New(VTK_DOUBLE))),
      grid_(vtkSmartPointer<vtkUnstructuredGrid>::New()) {}

SkeletonGrid::~SkeletonGrid() = default;

vtkPoints& SkeletonGrid::points() const { return *points_; }

vtkUnstructuredGrid& SkeletonGrid::cells() {
  if (cellsAreStale_) {
    grid_->Initialize();
    grid_->SetPoints(points_);
    const vtkIdType count = skeleton_.nelements();
    // Four point ids per tetrahedron: 10 elements reserve 10 cells and 40 ids.
    grid_->AllocateExact(count, 4 * count);
    for (const CSkeletonElement* element : skeleton_.elements()) {
      vtkIdType ids[4];
      std::ranges::copy(element->getNodeIndices(), ids);
      grid_->InsertNextCell(VTK_TETRA, 4, ids);
    }
    grid_->Modified();
    cellsAreStale_ = false;
  }
  return *grid_;
}

vtkCellLocator& SkeletonGrid::get_element_locator() {
  dropStaleLocators();
  if (!elementLocator_) {
    elementLocator_ = vtkSmartPointer<vtkCellLocator>::New();
    elementLocator_->SetDataSet(grid_);
    elementLocator_->BuildLocator();
  }
  return *elementLocator_;
}

vtkMergePoints& SkeletonGrid::get_point_locator() {
  dropStaleLocators();
  if (!pointLocator_) {
    pointLocator_ = vtkSmartPointer<vtkMergePoints>::New();
    pointLocator_->SetDataSet(grid_);
  }
  return *pointLocator_;
}

void SkeletonGrid::dropLocators() {
  pointLocator_ = nullptr;
  elementLocator_ = nullptr;
}

void SkeletonGrid::dropStaleLocators() {
  const vtkMTimeType changed = cells().GetMTime();  // which covers the points
  // The new time is stored even when nothing is dropped, so a second request without a change
  // finds equal times and keeps the locators.
  if (std::exchange(locatedTime_, changed) != changed) dropLocators();
}

}  // namespace zem
