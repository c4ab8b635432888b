// Renumberings of degrees of freedom and of equations.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <span>
#include <vector>

#include "common/values/doublevec.h"

namespace zem {

/// A partial map from the indices [0, domain()) to the indices [0, range()). Several indices may
/// share a value.
///
/// Operations on whole vectors and maps throw ErrProgrammingError, and change nothing, if an
/// argument is too short for the indices that the map uses.
class DoFMap {
public:
  /// The value of an index that is not mapped.
  static constexpr int unmapped = -1;

  int domain() const { return static_cast<int>(entries_.size()); }
  int range() const { return range_; }
  /// The value of index i, or `unmapped`. Does not check i.
  int operator[](int i) const { return entries_[i]; }
  /// The same, but `unmapped` for an index outside the domain too.
  int find(int i) const { return 0 <= i && i < domain() ? entries_[i] : unmapped; }

  /// Makes the domain n indices, none of them mapped, and the range empty.
  void reset(int n);
  /// Maps each of n indices to itself.
  void identity(int n);
  /// Maps i to a new index at the end of the range, and returns that.
  int add(int i);
  /// Maps i to `value` and leaves the range as it is. Does nothing if i is `unmapped`.
  void reassign(int i, int value);
  void coerce_range(int range) { range_ = range; }

  /// A vector over the range: each x[i] is added to the component that i is mapped to.
  DoubleVec extract(const DoubleVec& x) const;
  /// The same, written into another vector y from `offset` on. Components that no index is mapped
  /// to keep their values.
  void extract(const DoubleVec& x, DoubleVec& y, int offset) const;
  /// Sets y[i] = x[offset + (*this)[i]] for every mapped i. The rest of y keeps its values.
  void inject(const DoubleVec& x, int offset, DoubleVec& y) const;
  void inject(const DoubleVec& x, DoubleVec& y) const { inject(x, 0, y); }

  /// From the range to the domain. Of the indices that share a value, the last one wins.
  DoFMap inverse() const;
  /// A map with a domain of n and this range, in which partners[i] has the value that i has here.
  DoFMap translateDomain(int n, const std::map<int, int>& partners) const;

  /// Closes the gaps in the range, keeping its order. Returns how far each old value moved down.
  std::vector<int> clean();
  /// Moves the values as clean() moved those of another map. The range ends at the largest.
  void do_clean(std::span<const int> shift);

  /// A number that tells most maps apart, for comparing runs.
  double maphash() const;

  /// The map i -> b[a[i]], with the range of b.
  friend DoFMap compose(const DoFMap& a, const DoFMap& b);
  /// The map over a's domain whose range is a's followed by b's. Where both map an index, b wins.
  friend DoFMap concat(const DoFMap& a, const DoFMap& b);
  /// Writes " [(0,1) (2,0)] (range=2, domain=3)".
  friend std::ostream& operator<<(std::ostream& os, const DoFMap& map);

private:
  /// Calls visit(index, value) for the mapped indices, in increasing order.
  template <class Visit>
  void forEachMapped(const Visit& visit) const {
    for (int i = 0; i < domain(); ++i) {
      if (entries_[i] != unmapped) visit(i, entries_[i]);
    }
  }

  /// One past the last mapped index.
  int usedDomain() const;
  /// One past the largest value.
  int usedRange() const;
  void checkVectors(const DoubleVec& overDomain, const DoubleVec& overRange, int offset) const;

  std::vector<int> entries_;
  int range_ = 0;
};

DoFMap compose(const DoFMap& a, const DoFMap& b);
DoFMap concat(const DoFMap& a, const DoFMap& b);

}  // namespace zem
