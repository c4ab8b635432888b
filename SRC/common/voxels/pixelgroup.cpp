/*
 * Keeps the group lists that voxels carry in step with the groups. joining() and leaving() edit
 * the GroupList of the given voxels through the microstructure and then call recategorize(), and
 * the queries read those lists rather than the set. A list that no voxel has any more is freed at
 * once.
 */
#include "common/voxels/pixelgroup.h"

#include "common/voxels/cmicrostructure.h"

namespace zem {
namespace {

/// Keeps no list that is not in use, so a group that has left its voxels is in no list at all.
class GroupListGlobalData final : public PixelAttributeGlobalData {
  void onUnused(const PixelAttribute& list) override { erase(list); }
};

}  // namespace

PixelGroup::PixelGroup(std::string name, const ICoord3D& size, CMicrostructure& microstructure)
    : PixelSet(size, microstructure), SubAttribute(std::move(name)) {}

// The new group gets a serial of its own, so no list takes it for the other.
PixelGroup::PixelGroup(std::string name, const PixelGroup& other)
    : PixelSet(other), SubAttribute(std::move(name)), meshable_(other.meshable_) {}

PixelGroup::~PixelGroup() {
  // Lists hold bare pointers to the group, so it must leave them while it still exists.
  if (!empty()) clear();
  if (owner_) owner_->forget(*this);
}

void PixelGroup::rename(std::string name) {
  // The owner unlists the group while it has its old name and lists it again under the new one. A
  // group that was not listed stays unlisted.
  const bool listed = owner_ && owner_->unlist(*this);
  SubAttribute::rename(std::move(name));
  if (listed) owner_->list(*this);
}

void PixelGroup::joining(std::span<const ICoord3D> voxels) {
  CMicrostructure& ms = microstructure();
  ms.changeAttribute<GroupList>(voxels, [this](GroupList& list) { list.add(*this); });
  ms.recategorize();
}

void PixelGroup::leaving(std::span<const ICoord3D> voxels) {
  CMicrostructure* ms = getMicrostructure();
  // Without a microstructure, or without a GroupList attribute in it, there are no lists to edit.
  if (!ms || !ms->hasAttribute<GroupList>()) return;
  // Removal is by serial, not by name, so a namesake stays in the list.
  ms->changeAttribute<GroupList>(voxels, [this](GroupList& list) { list.remove(*this); });
  ms->recategorize();
}

bool PixelGroup::pixelInGroup(const ICoord3D& v) const {
  return pixelGroupQueryPixel(microstructure(), v, this);
}

void PixelGroup::print(std::ostream& os) const {
  os << "PixelGroup(" << name() << (meshable_ ? ", meshable)" : ")");
}

std::unique_ptr<PixelAttribute> PixelGroupAttributeRegistration::createAttribute() const {
  return std::make_unique<GroupList>();
}

std::unique_ptr<PixelAttributeGlobalData>
PixelGroupAttributeRegistration::createAttributeGlobalData() const {
  return std::make_unique<GroupListGlobalData>();
}

bool pixelGroupQueryPixel(const CMicrostructure& microstructure, const ICoord3D& v,
                          const PixelGroup* group) {
  // A null group gives false, since contains() tests the pointer first.
  return microstructure.getAttribute<GroupList>(v).contains(group);
}

bool pixelGroupQueryCategory(const CMicrostructure& microstructure, int category,
                             const PixelGroup* group) {
  return microstructure.getAttributeFromCategory<GroupList>(category).contains(group);
}

std::vector<std::string> pixelGroupNames(const CMicrostructure& microstructure, int category) {
  // The names come oldest group first, not alphabetically, and namesakes are repeated.
  return microstructure.getAttributeFromCategory<GroupList>(category).names();
}

}  // namespace zem
