// What all the images that the canvas can show have in common.
#pragma once

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include "common/runtime/hold.h"
#include "common/runtime/weakref.h"
#include "common/values/coord.h"

namespace zem {

/// VTK image data with one point for each voxel, whose spacing is the voxels' physical size.
///
/// Its data and size have a hold of their own (ownHold()), which a call from Python on it takes,
/// whole where the call changes them, and which a draw of it and a call of its layer take shared.
class ImageBase : public WeakTarget {
public:
  virtual ~ImageBase() = default;
  ImageBase(const ImageBase&) = delete;

  HoldRef ownHold() const { return ownHold_; }

  vtkSmartPointer<vtkImageData> getVTKImageData() const { return image_; }
  /// The physical size.
  const Coord3D& size() const { return size_; }
  const ICoord3D& sizeInPixels() const { return sizeInPixels_; }

  /// Changes the spacing of the data in place. A side of zero is an ErrProgrammingError, and
  /// changes nothing.
  void setSize(const Coord3D& size);
  /// Does nothing: an image is always up to date.
  void update() {}

protected:
  /// See setImage.
  ImageBase(const vtkSmartPointer<vtkImageData>& image, const Coord3D& size);

  /// Takes new data, which give the voxel counts, and spaces them to that physical size. No other
  /// image may have the same data object. On an error nothing changes.
  void setImage(const vtkSmartPointer<vtkImageData>& image, const Coord3D& size);

private:
  const HoldRef ownHold_ = std::make_shared<Hold>();
  vtkSmartPointer<vtkImageData> image_;
  Coord3D size_;
  ICoord3D sizeInPixels_;
};

}  // namespace zem
