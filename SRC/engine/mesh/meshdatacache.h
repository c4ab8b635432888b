// The time history of a mesh's values. The mesh drives it, under its own lock: see meshvalues.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/weakref.h"
#include "common/values/doublevec.h"

namespace zem {

class MeshValues;

/// A vector of values for each of an ascending list of times. A kind of cache only stores, loads
/// and erases them.
class MeshDataCache : public WeakTarget {
public:
  /// Gives its mesh the live values back.
  virtual ~MeshDataCache();
  MeshDataCache(const MeshDataCache&) = delete;
  MeshDataCache& operator=(const MeshDataCache&) = delete;

  const std::vector<double>& times() const { return times_; }
  bool checkTime(double time) const;

  /// Overwrites a stored time, or adds one after the last; any other throws ErrProgrammingError. If
  /// the values cannot be stored, the history stays as it was.
  void record(double time, const DoubleVec& values);
  void clear();
  /// Replaces its history by a copy of the other's. Its mesh, which it must have, goes on showing
  /// what it does.
  void transfer(MeshDataCache& old);

  /// The values of a stored time, or the linear interpolation between two; null outside the stored
  /// times. What was recorded with fewer than `size` values is padded with zeros, and more throw
  /// ErrProgrammingError.
  std::shared_ptr<DoubleVec> interpolate(double time, std::size_t size);

protected:
  MeshDataCache() = default;

  // A slot is a place in times().

  /// The slot is in use, or the first that is not. Throws only if it is left as it was.
  virtual void store(std::size_t slot, const DoubleVec& values) = 0;
  virtual std::shared_ptr<DoubleVec> load(std::size_t slot) = 0;
  virtual void eraseLast() = 0;
  virtual std::string wrongSizeMessage(std::size_t expected, std::size_t stored) const = 0;

private:
  friend class MeshValues;

  /// The first slot whose time is not before this one.
  std::size_t slotOf(double time) const;
  std::shared_ptr<DoubleVec> fetchOne(std::size_t slot, std::size_t size);

  std::vector<double> times_;
  WeakRef<MeshValues> mesh_;
};

/// Lends the mesh its own vectors, so a write to a restored time changes the history.
class MemoryDataCache final : public MeshDataCache {
  void store(std::size_t slot, const DoubleVec& values) override;
  std::shared_ptr<DoubleVec> load(std::size_t slot) override { return vectors_[slot]; }
  void eraseLast() override { vectors_.pop_back(); }
  std::string wrongSizeMessage(std::size_t expected, std::size_t stored) const override;

  std::vector<std::shared_ptr<DoubleVec>> vectors_;
};

}  // namespace zem
