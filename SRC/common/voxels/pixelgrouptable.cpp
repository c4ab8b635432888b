#include "common/voxels/pixelgrouptable.h"

#include <tuple>

#include "common/voxels/pixelgroup.h"

namespace zem {

PixelGroupTable::PixelGroupTable() = default;

// A dying group calls forget(), so here and in clear() each one is out of owned_ before it dies.
PixelGroupTable::~PixelGroupTable() {
  while (!owned_.empty()) owned_.extract(owned_.begin());
}

void PixelGroupTable::clear() {
  while (!listed_.empty()) owned_.extract(listed_.begin()->second->serial());
}

auto PixelGroupTable::keyOf(const PixelGroup& group) -> Key {
  return {group.name(), group.serial()};
}

PixelGroup& PixelGroupTable::adopt(std::unique_ptr<PixelGroup> group) {
  PixelGroup& adopted = *group;
  owned_.emplace(adopted.serial(), std::move(group));
  adopted.owner_ = this;
  list(adopted);
  return adopted;
}

void PixelGroupTable::list(PixelGroup& group) { listed_.emplace(keyOf(group), &group); }

bool PixelGroupTable::unlist(const PixelGroup& group) { return listed_.erase(keyOf(group)) > 0; }

void PixelGroupTable::forget(const PixelGroup& group) {
  unlist(group);
  // Still owned, if it is Python that frees it.
  if (auto node = owned_.extract(group.serial())) std::ignore = node.mapped().release();
}

PixelGroup* PixelGroupTable::find(std::string_view name) const {
  const auto found = listed_.lower_bound({name, 0});
  return found != listed_.end() && found->second->name() == name ? found->second : nullptr;
}

std::vector<std::string> PixelGroupTable::names() const {
  std::vector<std::string> found;
  for (const auto& [serial, group] : owned_) {
    if (listed_.contains(keyOf(*group))) found.push_back(group->name());
  }
  return found;
}

}  // namespace zem
