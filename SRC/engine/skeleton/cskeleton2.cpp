/*
 * Builds, changes and copies the mesh owned by a sheriff, and decides which family member's
 * positions the shared nodes hold. Elements enter through acceptProvisionalElement(), which raises
 * the use counts of segments and faces that removeElement() lowers again. Removal only sets
 * defunct flags and needsCleanUp_; freeRemoved() later recomputes the flags, erases the objects
 * and renumbers the rest. Moves of the sheriff's nodes and switches between deputies both pass
 * through deputize().
 */
#include "engine/skeleton/cskeleton2.h"

#include <algorithm>

#include <vtkPoints.h>

#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {

SkeletonOwner<CSkeleton> newCSkeleton(CMicrostructure& microstructure,
                                      const std::array<bool, 3>& periodicity) {
  const CSkeleton::Domain domain{&microstructure, microstructure.size(), periodicity,
                                 microstructure.microstructureHold()};
  return CSkeleton::keepAlive(std::make_shared<CSkeleton>(CSkeleton::FromFactory(), domain));
}

CSkeleton::CSkeleton(FromFactory, Domain domain)
    : CSkeletonBase(*this, objects_, std::move(domain)),
      boundaries_(std::make_unique<BoundaryTable>()) {}

// Defined here because unique_ptr needs the complete BoundaryTable to delete it, and the header
// only declares that class.
CSkeleton::~CSkeleton() = default;

void CSkeleton::requireOwn(const CSkeletonNode& node) const {
  if (!hasNode(node)) throw ErrProgrammingError(concat(node, " is not in ", *this));
}

CSkeletonNode& CSkeleton::addNode(const Coord3D& position) {
  auto node = std::make_unique<CSkeletonNode>(position, grid_.points());
  for (int axis = 0; axis < 3; ++axis) {
    // The comparison is exact. In a box of 10 by 10 by 10, a node at (0, 5, 10) can move along y
    // only, while one at x = 9.999 counts as interior along x.
    node->setMobility(axis, position[axis] != 0 && position[axis] != domainSize()[axis]);
  }
  return *objects_.nodes.emplace_back(std::move(node));
}

CSkeletonElement& CSkeleton::createElement(const std::array<int, 4>& corners) {
  CSkeletonElement::Nodes nodes;
  std::ranges::transform(corners, nodes.begin(), [this](int i) { return &getNode(i); });
  return acceptProvisionalElement(std::make_unique<CSkeletonElement>(nodes));
}

CSkeletonElement& CSkeleton::acceptProvisionalElement(std::unique_ptr<CSkeletonElement> element) {
  // All checks come before promote(), so a rejected element leaves the skeleton, its nodes and the
  // parents as they were.
  for (const CSkeletonNode* node : element->getNodes()) {
    requireOwn(*node);
    if (std::ranges::count(element->getNodes(), node) > 1) {
      throw ErrProgrammingError("An element needs four different nodes");
    }
  }
  // The count before the insertion is the slot that emplace_back() fills below, which hasElement()
  // relies on.
  element->promote(nelements());
  for (int edge = 0; edge < 6; ++edge) {
    objects_.segments.getOrCreate(element->getSegmentNodes(edge)).increment_nelements();
  }
  for (int face = 0; face < 4; ++face) {
    objects_.faces.getOrCreate(element->getFaceNodes(face)).increment_nelements();
  }
  grid_.elementsChanged();
  return *objects_.elements.emplace_back(std::move(element));
}

void CSkeleton::removeElement(CSkeletonElement& element) {
  if (!hasElement(element)) throw ErrProgrammingError(concat(element, " is not in ", *this));
  // A second removal must stop here, or the segments and faces would be decremented twice for one
  // element.
  if (element.isDefunct()) return;
  element.setDefunct();
  for (CSkeletonNode* node : element.getNodes()) {
    node->removeElement(element);
    if (node->elements().empty()) removeNode(*node);
  }
  for (auto* segment : getElementSegments(*this, element)) segment->decrement_nelements();
  for (auto* face : getElementFaces(*this, element)) face->decrement_nelements();
  setNeedsCleanUp();
}

void CSkeleton::removeNode(CSkeletonNode& node) {
  requireOwn(node);
  node.setDefunct();
  for (CSkeletonSegment* segment : getNodeSegments(*this, node)) segment->setDefunct();
  for (CSkeletonFace* face : getNodeFaces(*this, node)) face->setDefunct();
  setNeedsCleanUp();
}

