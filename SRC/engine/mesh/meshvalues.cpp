/*
 * Switches a mesh between its live values and those of a stored time by pointing installed_ at
 * live_ or at the vector that restored_ keeps alive. A restore waits until no reader is left or
 * the wanted values are already installed, then enters its thread in readers_. The last release
 * wakes those who wait.
 */
#include "engine/mesh/meshvalues.h"

#include <algorithm>

#include "engine/mesh/meshdatacache.h"

namespace zem {

DoubleVec& MeshValues::liveValues() {
  if (!atLatest()) {
    const KeyHolder key(lock_);
    // Tests atLatest() again, since another thread may have switched before the lock was taken.
    showLive();
  }
  return live_;
}

void MeshValues::showLive() {
  if (!atLatest()) {
    installed_ = &live_;
    time_ = liveTime_;
  }
  // Readers may still be using the restored vector, so it is kept until the last of them releases
  // it.
  if (readers_.empty()) restored_.reset();
}

void MeshValues::showTime(double time) {
  // The live time brings back the live vector itself, not a stored copy of it.
  if (!atLatest() && time == liveTime_) return showLive();
  if (time == time_ && cache().checkTime(time)) return;

  // Fetched before any member changes, so a throw or a null leaves the installed values and their
  // time as they were.
  std::shared_ptr<DoubleVec> values = cache().interpolate(time, live_.size());
  if (!values) return;
  // Saved only on leaving the live values. With live time 5, restoring 2 and then 3 keeps 5 here,
  // where time_ would already be 2.
  if (atLatest()) liveTime_ = time_;
  installed_ = values.get();
  time_ = time;
  // Comes last, since it may free the previous vector, which installed_ pointed to until now.
  restored_ = std::move(values);
}

// The cache

MeshDataCache& MeshValues::cache() const { return cache_.require("mesh's data cache"); }

void MeshValues::attach(MeshDataCache& cache) {
  // The other mesh takes its own lock in detach, and callers run this before taking theirs.
  if (MeshValues* const other = cache.mesh_.get(); other && other != this) other->detach(cache);
  cache.mesh_ = this;
}

void MeshValues::detach(const MeshDataCache& cache) {
  const KeyHolder key(lock_);
  // A replaced cache can still name this mesh, and must not disturb its successor when it goes.
  if (cache_.get() != &cache) return;
  showLive();
  cache_ = {};
}

void MeshValues::setDataCache(MeshDataCache& cache) {
  attach(cache);
  const KeyHolder key(lock_);
  showLive();
  cache_ = &cache;
}

void MeshValues::replaceDataCache(MeshDataCache& cache) {
  MeshDataCache& old = this->cache();
  attach(cache);
  cache.transfer(old);
  const KeyHolder key(lock_);
  cache_ = &cache;
}

void MeshValues::cacheCurrentData() {
  const KeyHolder key(lock_);
  cache().record(time_, installed());
}

void MeshValues::clearDataCache() {
  const KeyHolder key(lock_);
  showLive();
  cache().clear();
}

// Readers

void MeshValues::requireNotReading() const {
  if (std::ranges::find(readers_, std::this_thread::get_id()) != readers_.end()) {
    throw ErrProgrammingError("Other data was restored before the data being read was released");
  }
}

void MeshValues::restoreCachedData(double time) { restoreCached(time, true); }

void MeshValues::restoreLatestData() { restoreLatest(true); }

bool MeshValues::restoreCached(double time, bool wait) {
  const KeyHolder key(lock_);
  cache();  // throws at once without one, and not after a wait
  const auto alreadyInstalled = [&] { return !atLatest() && time == time_; };
  if (!alreadyInstalled()) requireNotReading();
  const auto ready = [&] { return readers_.empty() || alreadyInstalled(); };
  if (!wait && !ready()) return false;
  released_.waitUntil(ready);
  // Asked again after the wait, during which another thread may have installed this very time.
  if (!alreadyInstalled()) showTime(time);
  readers_.push_back(std::this_thread::get_id());
  return true;
}

bool MeshValues::restoreLatest(bool wait) {
  const KeyHolder key(lock_);
  if (!atLatest()) requireNotReading();
  const auto ready = [&] { return readers_.empty() || atLatest(); };
  if (!wait && !ready()) return false;
  released_.waitUntil(ready);
  showLive();
  readers_.push_back(std::this_thread::get_id());
  return true;
}

void MeshValues::releaseCachedData() {
  const KeyHolder key(lock_);
  if (readers_.empty()) {
    throw ErrProgrammingError("Cached data was released without being restored");
  }
  // Another thread may release for a reader.
  const auto reader = std::ranges::find(readers_, std::this_thread::get_id());
  // A thread that restored twice has two entries and loses one per release. A thread with none
  // takes away the newest entry.
  readers_.erase(reader == readers_.end() ? readers_.end() - 1 : reader);
  if (!readers_.empty()) return;
  if (atLatest()) restored_.reset();
  released_.broadcast();
}

// The history

bool MeshValues::atEarliest() const {
  const std::vector<double> times = cachedTimes();
  return times.empty() || times.front() == time_;
}

double MeshValues::latestTime() const {
  const KeyHolder key(lock_);
  if (!cache_.get()) return 0;
  // liveTime_ is current only while other values are installed; otherwise time_ is the live time.
  return atLatest() ? getCurrentTime() : liveTime_;
}

double MeshValues::earliestTime() const {
  const KeyHolder key(lock_);
  if (!cache_.get()) return 0;
  return cache().times().empty() ? getCurrentTime() : cache().times().front();
}

std::vector<double> MeshValues::cachedTimes() const {
  const KeyHolder key(lock_);
  return cache_.get() ? cache().times() : std::vector<double>();
}

}  // namespace zem
