/*
 * Keeps VTK image data and its physical size in step, with every change going through setImage().
 */
#include "common/voxels/imagebase.h"

#include <algorithm>

namespace zem {

ImageBase::ImageBase(const vtkSmartPointer<vtkImageData>& image, const Coord3D& size) {
  setImage(image, size);
}

void ImageBase::setSize(const Coord3D& size) { setImage(image_, size); }

void ImageBase::setImage(const vtkSmartPointer<vtkImageData>& image, const Coord3D& size) {
  ICoord3D counts;
  image->GetDimensions(counts.data());
  // A side of 10 over 5 voxels gives a spacing of 2.
  const Coord3D spacing = componentQuotient(size, Coord3D(counts));
  if (std::ranges::count(spacing, 0.0) > 0) {
    throw ErrProgrammingError("Zero image spacing not allowed");
  }
  // Comes after the check, because it alters the caller's object.
  image->SetSpacing(spacing.data());
  image_ = image;
  size_ = size;
  sizeInPixels_ = counts;
}

}  // namespace zem
