/*
 * Rebuilds a display layer from a tracker's members, one cell per object.
 */
#include "engine/skeleton/trackers/trackerdisplay.h"

#include <vtkIdList.h>
#include <vtkPoints.h>

#include "common/IO/layers/celllayers.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {

void rebuildLayerCells(const CSkeletonBase& skeleton, SimpleCellLayer& layer,
                       const CAbstractTracker& tracker) {
  // Fetched before the layer is touched: a deputy whose sheriff is freed throws here, leaving the
  // old grid.
  const TrackedSet& objects = tracker.get();
  layer.newGrid(*skeleton.getPoints(), objects.size());
  layer.setEmpty(objects.empty());
  for (const CSkeletonSelectable* object : objects) {
    layer.addCell(object->getCellType(), *object->getPointIds());
  }
}

}  // namespace zem
