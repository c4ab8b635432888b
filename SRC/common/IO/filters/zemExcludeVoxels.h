// The voxels of a grid that a filter includes.
#pragma once

#include <memory>
#include <mutex>

#include <vtkExtractCells.h>

#include "common/runtime/reachedholds.h"
#include "common/runtime/weakref.h"

namespace zem {

class VoxelFilter;
class VoxelFilterHolds;

/// Keeps the cells of a voxel grid, as zemImageToGrid makes, whose voxels the filter includes, in
/// id order. Without a filter, or if the filter is not ready, it keeps none.
///
/// A change of the filter's criteria is not a change of this algorithm: whoever makes it marks the
/// algorithm, or one before it, modified.
class zemExcludeVoxels : public vtkExtractCells {
public:
  vtkTypeMacro(zemExcludeVoxels, vtkExtractCells);
  static zemExcludeVoxels* New();
  void PrintSelf(std::ostream& os, vtkIndent indent) override;

  /// Setting the filter that it has already is no change. It may be freed first.
  virtual void SetFilter(VoxelFilter* filter);
  virtual VoxelFilter* GetFilter() const { return filter_.get(); }
  /// Adds what a draw through the filter that it was given holds, though that was freed. Safe
  /// beside SetFilter on another thread.
  void drawingHolds(ReachedHolds& holds) const;

protected:
  zemExcludeVoxels() = default;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputs,
                  vtkInformationVector* outputs) override;

private:
  WeakRef<VoxelFilter> filter_;
  mutable std::mutex holdsMutex_;  // over filterHolds_
  std::shared_ptr<const VoxelFilterHolds> filterHolds_;
};

}  // namespace zem
