// The distinct combinations of attribute values in one microstructure, and their categories.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "common/voxels/pixelattribute.h"

namespace zem {

/// What a voxel carries: one stored value of each kind.
struct PixelAttributeVector {
  using Values = boost::container::small_vector<const PixelAttribute*, 3>;

  Values values;
  int voxelCount = 0;
};

/// Writes [a, b, c].
std::ostream& operator<<(std::ostream& os, const PixelAttributeVector& vector);

/// A division of attribute vectors into numbered categories.
struct Categories {
  std::vector<int> ofVector;         ///< the category of each vector in use, by its id
  std::vector<int> representatives;  ///< the id of the first vector of each category
  std::vector<int> voxelCounts;      ///< of each category
};

/// Keeps each attribute vector that some voxel has, once, under a small number: its id. Voxels hold
/// only the id. A slot is the place of one kind in the vectors.
class MicrostructureAttributes {
public:
  class ChangeMap;

  /// The id of the vector that all voxels start with.
  static constexpr int initialVector = 0;

  /// Has a slot for each kind that is registered now.
  explicit MicrostructureAttributes(int voxelCount);

  /// Of two registrations of one name, the later one counts.
  std::optional<int> findSlot(std::string_view kind) const;
  /// Throws ErrProgrammingError if the kind has none.
  int slot(std::string_view kind) const;

  PixelAttributeGlobalData& getAttributeGlobalData(int slot) { return *slots_[slot].table; }
  const PixelAttributeGlobalData& getAttributeGlobalData(int slot) const {
    return *slots_[slot].table;
  }
  const PixelAttributeVector& operator[](int id) const { return vectors_[id]; }

  /// Vectors whose values are equal under operator< share a category. The categories are numbered
  /// by their first vectors, in the order of numberedBefore, kind by kind.
  Categories categorize() const;
  /// The same, but any difference separates two vectors.
  Categories categorizeRO() const;

private:
  using Values = PixelAttributeVector::Values;
  using Order = bool (PixelAttribute::*)(const PixelAttribute&) const;

  struct Slot {
    std::string kind;
    std::unique_ptr<PixelAttributeGlobalData> table;
  };
  struct Hash {
    std::size_t operator()(const Values& values) const;
  };

  int intern(const Values& values);
  void prune(int id);
  Categories categorizeBy(Order separates) const;

  std::vector<Slot> slots_;
  std::vector<PixelAttributeVector> vectors_;  // those of the free ids have no voxels
  std::vector<int> freeIds_;
  std::unordered_map<Values, int, Hash> ids_;
};

/// One change of one slot, which takes each vector to the one it becomes. It works an entry out
/// when a voxel first needs it, so its cost does not grow with the vectors that it never meets.
class MicrostructureAttributes::ChangeMap {
public:
  /// Makes the new value from the old one.
  using Change = std::function<std::unique_ptr<PixelAttribute>(const PixelAttribute&)>;

  ChangeMap(MicrostructureAttributes& store, int slot, Change change)
      : store_(store), slot_(slot), change_(std::move(change)) {}
  /// Drops the vectors that have lost their last voxel.
  ~ChangeMap();
  ChangeMap(const ChangeMap&) = delete;
  ChangeMap& operator=(const ChangeMap&) = delete;

  /// Moves one voxel, whose vector is `id`, to the changed vector.
  void updateAttributeVector(int& id) {
    if (id != from_) lookUp(id);
    --store_.vectors_[from_].voxelCount;
    ++store_.vectors_[to_].voxelCount;
    id = to_;
  }

  /// Whether no voxel has changed so far.
  bool isMapTrivial() const { return trivial_; }

private:
  void lookUp(int id);
  int changedVector(int id);

  MicrostructureAttributes& store_;
  int slot_;
  Change change_;
  std::unordered_map<int, int> entries_;
  int from_ = -1, to_ = -1;  // the entry last used: neighbours tend to be alike
  bool trivial_ = true;
};

}  // namespace zem
