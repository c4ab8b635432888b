/*
 * Compares sets of named members in three ways, finds members by name and prints them.
 * strictLessThan() and operator< go by serial, which a rename leaves alone, while numberedBefore()
 * goes by name and then serial. All three compare lexicographically, so a list that is the start
 * of a longer one comes before it.
 */
#include "common/voxels/listattribute.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <tuple>

namespace zem {
namespace {

// Atomic, so that members made in different threads still get distinct serials.
std::atomic<std::uint64_t> nextSerial;

const ListAttribute::Members& membersOf(const PixelAttribute& list) {
  // A cast of a reference, so a value of another kind throws std::bad_cast.
  return dynamic_cast<const ListAttribute&>(list).members();
}

}  // namespace

SubAttribute::SubAttribute(std::string name) : name_(std::move(name)), serial_(nextSerial++) {}

bool SubAttribute::strictLessThan(const SubAttribute& other) const {
  return std::tie(name_, serial_) < std::tie(other.name_, other.serial_);
}

void SubAttribute::print(std::ostream& os) const { os << name_ << '\n' << std::flush; }

std::ostream& operator<<(std::ostream& os, const SubAttribute& member) {
  member.print(os);
  return os;
}

std::vector<std::string> ListAttribute::names() const {
  std::vector<std::string> found;
  for (const SubAttribute* member : members_) found.push_back(member->name());
  return found;
}

void ListAttribute::remove(const std::string& name) {
  // The members are sorted by serial, so this search is linear and finds the oldest namesake.
  const auto found = std::ranges::find(members_, name, &SubAttribute::name);
  if (found != members_.end()) members_.erase(found);
}

bool ListAttribute::strictLessThan(const PixelAttribute& other) const {
  return std::ranges::lexicographical_compare(members_, membersOf(other), Older());
}

bool ListAttribute::operator<(const PixelAttribute& other) const {
  // Lists with serials {1, 2} and {1} are equal here if 2 is not meshable, though strictLessThan()
  // tells them apart.
  const auto meshable = std::views::filter(&SubAttribute::is_meshable);
  return std::ranges::lexicographical_compare(members_ | meshable, membersOf(other) | meshable,
                                              Older());
}

bool ListAttribute::numberedBefore(const PixelAttribute& other) const {
  return std::ranges::lexicographical_compare(
      members_, membersOf(other),
      [](const SubAttribute* a, const SubAttribute* b) { return a->strictLessThan(*b); });
}

void ListAttribute::print(std::ostream& os) const {
  if (members_.empty()) {
    os << "[No " << displayname() << ']';
    return;
  }
  os << displayname() << '(';
  const char* separator = "";
  for (const SubAttribute* member : members_)
    os << std::exchange(separator, ", ") << member->name();
  os << ')';
}

}  // namespace zem
