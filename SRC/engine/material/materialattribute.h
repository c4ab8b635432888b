// The material of each voxel. Material has the functions that assign it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/voxels/cmicrostructure.h"
#include "engine/material/material.h"

namespace zem {

/// A material, or none. Voxels of different materials lie in different categories.
class MaterialAttribute final : public PixelAttribute {
public:
  static constexpr std::string_view kind = "Material";

  explicit MaterialAttribute(const Material* material = nullptr) { set(material); }

  /// Null also once the material has been freed.
  const Material* get() const { return material_.get(); }
  void set(const Material* material);

  bool strictLessThan(const PixelAttribute& other) const override;
  /// As strictLessThan, except that a material that has been freed is no material: its voxels
  /// join those that have none.
  bool operator<(const PixelAttribute& other) const override;
  bool numberedBefore(const PixelAttribute& other) const override;
  /// Writes Material(name) or [No Material].
  void print(std::ostream& os) const override;

private:
  WeakRef<const Material> material_;
  int serial_;  // keeps its place in the table after the material is gone
};

class MaterialAttributeRegistration final : public PxlAttributeRegistration {
public:
  MaterialAttributeRegistration() : PxlAttributeRegistration(MaterialAttribute::kind) {}

  std::string_view classname() const override { return "MaterialAttributeRegistration"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.material"; }
  std::unique_ptr<PixelAttribute> createAttribute() const override;
  std::unique_ptr<PixelAttributeGlobalData> createAttributeGlobalData() const override;
};

// Voxels that are not active keep their material.

void removeMaterialFromPixels(CMicrostructure& microstructure, std::span<const ICoord3D> voxels);
void removeMaterialFromPixels(CMicrostructure& microstructure, const PixelSet& voxels);
void removeAllMaterials(CMicrostructure& microstructure);

// These give null for no material. A category or voxel that does not exist is an
// ErrProgrammingError.

const Material* getMaterialFromCategory(const CMicrostructure& microstructure, int category);
const Material* getMaterialFromPoint(const CMicrostructure& microstructure, const ICoord3D& voxel);

/// All that were assigned and not cleaned away since, in use or not, by name.
std::vector<const Material*> getMaterials(const CMicrostructure& microstructure);
/// The first of those with that name, or null.
const Material* getMaterial(const CMicrostructure& microstructure, std::string_view name);
/// The latest time stamp of the materials that some voxel has; timeZero if there is none.
TimeStamp getMaterialTimeStamp(const CMicrostructure& microstructure);

}  // namespace zem
