// Voxel images as grids of cells that a mapper draws as solid boxes.
#pragma once

#include <vtkRectilinearGridAlgorithm.h>

namespace zem {

/// Image data, one point per voxel, become a rectilinear grid with one cell per voxel. Voxel
/// (i, j, k) spans [i, i + 1] times the spacing on each axis, wherever the image's origin is, and
/// its cell carries the very arrays that the image stores at the point.
class zemImageToGrid : public vtkRectilinearGridAlgorithm {
public:
  vtkTypeMacro(zemImageToGrid, vtkRectilinearGridAlgorithm);
  static zemImageToGrid* New();
  void PrintSelf(std::ostream& os, vtkIndent indent) override;

protected:
  zemImageToGrid() = default;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector** inputs,
                         vtkInformationVector* outputs) override;
  int RequestUpdateExtent(vtkInformation*, vtkInformationVector** inputs,
                          vtkInformationVector* outputs) override;
  int RequestData(vtkInformation*, vtkInformationVector** inputs,
                  vtkInformationVector* outputs) override;
};

/// The id of voxel (i, j, k)'s cell in a grid of these point dimensions.
inline vtkIdType voxelCellId(const int* pointDims, int i, int j, int k) {
  const vtkIdType cx = pointDims[0] > 1 ? pointDims[0] - 1 : 1;
  const vtkIdType cy = pointDims[1] > 1 ? pointDims[1] - 1 : 1;
  return i + cx * (j + cy * k);
}

}  // namespace zem
