// Voxel images and filters for the tests of the voxel filters and layers.
#pragma once

#include <vtkCellData.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include "common/voxels/imagebase.h"
#include "common/voxels/voxelfilter.h"

namespace zem {

/// Image data of unsigned chars, `components` to a voxel, each voxel's first component its index.
inline vtkSmartPointer<vtkImageData> indexedImage(const ICoord3D& counts, int components = 3) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(counts.data());
  image->AllocateScalars(VTK_UNSIGNED_CHAR, components);
  vtkDataArray& scalars = *image->GetPointData()->GetScalars();
  for (vtkIdType v = 0; v < scalars.GetNumberOfTuples(); ++v) {
    for (int c = 0; c < components; ++c) scalars.SetComponent(v, c, c == 0 ? v : 100);
  }
  return image;
}

/// An image whose data the test can replace, as an image operation does.
class TestImage : public ImageBase {
public:
  TestImage(const ICoord3D& counts, const Coord3D& size, int components = 3)
      : ImageBase(indexedImage(counts, components), size) {}
  void replace(const vtkSmartPointer<vtkImageData>& data, const Coord3D& size) {
    setImage(data, size);
  }
};

/// The voxels whose indices add up to an even number, if the filter is ready.
class EvenVoxels : public VoxelFilter {
public:
  std::string_view classname() const override { return "EvenVoxels"; }
  bool precompute() override { return ready; }
  bool includeVoxel(const ICoord3D& v) const override { return (v[0] + v[1] + v[2]) % 2 == 0; }

  bool ready = true;
};

/// The voxels' first components, in cell order.
inline std::vector<int> firstComponents(vtkDataSet& data) {
  std::vector<int> values;
  vtkDataArray* const scalars = data.GetCellData()->GetScalars();
  for (vtkIdType i = 0; scalars && i < scalars->GetNumberOfTuples(); ++i) {
    values.push_back(static_cast<int>(scalars->GetComponent(i, 0)));
  }
  return values;
}

}  // namespace zem
