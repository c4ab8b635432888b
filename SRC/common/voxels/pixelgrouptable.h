// The groups that a microstructure owns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zem {

class PixelGroup;

/// Owns groups, and finds the listed ones by name in logarithmic time.
class PixelGroupTable {
public:
  PixelGroupTable();
  ~PixelGroupTable();

  /// Owns and lists the group.
  PixelGroup& adopt(std::unique_ptr<PixelGroup> group);
  /// Takes the group off the list but goes on owning it. Returns whether it was listed.
  bool unlist(const PixelGroup& group);
  /// Frees the listed groups.
  void clear();

  /// The oldest listed group of that name, or null.
  PixelGroup* find(std::string_view name) const;
  int size() const { return static_cast<int>(listed_.size()); }
  /// Oldest first.
  std::vector<std::string> names() const;

private:
  friend class PixelGroup;  // which tells of its renaming and of its end

  using Key = std::pair<std::string_view, std::uint64_t>;  // the group's own name, and its serial
  static Key keyOf(const PixelGroup& group);

  void list(PixelGroup& group);
  void forget(const PixelGroup& group);

  std::map<std::uint64_t, std::unique_ptr<PixelGroup>> owned_;  // by serial
  std::map<Key, PixelGroup*> listed_;
};

}  // namespace zem
