// The materials of skeleton elements and of meshes, and the data that properties leave with a mesh.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/material/materialattribute.h"
#include "engine/mesh/meshbuilding.h"
#include "engine/skeleton/skeletonfilter.h"

namespace zem {
namespace {

// Starts at zero and goes up by one per refresh, so a caller can compare two readings to learn
// whether a refresh came between them.
std::atomic<std::uint64_t> materialRefreshes = 0;

/// Leaves a new lastMaterialRefresh() when it goes, by an exception too.
struct CountsRefresh {
  // Copying is deleted because a copy's destructor would count the same refresh twice.
  CountsRefresh() = default;
  CountsRefresh(const CountsRefresh&) = delete;
  CountsRefresh& operator=(const CountsRefresh&) = delete;
  ~CountsRefresh() { materialRefreshes.fetch_add(1); }
};

// Null for an element that came from no skeleton element, as well as for one whose dominant voxel
// has no material.
const Material* materialUnder(const Element& element, const CSkeletonBase& skeleton) {
  const CSkeletonElement* const source = element.get_skeleton_element();
  return source ? source->material(skeleton) : nullptr;
}

}  // namespace

const Material* CSkeletonElement::material(const CSkeletonBase& skeleton) const {
  return getMaterialFromCategory(skeleton.getMicrostructure(), dominantPixel(skeleton));
}

bool MaterialFilter::acceptable(const CSkeletonSelectable& object,
                                const CSkeletonBase& skeleton) const {
  // With material_ "steel", an element of steel passes and one of copper or of no material does
  // not; "<Any>" passes the first two, "<None>" just the last.
  return std::ranges::any_of(object.getElements(), [&](const CSkeletonElement* element) {
    const Material* material = element->material(skeleton);
    return material ? material_ == "<Any>" || material->name() == material_ : material_ == "<None>";
  });
}

void populateWithMaterial(CSkeletonBase& skeleton, FEMesh& mesh, const MasterElement& master,
                          const Material* material) {
  // Without a given material, the lambda below asks for each element's dominant voxel, so the
  // homogeneities are found first. A given material overrides the voxels and needs neither step.
  if (!material) {
    skeleton.cleanUp();
    skeleton.findHomogeneities();
  }
  populate_femesh(skeleton, mesh, master, [&](const CSkeletonElement& element) {
    return material ? material : element.material(skeleton);
  });
}

std::uint64_t lastMaterialRefresh() { return materialRefreshes.load(); }

void Element::refreshMaterial(const CSkeletonBase& skeleton) {
  const CountsRefresh counts;
  const Material* const material = materialUnder(*this, skeleton);
  // An element in a mesh must change through setMaterial, or the mesh's use counts would no longer
  // match its elements.
  if (mesh_) {
    mesh_->setMaterial(*this, material);
  } else {
    material_ = material;
  }
}

void FEMesh::refreshMaterials(const CSkeletonBase& skeleton) {
  const CountsRefresh counts;
  skeleton.findHomogeneities();
  // Every lookup is done before the first change, so one that throws leaves the mesh's materials
  // as they were.
  std::vector<std::pair<Element*, const Material*>> changes;
  for (const auto& list : {elements(), edgements()}) {
    for (Element* element : list) changes.emplace_back(element, materialUnder(*element, skeleton));
  }
  for (const auto& [element, material] : changes) setMaterial(*element, material);
}

std::vector<const Material*> FEMesh::getAllMaterials() const {
  std::vector<const Material*> materials;
  materials.reserve(materialCounts_.size());
  for (const auto& [id, count] : materialCounts_) materials.push_back(count.material.get());
  // The counts are keyed by object id, which says nothing about names, hence the sort.
  return sortedByName(std::move(materials));
}

void FEMesh::setMaterial(Element& element, const Material* material) {
  // The new material is added before the old is removed. If both are the same with one use, the
  // count goes 1, 2, 1; the other order would drop the entry and make it anew.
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
  // An entry goes with its last use, so getAllMaterials lists no material that has lost its
  // elements. A material without an entry is ignored.
  if (entry != materialCounts_.end() && --entry->second.uses == 0) materialCounts_.erase(entry);
}

void FEMesh::set_property_data(const Property& property, std::any data) {
  propertyData_[property.objectid()] = std::move(data);
}

// Points to the stored datum itself, not to a copy, so it must not be kept across a
// set_property_data for the same property.
const std::any* FEMesh::get_property_data(const Property& property) const {
  const auto found = propertyData_.find(property.objectid());
  return found == propertyData_.end() ? nullptr : &found->second;
}

}  // namespace zem
