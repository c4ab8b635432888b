// Three-dimensional colour images, from which microstructures are made.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/timestamp.h"
#include "common/values/colordifference.h"
#include "common/voxels/boolarray.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/imagebase.h"
#include "image/rgbdata.h"

namespace zem {

/// A named image of one byte each for red, green and blue. It takes no locks.
///
/// A negative component of a physical size is derived: with three, the voxels are unit cubes; with
/// two, they are cubes whose side follows from the third. Just one is an ErrSetupError.
class ZEMImage3D : public ImageBase {
public:
  /// From one file for each z; see readStack.
  ZEMImage3D(std::string name, std::span<const std::string> files, const Coord3D& size);
  /// From what newRGBData made, which it takes for its own.
  ZEMImage3D(std::string name, const vtkSmartPointer<vtkImageData>& data, const Coord3D& size);

  /// A copy with pixels of its own, linked to the same microstructure.
  std::unique_ptr<ZEMImage3D> clone(std::string name) const;
  /// One file for each z; see writeStack.
  void save(const std::string& pattern, const std::string& format) const;

  const std::string& name() const { return name_; }
  void rename(std::string name) { name_ = std::move(name); }
  /// Advances at each operation, even one that makes no difference.
  TimeStamp& _getTimeStamp() { return timeStamp_; }
  void imageChanged() { ++timeStamp_; }

  /// The microstructure whose active area a burn respects. Null if none was set, or it was freed.
  CMicrostructure* getMicrostructure() const { return microstructure_.get(); }
  void setMicrostructure(CMicrostructure* microstructure) { microstructure_ = microstructure; }
  void removeMicrostructure() { setMicrostructure(nullptr); }
  /// Throws ErrUserError unless the microstructure has this image's voxel counts.
  void requireSameGrid(const CMicrostructure& microstructure) const;

  /// x fastest, then y, then z. Good until the next operation.
  std::span<const Pixel> pixels() const { return pixels_; }
  /// The same as single bytes.
  std::span<const unsigned char> getPixels() const;
  /// These two are not checked.
  const Pixel& pixel(const ICoord3D& v) const {
    return pixels_[(v[2] * sizeInPixels()[1] + v[1]) * sizeInPixels()[0] + v[0]];
  }
  CColor operator[](const ICoord3D& v) const { return colorOf(pixel(v)); }

  VoxelRange voxels() const { return VoxelRange(sizeInPixels()); }
  bool pixelInBounds(const ICoord3D& v) const { return voxels().contains(v); }
  /// The voxel that holds a physical point. The upper faces belong to the image; a point outside
  /// gives a voxel outside.
  ICoord3D pixelFromPoint(const Coord3D& p) const;

  /// Whether the images have the same counts, and no channel differs by more than the tolerance
  /// (on a scale of 1). The differences are told to zemcerr.
  bool compare(const ZEMImage3D& other, double tolerance) const;
  /// Marks the voxels whose colour is within the tolerance of the reference.
  BoolArray getColorPoints(const CColor& reference, const ColorDifference& tolerance) const;

  // The operations. Each replaces the image data. A new channel value is clamped to 0..255 and
  // truncated. An argument that makes no sense is an ErrUserError, and changes nothing.

  /// The luminance, 0.30 red + 0.59 green + 0.11 blue.
  void gray();
  /// White where the luminance is at least that fraction of white's, and black elsewhere.
  void threshold(double level);
  /// A Gaussian of `sigma` voxels, cut off at `radius` times that.
  void blur(double radius, double sigma);
  /// The median of each channel over a cube of 2 radius + 1 voxels.
  void medianFilter(int radius);
  /// Multiplies by the factor.
  void dim(double factor);
  /// Moves that fraction of the way to white.
  void fade(double fraction);
  /// 255 - v. The argument has no effect.
  void negate(double /*unused*/);
  /// Stretches each channel that is not constant to run from 0 to 255.
  void normalize();
  /// Scales all channels about the middle of the red channel's range.
  void contrast(double factor);
  /// Mirrors along each of the axes named by the letters x, y and z, in turn.
  void flip(std::string_view axes);
  /// The first three letters name the old axes that become x, y and z.
  void permuteAxes(std::string_view axes);

private:
  void replaceData(const vtkSmartPointer<vtkImageData>& data, const Coord3D& size);
  void replaceData(const vtkSmartPointer<vtkImageData>& data) { replaceData(data, size()); }

  std::string name_;
  std::span<const Pixel> pixels_;  // those of the image data
  TimeStamp timeStamp_;
  WeakRef<CMicrostructure> microstructure_;
};

/// An image made from bytes in memory, which it copies.
class ZEMImage3DFromData : public ZEMImage3D {
public:
  /// Red, green and blue for each voxel, x fastest. Too few bytes are an ErrUserError.
  ZEMImage3DFromData(std::string name, const Coord3D& size, const ICoord3D& counts,
                     std::span<const unsigned char> bytes);
};

/// A new ZEMImage3DFromData.
std::unique_ptr<ZEMImage3D> newImageFromData(std::string name, const Coord3D& size,
                                             const ICoord3D& counts,
                                             std::span<const unsigned char> bytes);

}  // namespace zem
