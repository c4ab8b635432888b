/*
 * Keeps voxels in a list that grows by appending and is sorted and freed of repeats only when a
 * reader or a removal needs that. Additions and removals first check or filter their voxels, then
 * take the lock, tell the joining or leaving hook, and change the list. An addition also clears
 * weeded_, which the next weed() sets again.
 */
#include "common/voxels/pixelset.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "common/voxels/bitoverlay.h"
#include "common/voxels/cmicrostructure.h"

namespace zem {
namespace {

std::atomic<int> ngroups;

/// Sorts voxels of a grid and drops their repeats by ticking them off, in one pass over the grid.
void weedByMarking(std::vector<ICoord3D>& voxels, const ICoord3D& counts) {
  std::vector<bool> marked(voxelCount(counts));
  // The index runs fastest in z: in a grid of 2 by 3 by 4, voxel (1, 2, 3) gets (1 * 3 + 2) * 4 +
  // 3 = 23, the last of 24. Coordinates are not checked here, so the voxels must lie in the grid.
  for (const ICoord3D& v : voxels) marked[(v[0] * counts[1] + v[1]) * counts[2] + v[2]] = true;
  voxels.clear();
  auto mark = marked.cbegin();
  // Walking the grid with its axes swapped keeps mark in step with that index, so the voxels come
  // out by x, then y, then z, just as sorting leaves them.
  for (const ICoord3D zyx : VoxelRange(ICoord3D(counts[2], counts[1], counts[0]))) {
    if (*mark++) voxels.emplace_back(zyx[2], zyx[1], zyx[0]);
  }
}

void weedList(std::vector<ICoord3D>& voxels, const ICoord3D& counts) {
  constexpr int sortingCost = 64;  // of one voxel, in steps of a pass over the grid
  // In a grid of 1,000,000 voxels, a list of more than 15,625 is marked and a shorter one sorted.
  if (std::ssize(voxels) > voxelCount(counts) / sortingCost) return weedByMarking(voxels, counts);
  std::ranges::sort(voxels);
  voxels.erase(std::ranges::unique(voxels).begin(), voxels.end());
}

}  // namespace

PixelSet::PixelSet(const ICoord3D& size, CMicrostructure& microstructure)
    : id_(ngroups++),
      size_(size),
      microstructure_(&microstructure),
      hold_(microstructure.microstructureHold()) {
  voxelCount(size);  // refuses an impossible grid
}

// members() weeds the other set under its lock, so the copy can start with weeded_ true.
PixelSet::PixelSet(const PixelSet& other)
    : WeakTarget(other),
      id_(ngroups++),
      size_(other.size_),
      microstructure_(other.microstructure_),
      hold_(other.hold_),
      members_(other.members()) {}

void PixelSet::weed() const {
  if (weeded_) return;
  weedList(members_, size_);
  // A list that a courier grew, or that lost its repeats, may hold room for nearly as many voxels
  // again, and a selection keeps its list for good. Weeding costs more than the copy.
  if (members_.capacity() - members_.size() > members_.size() / 4) members_.shrink_to_fit();
  weeded_ = true;
}

const std::vector<ICoord3D>& PixelSet::members() const {
  const KeyHolder held(lock_);
  weed();
  return members_;
}

int PixelSet::len() const {
  const KeyHolder held(lock_);
  weed();
  return static_cast<int>(members_.size());
}

bool PixelSet::empty() const {
  const KeyHolder held(lock_);
  return members_.empty();
}

std::pair<ICoord3D, ICoord3D> PixelSet::getBounds() const {
  constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
  const KeyHolder held(lock_);
  if (members_.empty()) return {{most, most, most}, {least, least, least}};
  ICRectangularPrism box;
  for (const ICoord3D& v : members_) box.swallow(v);
  return {box.lowerleftback(), box.upperrightfront()};
}

std::vector<ICoord3D> PixelSet::activeAmong(std::vector<ICoord3D> voxels) const {
  if (const CMicrostructure* ms = getMicrostructure(); ms && !ms->allActive()) {
    std::erase_if(voxels, [ms](const ICoord3D& v) { return !ms->isActive(v); });
  }
  return voxels;
}

std::vector<ICoord3D> PixelSet::inGridAmong(std::vector<ICoord3D> voxels) const {
  std::erase_if(voxels,
                [grid = VoxelRange(size_)](const ICoord3D& v) { return !grid.contains(v); });
  return voxels;
}

void PixelSet::add(std::vector<ICoord3D> voxels) {
  VoxelRange(size_).require(voxels);  // before the active area is asked about them
  addWithoutCheck(activeAmong(std::move(voxels)));
}

void PixelSet::addWithoutCheck(std::vector<ICoord3D> voxels) {
  VoxelRange(size_).require(voxels);
  const KeyHolder held(lock_);
  joining(voxels);
  if (voxels.empty()) return;
  if (members_.empty()) {
    members_ = std::move(voxels);
  } else {
    members_.insert(members_.end(), voxels.begin(), voxels.end());
  }
  weeded_ = false;
}

void PixelSet::remove(std::vector<ICoord3D> voxels) {
  removeWithoutCheck(activeAmong(std::move(voxels)));
}

void PixelSet::removeWithoutCheck(std::vector<ICoord3D> voxels) {
  // Voxels outside the grid go first, since weedByMarking would index with them. Weeding both
  // lists then lets a single pass compare them.
  voxels = inGridAmong(std::move(voxels));
  weedList(voxels, size_);
  const KeyHolder held(lock_);
  leaving(voxels);
  if (voxels.empty()) return;
  weed();
  // Survivors are moved up within the list. With numbers for voxels, 1, 2, 3, 5 less 2, 4 leaves
  // 1, 3, 5.
  auto kept = members_.begin();
  auto unwanted = voxels.cbegin();
  for (const ICoord3D& member : members_) {
    while (unwanted != voxels.cend() && *unwanted < member) ++unwanted;
    if (unwanted == voxels.cend() || *unwanted != member) *kept++ = member;
  }
  members_.erase(kept, members_.end());
}

void PixelSet::clear() {
  const KeyHolder held(lock_);
  leaving(members_);
  members_ = std::vector<ICoord3D>();  // gives the memory back
  weeded_ = true;
}

void PixelSet::setFromBitmap(const BitmapOverlay& bitmap) {
  addWithoutCheck(inGridAmong(bitmap.marked()));
}

void PixelSet::resize(const ICoord3D& size) {
  if (size == size_) return;
  voxelCount(size);  // refuses an impossible grid
  std::vector<ICoord3D> outside = members();
  std::erase_if(outside, [grid = VoxelRange(size)](const ICoord3D& v) { return grid.contains(v); });
  // size_ must still be the old one here: with the new one, removeWithoutCheck would discard these
  // voxels as outside the grid, and they would stay in the set.
  if (!outside.empty()) removeWithoutCheck(std::move(outside));
  size_ = size;
}

}  // namespace zem
