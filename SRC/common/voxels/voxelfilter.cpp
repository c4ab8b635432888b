/*
 * Keeps a locked list of the living filters and carries out their part in a pass over the voxels.
 * Simple filters ask their microstructure, or a group looked up once per pass, while composites
 * relay each step and setting to operands that they reach through weak references. A freed operand
 * makes precompute() false, but the other relayed calls skip it. What a draw must hold is gathered
 * recursively through objects that outlive the filters.
 */
#include "common/voxels/voxelfilter.h"

#include <algorithm>

#include "common/runtime/immortal.h"
#include "common/runtime/lock.h"

namespace zem {
namespace {

struct Registry {
  RecordLock lock;  // guards the other two
  std::vector<VoxelFilter*> all;
  int nextID = 0;
};

Immortal<Registry> registry;

}  // namespace

VoxelFilter::VoxelFilter() {
  // Listing and numbering under one key keep the list in order of id, even when several threads
  // make filters.
  const KeyHolder held(registry->lock);
  registry->all.push_back(this);
  id_ = registry->nextID++;
}

VoxelFilter::~VoxelFilter() {
  const KeyHolder held(registry->lock);
  std::erase(registry->all, this);
}

std::vector<VoxelFilter*> getVoxelFilters() {
  const KeyHolder held(registry->lock);
  return registry->all;
}

void VoxelFilterHolds::add(ReachedHolds& holds) const {
  holds.push_back({own, true});
  {
    // The key covers only the microstructure's hold, which can change later; the operands are
    // fixed once the filter is made. It is released before the recursion, so no two of these
    // mutexes are held at once.
    const std::lock_guard key(mutex_);
    if (microstructure_) holds.push_back({microstructure_});
  }
  for (const auto& operand : operands_) operand->add(holds);
}

void VoxelFilterHolds::setMicrostructure(HoldRef hold) {
  const std::lock_guard key(mutex_);
  microstructure_ = std::move(hold);
}

void VoxelFilterHolds::addOperand(std::shared_ptr<const VoxelFilterHolds> operand) {
  operands_.push_back(std::move(operand));
}

void VoxelFilter::setMicrostructure(const CMicrostructure* microstructure) {
  holds_->setMicrostructure(microstructure ? microstructure->microstructureHold() : nullptr);
  microstructure_ = microstructure;
}

void VoxelFilter::setModified() {
  if (FilteredLayer* layer = layer_.get()) layer->setModified();
}

bool ActiveVoxels::includeVoxel(const ICoord3D& v) const { return microstructure().isActive(v); }

bool SelectedVoxels::includeVoxel(const ICoord3D& v) const {
  return microstructure().isSelected(v);
}

bool VoxelGroupFilter::precompute() {
  const CMicrostructure* ms = getMicrostructure();
  // Looked up here so that includeVoxel() need not search by name for each voxel.
  group_ = ms ? ms->findGroup(name_) : nullptr;
  return group_.get() != nullptr;
}

bool VoxelGroupFilter::includeVoxel(const ICoord3D& v) const {
  const PixelGroup* group = group_.get();
  return group && group->pixelInGroup(v);
}

void CompositeVoxelFilter::forEachOperand(const auto& visit) {
  for (const WeakRef<VoxelFilter>& operand : operands_) {
    if (VoxelFilter* filter = operand.get()) visit(*filter);
  }
}

bool CompositeVoxelFilter::precompute() {
  return std::ranges::all_of(operands_, [](const WeakRef<VoxelFilter>& operand) {
    return operand.get() && operand.get()->precompute();
  });
}

void CompositeVoxelFilter::postcompute() {
  forEachOperand([](VoxelFilter& operand) { operand.postcompute(); });
}

// The base is not called, so a composite has no microstructure itself and its holds name one only
// through its operands.
void CompositeVoxelFilter::setMicrostructure(const CMicrostructure* microstructure) {
  forEachOperand([=](VoxelFilter& operand) { operand.setMicrostructure(microstructure); });
}

void CompositeVoxelFilter::setCanvasLayer(FilteredLayer* layer) {
  VoxelFilter::setCanvasLayer(layer);
  forEachOperand([=](VoxelFilter& operand) { operand.setCanvasLayer(layer); });
}

}  // namespace zem
