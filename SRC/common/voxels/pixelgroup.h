// Named groups of voxels, and the attribute by which a voxel knows its groups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/voxels/listattribute.h"
#include "common/voxels/pixelset.h"

namespace zem {

class PixelGroupTable;

/// A set whose voxels list it in their GroupList. Every change of the set recategorizes the
/// microstructure, even one that makes no difference.
class PixelGroup final : public PixelSet, public SubAttribute {
public:
  /// Empty and meshable, and not on the microstructure's list: for that, use its getGroup.
  PixelGroup(std::string name, const ICoord3D& size, CMicrostructure& microstructure);
  /// The other's voxels and flag. The voxels do not list the copy.
  PixelGroup(std::string name, const PixelGroup& other);
  /// Withdraws from its voxels and from the microstructure.
  ~PixelGroup() override;

  void rename(std::string name) override;

  bool is_meshable() const override { return meshable_; }
  /// The categories follow only after the microstructure's recategorize().
  void set_meshable(bool meshable) { meshable_ = meshable; }

  void addPixels(std::vector<ICoord3D> voxels) { add(std::move(voxels)); }
  /// Asks the voxel, in constant time.
  bool pixelInGroup(const ICoord3D& v) const;

  /// Writes PixelGroup(name, meshable) or PixelGroup(name).
  void print(std::ostream& os) const override;

private:
  friend class PixelGroupTable;

  void joining(std::span<const ICoord3D> voxels) override;
  void leaving(std::span<const ICoord3D> voxels) override;

  bool meshable_ = true;
  PixelGroupTable* owner_ = nullptr;
};

/// The groups that a voxel is in.
class GroupList final : public ListAttribute {
public:
  static constexpr std::string_view kind = "PixelGroups";
  std::string_view displayname() const override { return "Groups"; }
};

class PixelGroupAttributeRegistration final : public PxlAttributeRegistration {
public:
  PixelGroupAttributeRegistration() : PxlAttributeRegistration(GroupList::kind) {}

  std::string_view classname() const override { return "PixelGroupAttributeRegistration"; }
  std::string_view modulename() const override { return "radare.SWIG.common.pixelgroup"; }
  std::unique_ptr<PixelAttribute> createAttribute() const override;
  std::unique_ptr<PixelAttributeGlobalData> createAttributeGlobalData() const override;
};

/// Whether the voxel is in the group. Nothing is in a null group.
bool pixelGroupQueryPixel(const CMicrostructure& microstructure, const ICoord3D& v,
                          const PixelGroup* group);
/// The same for a category. For a group that is not meshable, one of its voxels answers for all.
bool pixelGroupQueryCategory(const CMicrostructure& microstructure, int category,
                             const PixelGroup* group);
/// The groups of a category, on the same terms, oldest first.
std::vector<std::string> pixelGroupNames(const CMicrostructure& microstructure, int category);

}  // namespace zem
