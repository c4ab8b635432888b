/*
 * Builds colour images from stack files, bytes or ready image data, and gives their pixels, voxel
 * lookup and comparisons. The constructors and newImageFromData lead to the one constructor that
 * takes image data, where negative sides are turned into real ones. Readers go through `pixels_`,
 * a view into the image data that the base class is given, so the two must change together, as
 * they do in replaceData.
 */
#include "image/zemimage3d.h"

#include <cmath>
#include <cstring>

#include "common/runtime/parallel.h"
#include "common/runtime/zemcerr.h"
#include "image/stackfiles.h"

namespace zem {
namespace {

// Zero counts as a given side, not as a derived one.
bool isDerived(double side) { return side < 0; }

/// Two sides or three may be derived from the voxel counts, but one alone cannot be.
void checkDerivable(const Coord3D& given) {
  // With two sides given, each implies a voxel side of its own, and they may disagree: 20 over 40
  // voxels gives 0.5, but 30 over 10 gives 3.
  if (std::ranges::count_if(given, isDerived) == 1) {
    throw ErrSetupError("It is impossible to set just one image dimension automatically.");
  }
}

/// Checks the size first, so that a stack of many files is not read for nothing.
vtkSmartPointer<vtkImageData> readStackOfSize(std::span<const std::string> files,
                                              const Coord3D& size) {
  checkDerivable(size);
  return readStack(files);
}

// The one given side over its voxel count is the side of a cubic voxel. For (-1, 20, -1) and
// counts of 50, 40 and 10 it is 20 / 40 = 0.5, so the size is (25, 20, 5). With no side given it
// is 1, and the size equals the counts.
Coord3D derivedSize(const Coord3D& given, vtkImageData& data) {
  checkDerivable(given);
  const int* counts = data.GetDimensions();
  const auto known = std::ranges::find_if_not(given, isDerived);
  const double voxelSide = known == given.end() ? 1 : *known / counts[known - given.begin()];
  return Coord3D::generate(
      [&](int i) { return isDerived(given[i]) ? counts[i] * voxelSide : given[i]; });
}

vtkSmartPointer<vtkImageData> copiedRGBData(const ICoord3D& counts,
                                            std::span<const unsigned char> bytes) {
  const std::size_t needed = sizeof(Pixel) * voxelCount(counts);
  // Bytes past those needed are ignored.
  if (bytes.size() < needed) {
    throw ErrUserError(
        concat("An image of ", counts, " voxels needs ", needed, " bytes, not ", bytes.size()));
  }
  const auto data = newRGBData(counts);
  std::memcpy(pixelsOf(*data).data(), bytes.data(), needed);
  return data;
}

}  // namespace

ZEMImage3D::ZEMImage3D(std::string name, std::span<const std::string> files, const Coord3D& size)
    : ZEMImage3D(std::move(name), readStackOfSize(files, size), size) {}

// `pixels_` views `data` without owning it.
ZEMImage3D::ZEMImage3D(std::string name, const vtkSmartPointer<vtkImageData>& data,
                       const Coord3D& size)
    : ImageBase(data, derivedSize(size, *data)), name_(std::move(name)), pixels_(pixelsOf(*data)) {}

// The bytes are checked and copied before the size is checked, so if both are wrong, the error is
// about the bytes.
ZEMImage3DFromData::ZEMImage3DFromData(std::string name, const Coord3D& size,
                                       const ICoord3D& counts, std::span<const unsigned char> bytes)
    : ZEMImage3D(std::move(name), copiedRGBData(counts, bytes), size) {}

std::unique_ptr<ZEMImage3D> newImageFromData(std::string name, const Coord3D& size,
                                             const ICoord3D& counts,
                                             std::span<const unsigned char> bytes) {
  return std::make_unique<ZEMImage3DFromData>(std::move(name), size, counts, bytes);
}

std::unique_ptr<ZEMImage3D> ZEMImage3D::clone(std::string name) const {
  // Made of unit voxels, then given the size as it stands, which a later setSize may have left
  // with negative sides that a new image would derive.
  auto copy =
      newImageFromData(std::move(name), Coord3D(sizeInPixels()), sizeInPixels(), getPixels());
  copy->setSize(size());
  copy->microstructure_ = microstructure_;
  return copy;
}

void ZEMImage3D::save(const std::string& pattern, const std::string& format) const {
  writeStack(*getVTKImageData(), pattern, format);
}

// The size is passed on as it is, with no side derived. `pixels_` must be set anew here, or it
// would still view the former data.
void ZEMImage3D::replaceData(const vtkSmartPointer<vtkImageData>& data, const Coord3D& size) {
  setImage(data, size);
  pixels_ = pixelsOf(*data);
  imageChanged();
}

void ZEMImage3D::requireSameGrid(const CMicrostructure& microstructure) const {
  if (microstructure.sizeInPixels() == sizeInPixels()) return;
  throw ErrUserError(concat("The image ", name_, " has ", sizeInPixels(),
                            " voxels, but the microstructure ", microstructure.name(), " has ",
                            microstructure.sizeInPixels()));
}

std::span<const unsigned char> ZEMImage3D::getPixels() const {
  return {reinterpret_cast<const unsigned char*>(pixels_.data()), pixels_.size_bytes()};
}

// Along an axis of size 10 with 5 voxels, 9.9 gives 4.95 and so voxel 4, and 10, the upper face,
// gives 5, which is brought back to 4. Just below 0, -0.1 gives voxel -1, where a plain cast would
// give 0, inside the image.
ICoord3D ZEMImage3D::pixelFromPoint(const Coord3D& p) const {
  return ICoord3D::generate([&](int i) {
    constexpr double farthest = std::numeric_limits<int>::max();
    const int count = sizeInPixels()[i];
    // Converting a double that an int cannot hold is undefined, so the value is bounded first.
    // fmax also turns a NaN into the lower bound, which is outside the image.
    const double t = std::fmin(std::fmax(p[i] / size()[i] * count, -farthest), farthest);
    return t == count ? count - 1 : static_cast<int>(std::floor(t));
  });
}

bool ZEMImage3D::compare(const ZEMImage3D& other, double tolerance) const {
  const auto tell = [](const auto&... pieces) {
    zemcerr << concat("ZEMImage3D::compare: ", pieces...) << std::endl;
  };
  const ICoord3D& counts = sizeInPixels();
  // Equal counts are needed before the loop, which indexes both images with the same voxel,
  // unchecked.
  if (counts != other.sizeInPixels()) {
    tell("size mismatch: ", counts, " != ", other.sizeInPixels());
    return false;
  }
  constexpr int mostTold = 10;
  int differing = 0;
  for (const ICoord3D zyx : VoxelRange(ICoord3D(counts[2], counts[1], counts[0]))) {
    const ICoord3D v(zyx[2], zyx[1], zyx[0]);  // the first few are told in ICoord3D's order
    if ((*this)[v].compare(other[v], tolerance)) continue;
    // Counting goes on after the telling stops, for the totals: 12 differing voxels of 1000 give
    // ten lines, the dots, then 988 and 12.
    if (++differing <= mostTold) tell("color mismatch: ", v, ' ', (*this)[v], " != ", other[v]);
  }
  if (differing == 0) return true;
  if (differing > mostTold) tell("... ");
  tell(pixels_.size() - differing, " voxels agree, ", differing, " voxels differ.");
  return false;
}

BoolArray ZEMImage3D::getColorPoints(const CColor& reference,
                                     const ColorDifference& tolerance) const {
  BoolArray marks(sizeInPixels());
  const std::span<bool> values = marks.values();
  reference.hsv();  // fills its cache, which the threads then only read
  parallelFor(values.size(), 1 << 16, [&](std::size_t i) {
    // The index stands for the same voxel in both arrays, and each call writes only its own
    // element, so the threads need no lock.
    values[i] = tolerance.contains(reference, colorOf(pixels_[i]));
  });
  return marks;
}

}  // namespace zem
