// What fields, fluxes and equations share: a name, a size and a place in a registry.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/identification.h"
#include "common/runtime/zemerror.h"

namespace zem {

/// The base of T, whose objects enter T's registry as they are made. They are meant to be made
/// before any work starts and to last as long as the process, so the registry has no lock.
template <class T>
class Quantity : public IdentifiedObject {
public:
  ~Quantity() override { std::erase(registry(), self_); }

  /// Need not be unique.
  const std::string& name() const { return name_; }
  /// The number of components.
  int ndof() const { return ndof_; }
  /// Its place in all() when it was made, by which nodes and subproblems know it.
  int index() const { return index_; }

  /// In the order of their making.
  static const std::vector<T*>& all() { return registry(); }
  static int count() { return static_cast<int>(all().size()); }
  /// Throws ErrBadIndex outside the registry.
  static T& byIndex(int index) { return *all()[checkedIndex(index, count())]; }
  /// The oldest of that name, or null. Searches the whole registry.
  static T* find(std::string_view name) {
    const auto found = std::ranges::find(all(), name, &T::name);
    return found == all().end() ? nullptr : *found;
  }

protected:
  /// A negative ndof throws ErrProgrammingError.
  Quantity(T* self, std::string name, int ndof)
      : self_(self),
        name_(std::move(name)),
        ndof_(static_cast<int>(checkedSize(ndof))),
        index_(count()) {
    registry().push_back(self);
  }

  /// As find, but a miss throws an ErrProgrammingError that tells the family.
  static T& named(std::string_view name, std::string_view family) {
    if (T* const found = find(name)) return *found;
    throw ErrProgrammingError(concat("Unknown ", family, " \"", name, '"'));
  }

private:
  static std::vector<T*>& registry();

  T* self_;
  std::string name_;
  int ndof_, index_;
};

}  // namespace zem
