/*
 * Resolves the chosen name to a target once, in precompute, so that includeVoxel has only pointers
 * to compare for each voxel.
 */
#include "engine/material/materialvoxelfilter.h"

#include "engine/material/materialattribute.h"

namespace zem {

bool VoxelMaterialFilter::precompute() {
  const CMicrostructure* const grid = getMicrostructure();
  if (!grid) return false;
  material_ = {};
  if (name_ == "<None>") {
    target_ = Target::none;
  } else if (name_ == "<Any>") {
    target_ = Target::any;
  } else {
    target_ = Target::named;
    material_ = getMaterial(*grid, name_);
  }
  return true;
}

bool VoxelMaterialFilter::includeVoxel(const ICoord3D& v) const {
  const Material* const material = getMaterialFromPoint(microstructure(), v);
  switch (target_) {
    case Target::none: return material == nullptr;
    case Target::any: return material != nullptr;
    // Without the null check, an unknown name or a freed material, both null in material_, would
    // match the voxels that have no material.
    case Target::named: return material && material == material_.get();
  }
  return false;
}

}  // namespace zem
