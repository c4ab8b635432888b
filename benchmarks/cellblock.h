/*
 * Fills a cell layer in two passes, first the grid's points and then the cells, which name their
 * corners by point id.
 */
#pragma once

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>

#include "common/IO/layers/celllayers.h"
#include "common/voxels/voxelrange.h"

namespace zem {

/// A block of side^3 unit cubes, drawn filled, from the origin.
inline void drawBlock(SimpleCellLayer& layer, int side) {
  const int n = side + 1;
  vtkNew<vtkPoints> points;
  for (const ICoord3D p : VoxelRange(ICoord3D(n, n, n))) points->InsertNextPoint(p[0], p[1], p[2]);
  layer.newGrid(*points, side * side * side);
  vtkNew<vtkIdList> ids;
  for (const ICoord3D v : VoxelRange(ICoord3D(side, side, side))) {
    ids->Reset();
    for (const ICoord3D step : VoxelRange(ICoord3D(2, 2, 2))) {
      // Holds only if VoxelRange runs x fastest, so that ids follow insertion order: with side 2,
      // n is 3 and point (1, 1, 1) is 1 + 3 + 9 = 13.
      ids->InsertNextId(dot(v + step, ICoord3D(1, n, n * n)));
    }
    layer.addCell(VTK_VOXEL, *ids);
  }
}

}  // namespace zem
