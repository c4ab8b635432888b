/*
 * Decides which elements and nodes belong to a material or a voxel group. Elements are tested on
 * each call, while the first node query gathers the nodes of all accepted elements into a table
 * that later queries share.
 */
#include "engine/subproblem/subproblemkinds.h"

#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelgroup.h"
#include "engine/material/material.h"
#include "engine/skeleton/cskeletonelement.h"

namespace zem {

bool PredicateSubProblem::containsNode(const Node& node) const {
  if (!hasNode_) {
    std::vector<bool> found(mesh().nnodes());
    for (const Element* element : elements()) {
      for (const Node* member : element->nodes()) {
        found[checkedIndex(member->index(), found.size())] = true;
      }
    }
    hasNode_ = std::move(found);
  }
  // A node numbered beyond the table, such as one added since it was built, counts as outside.
  return node.index() < std::ssize(*hasNode_) && (*hasNode_)[node.index()];
}

CMaterialSubProblem::CMaterialSubProblem(const Material& material) : material_(&material) {}

bool CMaterialSubProblem::contains(const Element& element) const {
  // Without the first test, a freed material's null would match elements that have no material.
  return element.material() && element.material() == material_.get();
}

std::vector<const Material*> CMaterialSubProblem::getMaterials() const {
  return sortedByName({material_.get()});
}

const PixelGroup* CPixelGroupSubProblem::group() const {
  const CMicrostructure& microstructure = get_microstructure();
  const PixelGroup* const known = group_.get();
  // Looking up the group's current name follows a renaming and notices a removal.
  if (!known || microstructure.findGroup(known->name()) != known) {
    group_ = microstructure.findGroup(groupName_);
  }
  return group_.get();
}

bool CPixelGroupSubProblem::contains(const Element& element) const {
  const int category = element.skeletonElement().dominantPixel(mesh().skeleton());
  return pixelGroupQueryCategory(get_microstructure(), category, group());
}

}  // namespace zem
