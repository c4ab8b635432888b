/*
 * Lets a family of skeletons share the same nodes by storing, for each moved node, whichever
 * position the node does not have at the moment. The methods that move a node first activate this
 * deputy, then write to the shared node. Swapping exchanges stored and current positions, so one
 * map serves both states, and nodePositionForSkeleton() and getMovedNodes() check activated() to
 * know what an entry means.
 */
#include "engine/skeleton/cdeputyskeleton.h"

#include <utility>

namespace zem {

SkeletonOwner<CDeputySkeleton> newCDeputySkeleton(CSkeletonBase& skeleton) {
  using Deputy = CDeputySkeleton;
  return Deputy::keepAlive(std::make_shared<Deputy>(Deputy::FromFactory(), skeleton));
}

CDeputySkeleton::CDeputySkeleton(FromFactory, CSkeletonBase& skeleton)
    : CSkeletonBase(&skeleton),
      sheriff_(skeleton.sheriffSkeleton().shared_from_this()),
      storedPositions_(skeleton.getMovedNodes()) {
  sheriff_->addDeputy(*this);
}

CDeputySkeleton::~CDeputySkeleton() { sheriff_->forgetDeputy(*this); }

Coord3D CDeputySkeleton::originalPosition(const CSkeletonNode& node) const {
  const auto stored = storedPositions_.find(&node);
  return stored == storedPositions_.end() ? node.position() : stored->second;
}

Coord3D CDeputySkeleton::nodePositionForSkeleton(const CSkeletonNode& node) const {
  if (activated()) return node.position();
  const auto stored = storedPositions_.find(&node);
  return stored == storedPositions_.end() ? sheriff_->nodePositionForSkeleton(node)
                                          : stored->second;
}

NodePositionMap CDeputySkeleton::getMovedNodes() const {
  NodePositionMap moved = storedPositions_;
  if (activated()) {
    for (auto& [node, position] : moved) position = node->position();
  }
  return moved;
}

bool CDeputySkeleton::moveNodeTo(CSkeletonNode& node, const Coord3D& target) {
  sheriff_->requireOwn(node);
  activate();
  // Activation has to come before this entry is made, since only then is the node's present
  // position the sheriff's. try_emplace keeps that first position through later moves.
  storedPositions_.try_emplace(&node, node.position());
  return node.moveTo(target);
}

bool CDeputySkeleton::moveNodeBy(CSkeletonNode& node, const Coord3D& displacement) {
  // The start is this deputy's own position, which may differ from node.position() while another
  // member is active.
  return moveNodeTo(node, nodePositionForSkeleton(node) + displacement);
}

void CDeputySkeleton::moveNodeBack(CSkeletonNode& node) {
  activate();
  node.moveBack();
  // Once back at the sheriff's position, the node no longer counts as moved.
  if (node.position() == originalPosition(node)) storedPositions_.erase(&node);
}

void CDeputySkeleton::swapPositions() {
  for (auto& [node, stored] : storedPositions_) {
    // With (1,0,0) stored and the node at (0,0,0), the node goes to (1,0,0) and (0,0,0) is stored.
    node->unconstrainedMoveTo(std::exchange(stored, node->position()));
  }
}

void CDeputySkeleton::deactivate() {
  swapPositions();
  // To undo that swap would give this deputy's position to another member of the family.
  for (CSkeletonNode* node : std::views::keys(storedPositions_)) node->forgetMove();
}

void CDeputySkeleton::dropDefunct() {
  std::erase_if(storedPositions_, [](const auto& entry) { return entry.first->isDefunct(); });
}

}  // namespace zem
