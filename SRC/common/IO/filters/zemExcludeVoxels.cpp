/*
 * Turns a voxel filter's verdicts into the cell list from which vtkExtractCells makes the output.
 * At each data request the filter is readied, asked about the voxels of the grid one by one, and
 * told that the pass is over; the ids that it let through then go to the superclass. The filter is
 * held weakly, while what a draw through it holds is kept apart under a mutex, to be told from
 * another thread.
 */
#include "common/IO/filters/zemExcludeVoxels.h"

#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkRectilinearGrid.h>

#include "common/IO/filters/zemImageToGrid.h"
#include "common/IO/vtkutils.h"
#include "common/runtime/zemcerr.h"
#include "common/voxels/voxelfilter.h"

namespace zem {
namespace {

/// The cells of the grid's voxels that pass, k outermost and i innermost, so in increasing order.
/// The filter is ready.
void selectCells(VoxelFilter& filter, vtkRectilinearGrid& grid, vtkIdList& cells) {
  // The extent counts points, one more than the voxels on each axis, so the loops leave out its
  // upper ends: 0 to 4 means voxels 0 to 3.
  int extent[6], dims[3];
  grid.GetExtent(extent);
  grid.GetDimensions(dims);
  cells.Allocate(grid.GetNumberOfCells());
  try {
    for (int k = extent[4]; k < extent[5]; ++k) {
      for (int j = extent[2]; j < extent[3]; ++j) {
        for (int i = extent[0]; i < extent[1]; ++i) {
          if (filter.includeVoxel({i, j, k})) cells.InsertNextId(voxelCellId(dims, i, j, k));
        }
      }
    }
  } catch (...) {
    // The precompute that succeeded in RequestData is matched by one postcompute, also when a
    // voxel's test throws.
    filter.postcompute();
    throw;
  }
  filter.postcompute();
}

}  // namespace

vtkStandardNewMacro(zemExcludeVoxels);

void zemExcludeVoxels::PrintSelf(std::ostream& os, vtkIndent indent) {
  Superclass::PrintSelf(os, indent);
  os << indent << "Filter: " << static_cast<const void*>(filter_.get()) << "\n";
}

void zemExcludeVoxels::SetFilter(VoxelFilter* filter) {
  if (filter == filter_.get()) return;
  {
    // Asked for now, while the filter is there to answer. The mutex covers this pointer only:
    // filter_ is set outside it.
    const std::lock_guard key(holdsMutex_);
    filterHolds_ = filter ? filter->drawingHolds() : nullptr;
  }
  filter_ = filter;
  Modified();
}

void zemExcludeVoxels::drawingHolds(ReachedHolds& holds) const {
  const std::lock_guard key(holdsMutex_);
  if (filterHolds_) filterHolds_->add(holds);
}

int zemExcludeVoxels::FillInputPortInformation(int port, vtkInformation* info) {
  Superclass::FillInputPortInformation(port, info);
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkRectilinearGrid");
  return 1;
}

int zemExcludeVoxels::RequestData(vtkInformation* request, vtkInformationVector** inputs,
                                  vtkInformationVector* outputs) {
  vtkRectilinearGrid& grid = *vtkRectilinearGrid::GetData(inputs[0]);
  vtkNew<vtkIdList> cells;
  // A filter that is not ready, or fails halfway, passes nothing rather than some voxels.
  VoxelFilter* const filter = filter_.get();
  const auto select = [&] {
    // The comma runs the selection and then yields true. A precompute that fails yields false, and
    // no postcompute follows it.
    if (filter->precompute()) return selectCells(*filter, grid, *cells), true;
    zemcerr << "zemExcludeVoxels::RequestData: Filter=" << static_cast<const void*>(filter) << " "
            << filter->classname() << std::endl;
    vtkErrorMacro("Precompute failed for filter!");
    return false;
  };
  if (filter && !runInPipeline(*this, select)) cells->Reset();
  // Set even when empty, so that the list of an earlier request does not stay in force.
  SetCellList(cells);
  return Superclass::RequestData(request, inputs, outputs);
}

}  // namespace zem
