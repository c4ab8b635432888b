/*
 * Allocates a VTK grid with three unsigned bytes a voxel and exposes its scalars as a span of
 * Pixel, to be filled in place.
 */
#include "image/rgbdata.h"

#include "common/runtime/hugepages.h"
#include "common/runtime/zemerror.h"
#include "common/voxels/voxelrange.h"

namespace zem {

vtkSmartPointer<vtkImageData> newRGBData(const ICoord3D& counts) {
  if (voxelCount(counts) == 0) throw ErrUserError("An image needs at least one voxel.");
  auto data = vtkSmartPointer<vtkImageData>::New();
  data->SetDimensions(counts.data());
  try {
    data->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  } catch (const std::bad_alloc&) {
    throw ErrResourceShortage(concat("No memory for an image of ", counts, " voxels"));
  }
  preferHugePages(data->GetScalarPointer(), pixelsOf(*data).size_bytes());
  return data;
}

std::span<Pixel> pixelsOf(vtkImageData& data) {
  // Padding in Pixel would shift every voxel after the first.
  static_assert(sizeof(Pixel) == 3);
  // A view that owns nothing, so `data` must outlive it; 4 x 2 x 1 points give 8 pixels, 24 bytes.
  return {static_cast<Pixel*>(data.GetScalarPointer()),
          static_cast<std::size_t>(data.GetNumberOfPoints())};
}

}  // namespace zem