void CSkeleton::freeRemoved() {
  if (!needsCleanUp_) return;
  markUnused();

  // Whatever else holds objects lets the defunct ones go while they can still be read.
  for (CDeputySkeleton* deputy : livingDeputies_) deputy->dropDefunct();
  boundaries_->dropDefunct();

  const auto defunct = [](const auto& object) { return object->isDefunct(); };
  // erase_if() keeps the order of what stays: if element 1 of 0 to 3 goes, the old 2 and 3 become
  // 1 and 2 in renumber(). Until that has run, hasNode() and hasElement() can't be relied on.
  std::erase_if(objects_.elements, defunct);
  std::erase_if(objects_.nodes, defunct);
  renumber();
  objects_.segments.dropDefunct();
  objects_.faces.dropDefunct();
  // Cleared last, because markUnused() can set it again through removeElements().
  needsCleanUp_ = false;
}

/// Afterwards a node, segment or face is defunct exactly if no element uses it.
void CSkeleton::markUnused() {
  for (CSkeletonNode* node : nodes()) {
    // removeElement() shortens the node's own list as it goes, so the range passed here must be
    // separate from it.
    if (node->isDefunct()) removeElements(node->getElements());
  }
  const auto mark = [](const auto& objects) {
    // Sets the flag both ways. A face whose count fell from 2 to 1 stays, and a node that was
    // added but never used by an element goes.
    for (auto* object : objects) object->setDefunct(object->nElements() == 0);
  };
  mark(nodes());
  mark(segments());
  mark(faces());
}

void CSkeleton::renumber() {
  // The points are refilled in node order. Cells refer to points by number, so they are out of
  // date afterwards too.
  grid_.points().Reset();
  for (CSkeletonNode* node : nodes()) node->appendPoint();
  for (int index = 0; CSkeletonElement * element : elements()) element->index_ = index++;
  grid_.elementsChanged();
}

SkeletonGrid& CSkeleton::cleanGrid() {
  cleanUp();
  return grid_;
}

bool CSkeleton::moveNodeTo(CSkeletonNode& node, const Coord3D& target) {
  requireOwn(node);
  // Without this the target would replace the position of the active deputy, not the sheriff's.
  activate();
  return node.moveTo(target);
}

bool CSkeleton::moveNodeBy(CSkeletonNode& node, const Coord3D& displacement) {
  // Starts from the sheriff's position even while a deputy is active: with x = 2 in the sheriff, 3
  // in the deputy and a displacement of 0.5, the target is 2.5.
  return moveNodeTo(node, nodePositionForSkeleton(node) + displacement);
}

void CSkeleton::copyNodes(CSkeleton& target) const {
  for (CSkeletonNode* node : nodes()) {
    target.objects_.nodes.push_back(node->copy_child(target.grid_.points()));
  }
}

/// With their segments and faces, into a target that holds the last children of the nodes.
void CSkeleton::copyElements(CSkeleton& target) const {
  // Segments and faces go first, so that each is adopted by its parent. acceptProvisionalElement()
  // then finds them and only raises their counts.
  for (CSkeletonSegment* segment : segments()) {
    const auto ends = segment->get_node_children();
    segment->adopt(target.getOrCreateSegment(*ends[0], *ends[1]));
  }
  for (CSkeletonFace* face : faces()) {
    const auto corners = face->get_node_children();
    face->adopt(target.getOrCreateFace(*corners[0], *corners[1], *corners[2]));
  }
  for (CSkeletonElement* element : elements()) {
    target.acceptProvisionalElement(element->copy_child());
  }
}

void CSkeleton::addDeputy(CDeputySkeleton& deputy) {
  deputies_.push_back(&deputy);
  livingDeputies_.push_back(&deputy);
}

void CSkeleton::removeDeputy(const CDeputySkeleton& deputy) {
  if (activeDeputy_ == &deputy) activate();
  // The deputy stays in livingDeputies_, so freeRemoved() still tells it to drop defunct objects
  // until forgetDeputy() is called.
  std::erase(deputies_, &deputy);
}

void CSkeleton::forgetDeputy(const CDeputySkeleton& deputy) {
  removeDeputy(deputy);
  std::erase(livingDeputies_, &deputy);
}

void CSkeleton::deputize(CDeputySkeleton* deputy) {
  if (deputy == activeDeputy_) return;
  // The old deputy has to withdraw before the new one swaps its positions in, since a deputy's
  // positions are kept relative to the sheriff's and not to another deputy's.
  if (activeDeputy_) activeDeputy_->deactivate();
  activeDeputy_ = deputy;
  if (deputy) deputy->swapPositions();
}

Coord3D CSkeleton::nodePositionForSkeleton(const CSkeletonNode& node) const {
  return activeDeputy_ ? activeDeputy_->originalPosition(node) : node.position();
}

}  // namespace zem
