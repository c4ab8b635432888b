// What voxels carry (groups, named areas, a material): the values, their tables and their kinds.
#pragma once

#include <iosfwd>
#include <memory>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/python/pythonexportable.h"
#include "common/runtime/scopeexit.h"
#include "common/runtime/weakref.h"

namespace zem {

/// One value of one kind of attribute. A concrete class is copyable, and has a static string_view
/// `kind`: the name of its registration. Values of different kinds are never compared.
class PixelAttribute : public WeakTarget {
public:
  virtual ~PixelAttribute() = default;

  /// The order of identity, under which equal values are interchangeable. Tables are sorted by it,
  /// so it must not depend on anything that can change, such as a name.
  virtual bool strictLessThan(const PixelAttribute& other) const = 0;
  /// The order under which equal values do not separate voxels into categories.
  virtual bool operator<(const PixelAttribute& other) const = 0;
  /// The order in which categories get their numbers: by names first. It tells the same values
  /// apart as strictLessThan.
  virtual bool numberedBefore(const PixelAttribute& other) const = 0;

  virtual void print(std::ostream& os) const = 0;
};

std::ostream& operator<<(std::ostream& os, const PixelAttribute& value);

/// Owns the values of one kind in one microstructure, so that its voxels can share them.
class PixelAttributeGlobalData {
public:
  virtual ~PixelAttributeGlobalData() = default;

  /// The stored value that equals this one, which is stored if there is none.
  const PixelAttribute& sync(std::unique_ptr<PixelAttribute> value);

  /// The stored values, in use or not, in the order of strictLessThan.
  template <class Value>
  auto values() const {
    return values_ | std::views::transform([](const Stored& value) -> const Value& {
             return static_cast<const Value&>(*value);
           });
  }

  /// Whether some voxel has this stored value.
  bool inUse(const PixelAttribute& value) const { return uses_.contains(&value); }

  /// Calls change(Value&) on a stored value, and so changes every voxel that has it. If it then
  /// equals another, both stay, so that references to either remain good.
  template <class Value, class Change>
  void editInPlace(const Value& value, Change change) {
    auto node = values_.extract(position(value));
    const ScopeExit sortBackIn([&] { values_.insert(std::move(node)); });
    change(static_cast<Value&>(*node.value()));
  }

protected:
  /// Called when no voxel has the value any more. By default it stays.
  virtual void onUnused(const PixelAttribute& /*value*/) {}
  /// Frees a stored value that is not in use.
  void erase(const PixelAttribute& value) { values_.erase(position(value)); }

private:
  friend class MicrostructureAttributes;

  using Stored = std::unique_ptr<PixelAttribute>;
  struct ByIdentity {
    using is_transparent = void;
    bool operator()(const auto& a, const auto& b) const { return a->strictLessThan(*b); }
  };
  using Values = std::multiset<Stored, ByIdentity>;

  Values::const_iterator position(const PixelAttribute& value) const;
  void retain(const PixelAttribute& value) { ++uses_[&value]; }
  void release(const PixelAttribute& value);

  Values values_;
  std::unordered_map<const PixelAttribute*, int> uses_;  // by how many attribute vectors
};

/// A kind of attribute. A microstructure has the kinds that were registered when it was made, and
/// knows them by name, so it does not mind a registration that is freed or replaced later.
class PxlAttributeRegistration : public PythonExportable<PxlAttributeRegistration> {
public:
  /// Joins the end of the registry, until it is destroyed.
  explicit PxlAttributeRegistration(std::string_view name);
  ~PxlAttributeRegistration() override;
  PxlAttributeRegistration(const PxlAttributeRegistration&) = delete;
  PxlAttributeRegistration& operator=(const PxlAttributeRegistration&) = delete;

  const std::string& name() const { return name_; }

  /// The value that every voxel starts with.
  virtual std::unique_ptr<PixelAttribute> createAttribute() const = 0;
  virtual std::unique_ptr<PixelAttributeGlobalData> createAttributeGlobalData() const;

private:
  std::string name_;
};

int nAttributes();
/// Throws ErrBadIndex unless 0 <= index < nAttributes().
PxlAttributeRegistration& getRegistration(int index);

}  // namespace zem
