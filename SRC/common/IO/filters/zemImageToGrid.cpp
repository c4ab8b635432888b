/*
 * Presents the points of an image as the cells of a rectilinear grid, sharing the voxel data
 * instead of copying them. A row of cells needs one more point than it has cells, and the
 * pipeline's passes keep to that: the whole extent grows by one on its way downstream, the
 * requested extent shrinks by one on its way upstream, and the data pass widens the image's extent
 * again to size the grid.
 */
#include "common/IO/filters/zemImageToGrid.h"

#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkRectilinearGrid.h>
#include <vtkStreamingDemandDrivenPipeline.h>

namespace zem {
namespace {

using Pipeline = vtkStreamingDemandDrivenPipeline;

/// The point extent of the grid is one more than the image's on every axis, upwards.
void widen(int* extent, int by) {
  // Only the upper ends move: 10 voxels, 0 to 9, become 11 points, 0 to 10, and -1 undoes it.
  for (int axis = 0; axis < 3; ++axis) extent[2 * axis + 1] += by;
}

/// The points 0, h, 2h ... along one axis of the grid.
vtkSmartPointer<vtkDoubleArray> coordinates(int lower, int upper, double spacing) {
  auto values = vtkSmartPointer<vtkDoubleArray>::New();
  // Both ends count: 0 to 3 at a spacing of 0.5 gives the four values 0, 0.5, 1 and 1.5.
  values->SetNumberOfValues(upper - lower + 1);
  for (vtkIdType i = 0; i < values->GetNumberOfValues(); ++i) values->SetValue(i, i * spacing);
  return values;
}

}  // namespace

vtkStandardNewMacro(zemImageToGrid);

void zemImageToGrid::PrintSelf(std::ostream& os, vtkIndent indent) {
  Superclass::PrintSelf(os, indent);
  os << indent << "zemImageToGrid\n";
}

// Replaces the superclass's requirement, which is a rectilinear grid as input.
int zemImageToGrid::FillInputPortInformation(int, vtkInformation* info) {
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
  return 1;
}

int zemImageToGrid::RequestInformation(vtkInformation* request, vtkInformationVector** inputs,
                                       vtkInformationVector* outputs) {
  Superclass::RequestInformation(request, inputs, outputs);
  int extent[6];
  inputs[0]->GetInformationObject(0)->Get(Pipeline::WHOLE_EXTENT(), extent);
  widen(extent, 1);
  outputs->GetInformationObject(0)->Set(Pipeline::WHOLE_EXTENT(), extent, 6);
  return 1;
}

int zemImageToGrid::RequestUpdateExtent(vtkInformation*, vtkInformationVector** inputs,
                                        vtkInformationVector* outputs) {
  int extent[6];
  outputs->GetInformationObject(0)->Get(Pipeline::UPDATE_EXTENT(), extent);
  // A request for grid points 0 to 10 needs voxels 0 to 9; passed on as it is, it would reach
  // beyond the image's whole extent.
  widen(extent, -1);
  inputs[0]->GetInformationObject(0)->Set(Pipeline::UPDATE_EXTENT(), extent, 6);
  return 1;
}

int zemImageToGrid::RequestData(vtkInformation*, vtkInformationVector** inputs,
                                vtkInformationVector* outputs) {
  vtkImageData& image = *vtkImageData::GetData(inputs[0]);
  vtkRectilinearGrid& grid = *vtkRectilinearGrid::GetData(outputs);
  // An empty image's extent runs from 0 to -1 on an axis, which widen would make 0 to 0.
  if (image.GetNumberOfPoints() == 0) {
    grid.Initialize();  // not one point, which would be a cell
    return 1;
  }
  int extent[6];
  image.GetExtent(extent);
  widen(extent, 1);
  grid.SetExtent(extent);
  const double* spacing = image.GetSpacing();
  grid.SetXCoordinates(coordinates(extent[0], extent[1], spacing[0]));
  grid.SetYCoordinates(coordinates(extent[2], extent[3], spacing[1]));
  grid.SetZCoordinates(coordinates(extent[4], extent[5], spacing[2]));
  // Point data can serve as cell data because there are as many cells as image points and both are
  // numbered with i fastest. The arrays stay shared with the image, so a later filter must copy
  // them before it writes.
  grid.GetCellData()->ShallowCopy(image.GetPointData());
  return 1;
}

}  // namespace zem
