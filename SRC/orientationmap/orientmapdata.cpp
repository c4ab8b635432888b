/*
 * Keeps one orientation per voxel, finds the voxel under a point and paints a map as RGB bytes.
 * The registry is shared by the whole program and holds bare pointers: registerOrientMap enters a
 * map, getOrientMap looks it up, and the map's destructor erases its entries, so a lookup does not
 * return a destroyed map.
 */
#include "orientationmap/orientmapdata.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/runtime/immortal.h"

namespace zem {
namespace {

Immortal<std::map<std::string, OrientMap*, std::less<>>> maps;

std::map<std::string, OrientMap*, std::less<>>& registry() { return *maps; }

// Runs in the constructor's initializer list, so bad counts are refused before the array is made.
// NaN fails s > 0, and isfinite refuses infinity.
Array<COrientABG> anglesFor(const ICoord3D& counts, const Coord3D& size) {
  const bool positive =
      std::ranges::all_of(counts, [](int n) { return n > 0; }) &&
      std::ranges::all_of(size, [](double s) { return s > 0 && std::isfinite(s); });
  if (!positive) {
    throw ErrUserError(
        concat("An orientation map needs positive sizes, not ", counts, " voxels in ", size));
  }
  return Array<COrientABG>(counts);
}

/// A channel's byte. NaN is 0.
unsigned char byteOf(double channel) {
  const double scaled = channel * 255;
  if (!(scaled > 0)) return 0;
  return scaled >= 255 ? 255 : static_cast<unsigned char>(scaled);
}

vtkSmartPointer<vtkImageData> paint(const OrientMap& map, const Angle2Color& colors) {
  constexpr int channels = 3;
  const ICoord3D counts = map.sizeInPixels();
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(counts.data());
  image->AllocateScalars(VTK_UNSIGNED_CHAR, channels);
  auto* byte = static_cast<unsigned char*>(image->GetScalarPointer());
  // The pointer only advances, so VoxelRange must visit voxels in VTK's order, x fastest.
  for (const ICoord3D& v : VoxelRange(counts)) {
    const CColor color = colors(map.angle(v));
    for (double channel : color.rgb()) *byte++ = byteOf(channel);
  }
  return image;
}

}  // namespace

OrientMap::OrientMap(const ICoord3D& counts, const Coord3D& size)
    : angles_(anglesFor(counts, size)), size_(size) {}

OrientMap::~OrientMap() {
  // Compares pointers, not name_, which holds just the latest name; a name since taken by another
  // map stays.
  std::erase_if(registry(), [this](const auto& entry) { return entry.second == this; });
}

ICoord3D OrientMap::pixelFromPoint(const Coord3D& p) const {
  const ICoord3D counts = sizeInPixels();
  constexpr double farthest = 1 << 30;  // keeps the index an int, and takes NaN there too
  return ICoord3D::generate([&](int i) {
    const double f = p[i] / size_[i] * counts[i];
    // With 10 voxels over a side of 2, p = 2 gives f = 10 and so voxel 9, while p = -0.1 gives
    // -0.5, floored to -1; truncation would put it in voxel 0.
    const double index = f == counts[i] ? counts[i] - 1 : std::floor(f);
    return static_cast<int>(std::fmin(std::fmax(index, -farthest), farthest));
  });
}

void registerOrientMap(const std::string& name, OrientMap& map) {
  registry()[name] = &map;
  map.name_ = name;
}

void removeOrientMap(const std::string& name) { registry().erase(name); }

OrientMap* getOrientMap(const std::string& name) {
  const auto found = registry().find(name);
  return found == registry().end() ? nullptr : found->second;
}

OrientMapImage::OrientMapImage(const OrientMap& map, const Angle2Color& colors)
    : ImageBase(paint(map, colors), map.size()) {}

}  // namespace zem
