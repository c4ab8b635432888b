/*
 * Keeps snapshots of a mesh's values in rising order of time, where slot n of the storage belongs
 * to times_[n]. Recording appends a later time or replaces the snapshot of a known one, and
 * reading between two times blends the neighbours linearly. The storage itself is behind store(),
 * load() and eraseLast().
 */
#include "engine/mesh/meshdatacache.h"

#include <algorithm>
#include <cmath>

#include "engine/mesh/meshvalues.h"

namespace zem {

MeshDataCache::~MeshDataCache() {
  if (MeshValues* const mesh = mesh_.get()) mesh->detach(*this);
}

std::size_t MeshDataCache::slotOf(double time) const {
  return std::ranges::lower_bound(times_, time) - times_.begin();
}

bool MeshDataCache::checkTime(double time) const {
  const std::size_t slot = slotOf(time);
  return slot < times_.size() && times_[slot] == time;
}

void MeshDataCache::record(double time, const DoubleVec& values) {
  const std::size_t slot = slotOf(time);
  // With times 1 and 2, recording 3 appends, 2 replaces slot 1, and 1.5 throws. In an empty cache
  // a NaN would also land at the end, hence the second test.
  const bool isNew = slot == times_.size() && !std::isnan(time);
  if (!isNew && !checkTime(time)) {
    throw ErrProgrammingError("Non-sequential times in MeshDataCache!");
  }
  // Stored before the time is added, so a failed store leaves no time without a snapshot.
  store(slot, values);
  if (isNew) times_.push_back(time);
}

void MeshDataCache::clear() {
  for (; !times_.empty(); times_.pop_back()) eraseLast();
}

void MeshDataCache::transfer(MeshDataCache& old) {
  MeshValues& mesh = mesh_.require("cache's mesh");
  // Otherwise clear() would wipe the source before it is copied.
  if (&old == this) return;
  const KeyHolder key(mesh.lock_);
  clear();
  for (std::size_t slot = 0; slot < old.times_.size(); ++slot) {
    record(old.times_[slot], *old.load(slot));
  }
}

std::shared_ptr<DoubleVec> MeshDataCache::fetchOne(std::size_t slot, std::size_t size) {
  std::shared_ptr<DoubleVec> values = load(slot);
  if (values->size() > size) throw ErrProgrammingError(wrongSizeMessage(size, values->size()));
  values->resize(size);
  return values;
}

std::shared_ptr<DoubleVec> MeshDataCache::interpolate(double time, std::size_t size) {
  const std::size_t after = slotOf(time);
  if (checkTime(time)) return fetchOne(after, size);
  // Null for a time outside the recorded range, for a NaN and for an empty cache, so nothing is
  // extrapolated.
  if (after == 0 || after == times_.size()) return nullptr;

  const std::size_t before = after - 1;
  // Between times 2 and 4, time 2.5 gives u = 0.25: three quarters of the earlier snapshot and one
  // of the later.
  const double u = (time - times_[before]) / (times_[after] - times_[before]);
  auto values = std::make_shared<DoubleVec>((1 - u) * *fetchOne(before, size));
  axpy(u, *fetchOne(after, size), *values);
  return values;
}

void MemoryDataCache::store(std::size_t slot, const DoubleVec& values) {
  if (slot == vectors_.size()) {
    vectors_.push_back(std::make_shared<DoubleVec>(values));
  } else if (vectors_[slot].get() != &values) {
    // Not in place, since a reader may still hold the old vector.
    vectors_[slot] = std::make_shared<DoubleVec>(values);
  }
}

std::string MemoryDataCache::wrongSizeMessage(std::size_t expected, std::size_t stored) const {
  return concat("Attempt to set wrong number of values: expected ", expected, ", got ", stored);
}

}  // namespace zem
