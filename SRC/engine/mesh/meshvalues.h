// The values of a mesh's degrees of freedom: the live ones, or those of a time from its history.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "common/runtime/lock.h"
#include "common/runtime/weakref.h"
#include "common/values/doublevec.h"

namespace zem {

class MeshDataCache;

/// The base of FEMesh. One vector at a time is installed, and all reading and writing goes to it.
/// It is always as long as the live one.
///
/// A reader holds the installed values from a restore to its release, and a request for other
/// values waits until all readers have let go. A restore that throws makes no reader. A thread
/// that reads cannot wait for itself: its request for other values throws ErrProgrammingError.
class MeshValues : public WeakTarget {
public:
  /// The installed values, by dofindex().
  std::span<const double> dofvalues() const { return installed(); }
  std::span<double> dofvalues() { return installed(); }
  /// The time of the installed values.
  double getCurrentTime() const { return time_; }
  void setCurrentTime(double time) { time_ = time; }

  // The cache, which the mesh does not own; either may be freed first. A cache serves one mesh at a
  // time. What needs a cache throws ErrProgrammingError without one.

  bool hasDataCache() const { return cache_.get() != nullptr; }
  /// Puts the live values back, and forgets the previous cache.
  void setDataCache(MeshDataCache& cache);
  /// The new cache gets a copy of the old one's history, and the same values stay installed. If
  /// that fails, the old cache stays.
  void replaceDataCache(MeshDataCache& cache);
  /// Records the installed values under the current time.
  void cacheCurrentData();
  /// Puts the live values back without waiting for readers, and forgets every stored time.
  void clearDataCache();

  // Readers

  /// Installs the stored values of that time, or interpolates between its neighbours. Outside the
  /// stored times it installs nothing, but the caller is a reader all the same.
  void restoreCachedData(double time);
  void restoreLatestData();
  /// The same where they need not wait for readers; else false, and nothing changes. For a caller
  /// that must not wait with what it holds, on which the readers' release waits.
  bool tryRestoreCachedData(double time) { return restoreCached(time, false); }
  bool tryRestoreLatestData() { return restoreLatest(false); }
  /// Throws ErrProgrammingError if there is no reader.
  void releaseCachedData();

  // The history. Without a cache it is empty, and begins and ends at 0.

  /// Whether the live values are installed.
  bool atLatest() const { return &installed() == &live_; }
  bool atEarliest() const;
  /// The time of the live values.
  double latestTime() const;
  /// The first stored time, or else the current one.
  double earliestTime() const;
  /// In ascending order.
  std::vector<double> cachedTimes() const;
  int dataCacheSize() const { return static_cast<int>(cachedTimes().size()); }
  bool isEmptyCache() const { return dataCacheSize() == 0; }

protected:
  MeshValues() = default;
  ~MeshValues() = default;

  /// Puts the live values back, so that their number or their order may be changed.
  DoubleVec& liveValues();

private:
  friend class MeshDataCache;

  DoubleVec& installed() const { return *installed_.load(std::memory_order_acquire); }
  MeshDataCache& cache() const;
  void attach(MeshDataCache& cache);
  /// For a cache that is freed, or goes to another mesh.
  void detach(const MeshDataCache& cache);

  /// Without `wait`, false where readers of other values keep it out.
  bool restoreCached(double time, bool wait);
  bool restoreLatest(bool wait);

  // These need the lock.
  void showLive();
  void showTime(double time);
  /// Throws ErrProgrammingError if the calling thread is a reader.
  void requireNotReading() const;

  DoubleVec live_;
  double liveTime_ = 0;  // while other values are installed
  std::atomic<DoubleVec*> installed_ = &live_;
  std::atomic<double> time_ = 0;

  WeakRef<MeshDataCache> cache_;
  // What was last taken from the cache. It outlasts being installed until no reader is left.
  std::shared_ptr<DoubleVec> restored_;

  mutable SLock lock_;
  SCondition released_{lock_};
  std::vector<std::thread::id> readers_;  // one entry for each restore not yet released
};

}  // namespace zem
