// The members of FEMesh that keep its materials and its properties' data.
#include "engine/material/material.h"

namespace zem {

std::vector<const Material*> FEMesh::getAllMaterials() const {
  std::vector<const Material*> materials;
  for (const auto& [id, count] : materialCounts_) materials.push_back(count.material.get());
  return sortedByName(std::move(materials));
}

void FEMesh::setMaterial(Element& element, const Material* material) {
  addMaterial(material);
  removeMaterial(std::exchange(element.material_, material).get());
}

void FEMesh::addMaterial(const Material* material) {
  if (!material) return;
  MaterialCount& count = materialCounts_[material->objectid()];
  if (count.uses++ == 0) count.material = material;
}

void FEMesh::removeMaterial(const Material* material) {
  if (!material) return;
  const auto entry = materialCounts_.find(material->objectid());
  if (entry != materialCounts_.end() && --entry->second.uses == 0) materialCounts_.erase(entry);
}

void FEMesh::set_property_data(const Property& property, std::any data) {
  propertyData_[property.objectid()] = std::move(data);
}

const std::any* FEMesh::get_property_data(const Property& property) const {
  const auto found = propertyData_.find(property.objectid());
  return found == propertyData_.end() ? nullptr : &found->second;
}

}  // namespace zem
