/*
 * Keeps shared attribute values in sorted tables and counts their uses, and holds the registry
 * that attribute kinds join and leave as they are constructed and destroyed.
 */
#include "common/voxels/pixelattribute.h"

#include <algorithm>
#include <vector>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

std::vector<PxlAttributeRegistration*>& registrations() {
  // Built on first use, so a registration that is a static object can join however early it is
  // constructed.
  static std::vector<PxlAttributeRegistration*> all;
  return all;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const PixelAttribute& value) {
  value.print(os);
  return os;
}

const PixelAttribute& PixelAttributeGlobalData::sync(std::unique_ptr<PixelAttribute> value) {
  const auto next = values_.lower_bound(value);
  // The value found is not less than the new one, so if the new one is not less either, they are
  // equal and the new one is freed.
  if (next != values_.end() && !value->strictLessThan(**next)) return **next;
  return **values_.insert(next, std::move(value));
}

auto PixelAttributeGlobalData::position(const PixelAttribute& value) const
    -> Values::const_iterator {
  const auto [first, last] = values_.equal_range(&value);
  // Equal values can coexist after editInPlace(), so the right one is picked by address.
  const auto found = std::ranges::find(first, last, &value, &Stored::get);
  if (found == last) throw ErrProgrammingError("The attribute belongs to another microstructure");
  return found;
}

void PixelAttributeGlobalData::release(const PixelAttribute& value) {
  if (--uses_.at(&value) > 0) return;
  // Erased before the call, because onUnused() may free the value.
  uses_.erase(&value);
  onUnused(value);
}

PxlAttributeRegistration::PxlAttributeRegistration(std::string_view name) : name_(name) {
  registrations().push_back(this);
}

PxlAttributeRegistration::~PxlAttributeRegistration() { std::erase(registrations(), this); }

std::unique_ptr<PixelAttributeGlobalData> PxlAttributeRegistration::createAttributeGlobalData()
    const {
  return std::make_unique<PixelAttributeGlobalData>();
}

int nAttributes() { return static_cast<int>(registrations().size()); }

PxlAttributeRegistration& getRegistration(int index) {
  return *registrations()[checkedIndex(index, nAttributes())];
}

}  // namespace zem
