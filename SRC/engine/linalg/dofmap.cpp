/*
 * Keeps a renumbering as one array, in which entries_[i] is the number of i or -1, beside a range_
 * that is stored rather than derived. add() advances range_ and reassign() does not, so the range
 * may be larger than the values need; do_clean() counts it afresh. Operations on vectors compare
 * lengths with the indices and values in use before they write.
 */
#include "engine/linalg/dofmap.h"

#include <algorithm>
#include <numeric>
#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

void requireLength(std::string_view what, std::ptrdiff_t length, std::ptrdiff_t needed,
                   std::source_location where = std::source_location::current()) {
  if (length >= needed) return;
  throw ErrProgrammingError(
      concat("DoFMap needs a ", what, " of length ", needed, ", not ", length), where);
}

}  // namespace

void DoFMap::reset(int n) {
  entries_.assign(n, unmapped);
  range_ = 0;
}

void DoFMap::identity(int n) {
  entries_.resize(n);
  std::iota(entries_.begin(), entries_.end(), 0);
  range_ = n;
}

// Numbers follow the order of the calls: after reset(3), add(2) returns 0 and add(0) returns 1.
// Adding a mapped index again gives it a new number and may leave a gap at the old one.
int DoFMap::add(int i) {
  int& entry = entries_[checkedIndex(i, domain())];
  return entry = range_++;
}

void DoFMap::reassign(int i, int value) {
  if (i != unmapped) entries_[checkedIndex(i, domain())] = value;
}

int DoFMap::usedDomain() const {
  int n = domain();
  while (n > 0 && entries_[n - 1] == unmapped) --n;
  return n;
}

// Where no index is mapped the maximum is -1, which gives 0 without a special case. An empty array
// needs one, as it has no maximum.
int DoFMap::usedRange() const { return entries_.empty() ? 0 : std::ranges::max(entries_) + 1; }

void DoFMap::checkVectors(const DoubleVec& overDomain, const DoubleVec& overRange,
                          int offset) const {
  if (offset < 0) throw ErrBadIndex(offset);
  requireLength("vector", std::ssize(overDomain), usedDomain());
  // With nothing mapped no component is touched, so an offset past the end is accepted.
  if (const int used = usedRange()) requireLength("vector", std::ssize(overRange), offset + used);
}

DoubleVec DoFMap::extract(const DoubleVec& x) const {
  DoubleVec y(range_);
  extract(x, y, 0);
  return y;
}

void DoFMap::extract(const DoubleVec& x, DoubleVec& y, int offset) const {
  checkVectors(x, y, offset);
  // Targets are cleared in a pass of their own because indices may share one: entries {0, 0, 1}
  // turn x = {1, 2, 5} into {3, 5}. x and y must be different vectors, or this pass would erase
  // the input.
  forEachMapped([&](int, int value) { y[offset + value] = 0; });
  forEachMapped([&](int i, int value) { y[offset + value] += x[i]; });
}

void DoFMap::inject(const DoubleVec& x, int offset, DoubleVec& y) const {
  checkVectors(y, x, offset);
  forEachMapped([&](int i, int value) { y[i] = x[offset + value]; });
}

DoFMap DoFMap::inverse() const {
  DoFMap result;
  result.reset(range_);
  forEachMapped([&](int i, int value) { result.reassign(value, i); });
  result.range_ = domain();
  return result;
}

DoFMap DoFMap::translateDomain(int n, const std::map<int, int>& partners) const {
  DoFMap result;
  result.reset(n);
  for (const auto& [i, partner] : partners) {
    if (i < domain() && entries_[i] != unmapped) result.reassign(partner, entries_[i]);
  }
  result.range_ = range_;
  return result;
}

std::vector<int> DoFMap::clean() {
  std::vector<bool> used(std::max(domain(), usedRange()));
  forEachMapped([&](int, int value) { used[value] = true; });

  std::vector<int> shift(used.size());
  int gaps = 0;
  for (std::size_t value = 0; value < used.size(); ++value) {
    // Used values 0, 2 and 5 get shifts 0, 1 and 3, and so become 0, 1 and 2. Unused values keep a
    // shift of 0.
    if (used[value]) {
      shift[value] = gaps;
    } else {
      ++gaps;
    }
  }
  do_clean(shift);
  return shift;
}

void DoFMap::do_clean(std::span<const int> shift) {
  requireLength("shift table", std::ssize(shift), usedRange());
  forEachMapped([&](int i, int value) { entries_[i] -= shift[value]; });
  // Counted after the move, so unused numbers at the end of the range go too.
  range_ = usedRange();
}

// Weighing values by index makes the order matter: entries {0, 1} give 1 + 1 = 2, but {1, 0} give
// 2 + 0.5 = 2.5.
double DoFMap::maphash() const {
  double hash = 0;
  forEachMapped([&](int i, int value) { hash += (value + 1.0) / (i + 1.0); });
  return hash;
}

DoFMap compose(const DoFMap& a, const DoFMap& b) {
  requireLength("map", b.domain(), a.usedRange());
  DoFMap result = a;
  // An index that b leaves unmapped becomes unmapped here, since b's -1 is copied like a value.
  a.forEachMapped([&](int i, int value) { result.entries_[i] = b[value]; });
  result.range_ = b.range_;
  return result;
}

DoFMap concat(const DoFMap& a, const DoFMap& b) {
  requireLength("map", a.domain(), b.usedDomain());
  DoFMap result = a;
  // The shift is a's stored range, not its largest value, so gaps at its end survive: with a range
  // of 3, b's 0 becomes 3.
  b.forEachMapped([&](int i, int value) { result.entries_[i] = a.range_ + value; });
  result.range_ += b.range_;
  return result;
}

std::ostream& operator<<(std::ostream& os, const DoFMap& map) {
  const char* separator = "";
  os << " [";
  map.forEachMapped([&](int i, int value) {
    os << std::exchange(separator, " ") << '(' << i << ',' << value << ')';
  });
  return os << "] (range=" << map.range() << ", domain=" << map.domain() << ')';
}

}  // namespace zem
