/*
 * Stores the material of voxels as attribute values in a table of the microstructure, and reads it
 * back. Assignments and removals go through assign, which passes over inactive voxels;
 * cleanAttributes alone reaches those too. A value holds a weak reference, which tells whether the
 * material still lives, and a serial number, which keeps the value's place in the table when it
 * does not. The comparisons differ in which of the two they trust.
 */
#include "engine/material/materialattribute.h"

#include <algorithm>
#include <ostream>

#include "common/voxels/pixelset.h"

namespace zem {
namespace {

// createAttributeGlobalData must go on returning this type, because cleanAttributes casts the
// table to it to reach erase.
class MaterialAttributeGlobalData final : public PixelAttributeGlobalData {
public:
  using PixelAttributeGlobalData::erase;
};

const PixelAttributeGlobalData& tableOf(const CMicrostructure& microstructure) {
  return microstructure.getAttributeGlobalData<MaterialAttribute>();
}

/// The stored value for that material, which is listed from now on.
const PixelAttribute& intern(CMicrostructure& microstructure, const Material* material) {
  return microstructure.getAttributeGlobalData<MaterialAttribute>().sync(
      std::make_unique<MaterialAttribute>(material));
}

void assign(const Material* material, CMicrostructure& microstructure, const auto& voxels) {
  const bool all = microstructure.allActive();
  const auto isActive = [&](const ICoord3D& v) { return all || microstructure.isActive(v); };
  microstructure.changeAttribute<MaterialAttribute>(
      voxels | std::views::filter(isActive), [&](MaterialAttribute& old) { old.set(material); });
  // Even if no voxel passes the filter, the material gets its entry, so getMaterials lists it.
  intern(microstructure, material);
}

}  // namespace

void MaterialAttribute::set(const Material* material) {
  material_ = material;
  // A copy, since the number must still be readable once the material is freed.
  serial_ = material ? material->objectid() : -1;
}

bool MaterialAttribute::strictLessThan(const PixelAttribute& other) const {
  return serial_ < dynamic_cast<const MaterialAttribute&>(other).serial_;
}

bool MaterialAttribute::operator<(const PixelAttribute& other) const {
  // With serials 4 and 7, a freed 7 takes place -1, level with none and before a living 4, while
  // strictLessThan still sorts it as 7.
  const auto place = [](const MaterialAttribute& value) {
    return value.get() ? value.serial_ : -1;
  };
  return place(*this) < place(dynamic_cast<const MaterialAttribute&>(other));
}

bool MaterialAttribute::numberedBefore(const PixelAttribute& other) const {
  const Material *const a = get(), *const b = dynamic_cast<const MaterialAttribute&>(other).get();
  if (a && b) return MaterialCompare()(a, b);
  // No material comes before a material. When neither value has one, the serial numbers keep two
  // freed materials apart.
  return a || b ? !a : strictLessThan(other);
}

void MaterialAttribute::print(std::ostream& os) const {
  os << (get() ? concat("Material(", get()->name(), ')') : "[No Material]");
}

std::unique_ptr<PixelAttribute> MaterialAttributeRegistration::createAttribute() const {
  return std::make_unique<MaterialAttribute>();
}

std::unique_ptr<PixelAttributeGlobalData> MaterialAttributeRegistration::createAttributeGlobalData()
    const {
  return std::make_unique<MaterialAttributeGlobalData>();
}

// Assigning and removing

void Material::assignToPixels(CMicrostructure& microstructure,
                              std::span<const ICoord3D> voxels) const {
  assign(this, microstructure, voxels);
}

void Material::assignToPixelGroup(CMicrostructure& microstructure, const PixelSet& voxels) const {
  assignToPixels(microstructure, voxels.members());
}

void Material::assignToAllPixels(CMicrostructure& microstructure) const {
  assign(this, microstructure, microstructure.voxels());
}

bool Material::cleanAttributes(CMicrostructure& microstructure) const {
  auto& table = dynamic_cast<MaterialAttributeGlobalData&>(
      microstructure.getAttributeGlobalData<MaterialAttribute>());
  // Interned first so that there is an entry to ask about and erase, even for a material never
  // assigned here.
  const PixelAttribute& own = intern(microstructure, this);
  if (table.inUse(own)) {
    // The range is not filtered, so inactive voxels lose the material too.
    microstructure.changeAttribute<MaterialAttribute>(microstructure.voxels(), [this](auto& old) {
      if (old.get() == this) old.set(nullptr);
    });
  }
  // Comes last, once the voxels have let go of the value.
  table.erase(own);
  return true;
}

void removeMaterialFromPixels(CMicrostructure& microstructure, std::span<const ICoord3D> voxels) {
  assign(nullptr, microstructure, voxels);
}

void removeMaterialFromPixels(CMicrostructure& microstructure, const PixelSet& voxels) {
  removeMaterialFromPixels(microstructure, voxels.members());
}

void removeAllMaterials(CMicrostructure& microstructure) {
  assign(nullptr, microstructure, microstructure.voxels());
}

// Looking up

const Material* getMaterialFromCategory(const CMicrostructure& microstructure, int category) {
  return microstructure.getAttributeFromCategory<MaterialAttribute>(category).get();
}

const Material* getMaterialFromPoint(const CMicrostructure& microstructure, const ICoord3D& voxel) {
  return microstructure.getAttribute<MaterialAttribute>(voxel).get();
}

std::vector<const Material*> getMaterials(const CMicrostructure& microstructure) {
  std::vector<const Material*> materials;
  // Values of none or of a freed material add nulls here, which sortedByName drops.
  for (const auto& value : tableOf(microstructure).values<MaterialAttribute>()) {
    materials.push_back(value.get());
  }
  return sortedByName(std::move(materials));
}

const Material* getMaterial(const CMicrostructure& microstructure, std::string_view name) {
  const std::vector materials = getMaterials(microstructure);
  // Among namesakes the oldest is found, as the list is sorted by name and then by objectid.
  const auto found = std::ranges::find(materials, name, &Material::name);
  return found == materials.end() ? nullptr : *found;
}

TimeStamp getMaterialTimeStamp(const CMicrostructure& microstructure) {
  const PixelAttributeGlobalData& table = tableOf(microstructure);
  TimeStamp latest = timeZero;
  for (const auto& value : table.values<MaterialAttribute>()) {
    // The table also lists materials that no voxel has; their changes must not move the result.
    if (value.get() && table.inUse(value)) latest = std::max(latest, value.get()->getTimeStamp());
  }
  return latest;
}

}  // namespace zem
