/*
 * Scans the whole array to flip, count or list its elements, with the count sizing the list.
 */
#include "common/voxels/boolarray.h"

namespace zem {

void BoolArray::invert() {
  forEachRow([](std::span<bool> row) {
    for (bool& bit : row) bit = !bit;
  });
}

int BoolArray::nset() const {
  int count = 0;
  forEachRow(
      [&](std::span<bool> row) { count += static_cast<int>(std::ranges::count(row, true)); });
  return count;
}

std::vector<ICoord3D> BoolArray::pixels(bool value) const {
  std::vector<ICoord3D> found;
  // Costs one more scan, but the list gets its full room at once.
  found.reserve(value ? nset() : bounds().volume() - nset());
  for (const ICoord3D v : voxels()) {
    if ((*this)[v] == value) found.push_back(v);
  }
  return found;
}

}  // namespace zem
