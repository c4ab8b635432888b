/*
 * Edits a voxel selection that is held twice, as a bitmap for lookup and as a PixelSet for the
 * list. Voxels from a courier are first collected within the grid, and for the checked calls cut
 * down to the active ones; then mark(), unmark() or flip() writes them to both forms, which must
 * change together or isSelected() and members() would disagree. When every voxel is active,
 * clear() and invert() work on the whole grid instead.
 */
#include "common/voxels/cpixelselection.h"

#include "common/voxels/activearea.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelselectioncourier.h"

namespace zem {

CPixelSelection::CPixelSelection(const ICoord3D& sizeInPixels, const Coord3D& size,
                                 CMicrostructure& microstructure)
    : set_(sizeInPixels, microstructure), bitmap_(size, sizeInPixels) {}

CPixelSelection::CPixelSelection(const CPixelSelection& other)
    : WeakTarget(other), set_(other.set_), bitmap_(other.size(), ICoord3D::origin) {
  bitmap_.copy(other.bitmap_);
}

const ActiveArea* CPixelSelection::getActiveArea() const {
  const CMicrostructure* ms = getMicrostructure();
  return ms ? ms->getActiveArea() : nullptr;
}

bool CPixelSelection::allActive() const {
  const CMicrostructure* ms = getMicrostructure();
  return !ms || ms->allActive();
}

std::vector<ICoord3D> CPixelSelection::getActivePixels() const {
  const ActiveArea* area = getActiveArea();
  std::vector<ICoord3D> voxels;
  for (const ICoord3D v : bitmap_.voxels()) {
    if (!area || !area->isSelected(v)) voxels.push_back(v);
  }
  return voxels;
}

std::vector<ICoord3D> CPixelSelection::delivered(PixelSelectionCourier& courier) const {
  std::vector<ICoord3D> voxels;
  courier.walk([&](const ICoord3D& v) {
    if (checkpixel(v)) voxels.push_back(v);
  });
  return voxels;
}

std::vector<ICoord3D> CPixelSelection::active(PixelSelectionCourier& courier) const {
  return set_.activeAmong(delivered(courier));
}

void CPixelSelection::mark(std::vector<ICoord3D> voxels) {
  // Must come before the bitmap changes: afterwards every voxel here would read as selected and
  // none would reach the set.
  std::erase_if(voxels, [this](const ICoord3D& v) { return !checkpixel(v) || isSelected(v); });
  bitmap_.set(voxels);
  set_.addWithoutCheck(std::move(voxels));
}

void CPixelSelection::unmark(std::vector<ICoord3D> voxels) {
  bitmap_.reset(voxels);
  set_.removeWithoutCheck(std::move(voxels));
}

void CPixelSelection::flip(std::vector<ICoord3D> voxels) {
  bitmap_.toggle(voxels);
  // The bitmap already holds the new state. With a selected and b not, flipping both puts b in
  // front, to be added, and a in gone, to be removed.
  const auto gone =
      std::ranges::partition(voxels, [&](const ICoord3D& v) { return isSelected(v); });
  set_.removeWithoutCheck({gone.begin(), gone.end()});
  voxels.erase(gone.begin(), gone.end());
  set_.addWithoutCheck(std::move(voxels));
}

void CPixelSelection::clear() {
  if (allActive()) return clearWithoutCheck();
  unmark(set_.activeAmong(members()));
}

void CPixelSelection::clearWithoutCheck() {
  bitmap_.clear();
  set_.clear();
}

void CPixelSelection::invert() {
  if (allActive()) return invertWithoutCheck();
  flip(getActivePixels());
}

void CPixelSelection::invertWithoutCheck() {
  bitmap_.invert();
  set_.clear();
  set_.setFromBitmap(bitmap_);
}

void CPixelSelection::selectSelected(PixelSelectionCourier& courier) {
  std::vector<ICoord3D> kept = active(courier);
  // Needs the old marks, so it precedes the clearing, which in turn lets mark() accept these
  // voxels again.
  std::erase_if(kept, [this](const ICoord3D& v) { return !isSelected(v); });
  clearWithoutCheck();
  mark(std::move(kept));
}

}  // namespace zem
