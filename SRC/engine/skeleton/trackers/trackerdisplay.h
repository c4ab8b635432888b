// Showing a selection or a set of pinned nodes on a canvas.
#pragma once

#include "engine/skeleton/trackers/selectiontracker.h"

namespace zem {

class SimpleCellLayer;

/// Gives the layer one cell for each of the tracker's objects, over the skeleton's own points.
void rebuildLayerCells(const CSkeletonBase& skeleton, SimpleCellLayer& layer,
                       const CAbstractTracker& tracker);

}  // namespace zem
