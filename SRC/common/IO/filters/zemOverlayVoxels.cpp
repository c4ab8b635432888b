/*
 * Passes a voxel grid on with some of its cells tinted. The coordinates are shared with the input,
 * and so are the cell data when there is nothing to tint; otherwise the cell data are copied
 * first, and the blend writes into the copy. The set's voxels are turned into cell ids, without
 * those outside the grid, and one instance of the blend, chosen by the scalars' type, goes over
 * these ids.
 */
#include "common/IO/filters/zemOverlayVoxels.h"

#include <limits>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkObjectFactory.h>
#include <vtkRectilinearGrid.h>

#include "common/IO/filters/zemImageToGrid.h"
#include "common/voxels/pixelset.h"

namespace zem {
namespace {

/// What a colour component of 1 is in scalars of this type. 64-bit integers take their largest
/// value too, although it does not survive a double exactly.
template <class T>
constexpr double fullScale() {
  if constexpr (std::is_floating_point_v<T>) {
    return 1;
  } else {
    return static_cast<double>(std::numeric_limits<T>::max());
  }
}

template <class T>
void blend(T* scalars, int nComponents, const std::vector<vtkIdType>& cells, const double* color,
           double opacity) {
  T tint[3];
  // The tint is brought to the scalars' type once, and a fraction is cut off: 0.5 in unsigned char
  // is 127.5, stored as 127.
  for (int c = 0; c < 3; ++c) tint[c] = static_cast<T>(color[c] * fullScale<T>());
  for (const vtkIdType cell : cells) {
    T* const value = scalars + nComponents * cell;
    // Scalars with one component take only the red of the tint, those with two its red and green.
    for (int c = 0; c < std::min(nComponents, 3); ++c) {
      // Mixed as doubles and then cut: 100 under a tint of 255 at opacity 0.25 is 75 + 63.75,
      // stored as 138.
      value[c] = static_cast<T>(value[c] * (1 - opacity) + tint[c] * opacity);
    }
  }
}

}  // namespace

vtkStandardNewMacro(zemOverlayVoxels);

void zemOverlayVoxels::PrintSelf(std::ostream& os, vtkIndent indent) {
  Superclass::PrintSelf(os, indent);
  os << indent << "Color:";
  for (const double c : color_) os << " " << c;
  os << "\n" << indent << "Opacity: " << opacity_ << "\n";
  os << indent << "PixelSet: " << static_cast<const void*>(set_.get());
  if (PixelSet* const set = set_.get()) os << " (" << set->len() << " voxels)";
  os << "\n";
}

void zemOverlayVoxels::SetColor(double r, double g, double b) {
  // An unchanged colour leaves the modification time alone, so that the pipeline does not run
  // again for it.
  if (r == color_[0] && g == color_[1] && b == color_[2]) return;
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  Modified();
}

void zemOverlayVoxels::GetColor(double& r, double& g, double& b) const {
  r = color_[0];
  g = color_[1];
  b = color_[2];
}

void zemOverlayVoxels::SetOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  Modified();
}

void zemOverlayVoxels::SetPixelSet(PixelSet* set) {
  set_ = set;
  Modified();
}

int zemOverlayVoxels::RequestData(vtkInformation*, vtkInformationVector** inputs,
                                  vtkInformationVector* outputs) {
  vtkRectilinearGrid& input = *vtkRectilinearGrid::GetData(inputs[0]);
  vtkRectilinearGrid& output = *vtkRectilinearGrid::GetData(outputs);
  output.SetExtent(input.GetExtent());
  output.SetXCoordinates(input.GetXCoordinates());
  output.SetYCoordinates(input.GetYCoordinates());
  output.SetZCoordinates(input.GetZCoordinates());

  PixelSet* const set = set_.get();
  vtkDataArray* const scalars = input.GetCellData()->GetScalars();
  // A grid without cell scalars has nothing to blend into, and is passed on as well.
  if (!set || set->empty() || !scalars) {
    output.GetCellData()->ShallowCopy(input.GetCellData());
    return 1;
  }
  // The input's arrays may be the image's own, as zemImageToGrid shares them: a blend in place
  // would tint the image, and tint it again at each run.
  output.GetCellData()->DeepCopy(input.GetCellData());
  vtkDataArray& tinted = *output.GetCellData()->GetScalars();

  int extent[6], dims[3];
  input.GetExtent(extent);
  input.GetDimensions(dims);
  std::vector<vtkIdType> cells;
  cells.reserve(set->len());
  for (const ICoord3D& v : set->members()) {
    const auto inside = [&](int axis) {
      // The extent counts points, so its upper end is no voxel. With 10 cells a row, i = 10 would
      // get id 10, which is the first cell of the next row.
      return extent[2 * axis] <= v[axis] && v[axis] < extent[2 * axis + 1];
    };
    if (inside(0) && inside(1) && inside(2)) cells.push_back(voxelCellId(dims, v[0], v[1], v[2]));
  }
  // The macro makes a case for each numeric type of VTK, with VTK_TT as its C++ type. For other
  // types the output stays an untinted copy, with a warning, and the request still succeeds.
  switch (tinted.GetDataType()) {
    vtkTemplateMacro(blend(static_cast<VTK_TT*>(tinted.GetVoidPointer(0)),
                           tinted.GetNumberOfComponents(), cells, color_, opacity_));
    default: vtkGenericWarningMacro("zemOverlayVoxels::RequestData: unknown input type");
  }
  return 1;
}

}  // namespace zem
