// The voxel filter that shows the voxels of one material, of any material, or of none.
#pragma once

#include <string>

#include "common/voxels/voxelfilter.h"
#include "engine/material/material.h"

namespace zem {

/// Knows its material by name, and looks it up among those of the microstructure's voxels at each
/// precompute(), so that a material given that name later is found at the next pass. The names
/// "<None>" and "<Any>" stand for the voxels without a material and those with one.
class VoxelMaterialFilter final : public VoxelFilter {
public:
  explicit VoxelMaterialFilter(std::string name) : name_(std::move(name)) {}

  std::string_view classname() const override { return "VoxelMaterialFilter"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.materialvoxelfilter"; }

  /// False without a microstructure.
  bool precompute() override;
  /// A name that no voxel's material has accepts no voxel.
  bool includeVoxel(const ICoord3D& v) const override;

private:
  enum class Target { none, any, named };

  std::string name_;
  Target target_ = Target::named;
  WeakRef<const Material> material_;  // of the last pass; null if no voxel had it
};

}  // namespace zem
