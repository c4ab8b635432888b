// Provisional changes: a modification of a skeleton that is judged before it is made.
//
// A change is built, then judged any number of times, then accepted at most once, or dropped.
// Judging a sheriff's change moves its nodes in the skeleton and back again, so between calls the
// skeleton is as it was, also when a call throws; a deputy's change is judged from where its nodes
// would go. A change is used by the thread that runs the modification, while no other thread reads
// the skeleton; only a deputy's changes may be judged on several threads at once
// (DeputyProvisionalChanges::judge()).
//
//   ProvisionalChanges change(skeleton, "swap");
//   change.removeElement(old);
//   change.insertElement(std::make_unique<CSkeletonElement>(nodes, old.getParents()));
//   if (criterion.isChangeGood(&change)) change.accept();
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {

/// A node's proposed position, and its freedom along x, y and z once the change is accepted.
struct MoveNode {
  CSkeletonNode* node;
  Coord3D position;
  /// None keeps the node's own.
  std::optional<std::array<bool, 3>> mobility;
};

class ProvisionalChangesBase {
public:
  virtual ~ProvisionalChangesBase() = default;
  ProvisionalChangesBase(const ProvisionalChangesBase&) = delete;
  ProvisionalChangesBase& operator=(const ProvisionalChangesBase&) = delete;

  /// What kind of change this is: "mergeNode", "fiddlenodes", ...
  const std::string& reason() const { return reason_; }
  /// In the order of the moveNode() calls. A node may be listed more than once: its last entry
  /// holds.
  const std::vector<MoveNode>& movedNodes() const { return movedNodes_; }

  /// Whether an element would be illegal afterwards.
  virtual bool illegal() = 0;
  /// Whether more elements would be suspect afterwards than before.
  virtual bool suspect() = 0;
  /// The mean energy of the elements after the change less that before. Computed by the first
  /// call: a change that is altered afterwards keeps it.
  double deltaE(double alpha);

  /// The node moves only along its free axes, judged by the mobility it has now.
  virtual void moveNode(CSkeletonNode& node, const Coord3D& position,
                        std::optional<std::array<bool, 3>> mobility = std::nullopt) = 0;
  virtual void accept() = 0;
  /// Takes out of the skeleton the nodes that were added for this change alone.
  virtual void removeAddedNodes() {}

protected:
  explicit ProvisionalChangesBase(std::string reason) : reason_(std::move(reason)) {}

  virtual double computeDeltaE(double alpha) = 0;

  std::vector<MoveNode> movedNodes_;

private:
  std::optional<double> deltaE_;
  std::string reason_;
};

/// The replacement of a segment (N = 2) or a face (N = 3) by the one of the given nodes, in the
/// groups and boundaries that hold the old one.
template <int N>
class SkeletonSubstitution {
public:
  using Replaced = std::conditional_t<N == 2, CSkeletonSegment, CSkeletonFace>;

  SkeletonSubstitution(Replaced& replaced, const NodeArray<N>& nodes)
      : replaced_(&replaced), nodes_(nodes), key_(nodes) {}

  Replaced& replaced() const { return *replaced_; }
  /// Null if two of the nodes are one, or the skeleton lacks the object.
  Replaced* getSubstitute(const CSkeleton& skeleton) const;
  /// Gives the old object's parents to the substitute too, unless that is missing, defunct or
  /// used by no element. The old one keeps them, so a link is never one-sided.
  void substitute(const CSkeleton& skeleton) const;

  /// By the old object, then by the sorted nodes: the first of equal substitutions stays.
  friend bool operator<(const SkeletonSubstitution& a, const SkeletonSubstitution& b) {
    return std::pair(a.replaced_->getUid(), a.key_) < std::pair(b.replaced_->getUid(), b.key_);
  }

private:
  Replaced* replaced_;
  NodeArray<N> nodes_;
  CSkeletonMultiNodeKey key_;
};

using SegmentSubstitution = SkeletonSubstitution<2>;
using FaceSubstitution = SkeletonSubstitution<3>;

/// A change of a sheriff: node moves with new mobility, new, removed and replaced elements, and
/// replaced segments and faces.
class ProvisionalChanges : public ProvisionalChangesBase {
public:
  using ElementSet = UidSet<CSkeletonElement>;
  using ElementPair = std::pair<CSkeletonElement*, CSkeletonElement*>;
  using Substitutions = std::set<ElementPair, CSkeletonSelectablePairLTUid>;

  ProvisionalChanges(CSkeleton& skeleton, std::string reason);
  /// Frees the new elements that were never accepted.
  ~ProvisionalChanges() override;

  CSkeleton& skeleton() const { return skeleton_; }

  // Building

  void moveNode(CSkeletonNode& node, const Coord3D& position,
                std::optional<std::array<bool, 3>> mobility = std::nullopt) override;
  void removeElement(CSkeletonElement& element);
  void removeElements(std::span<CSkeletonElement* const> elements);
  /// A provisional element on nodes of the skeleton.
  void insertElement(std::unique_ptr<CSkeletonElement> element);
  /// The provisional element takes the old one's place.
  void substituteElement(CSkeletonElement& old, std::unique_ptr<CSkeletonElement> replacement);
  /// The segment of the two nodes takes the old one's place, and so do the faces that join them
  /// to the third node of each face of the old segment, unless that node is one of them.
  void substituteSegment(CSkeletonSegment& old, CSkeletonNode& a, CSkeletonNode& b);
  void substituteSegment(CSkeletonSegment& old, const CSkeletonSegment& replacement);
  void substituteFace(CSkeletonFace& old, CSkeletonNode& a, CSkeletonNode& b, CSkeletonNode& c);
  void substituteFace(CSkeletonFace& old, const CSkeletonFace& replacement);

  // What it holds

  const ElementSet& removed() const { return removed_; }
  const ElementSet& inserted() const { return inserted_; }
  const Substitutions& substitutions() const { return substitutions_; }
  /// Every element that it touches, as it is now.
  const ElementSet& oldElements() const { return oldElements_; }
  /// Every element that it leaves in place of those.
  const ElementSet& newElements() const { return newElements_; }

  // Judging

  /// Counts a suspect element as illegal too.
  bool illegal() override;
  bool suspect() override;
  /// Puts every moved node where its last entry says, and back. Calls must alternate.
  virtual void makeNodeMove();
  virtual void moveNodeBack();

  /// Makes the change: moves the nodes and sets their mobility, gives the new elements their
  /// place and their new segments and faces the parents of those they replace, carries over the
  /// replaced segments and faces, removes what goes, and leaves the skeleton to be cleaned up.
  void accept() override;

  // Diagnostics, which write to zemcerr

  /// Throws ErrProgrammingError if the change alters the total volume by more than 0.1%.
  void checkVolume();
  /// Also reports each new element that is illegal, or lacks a neighbour across an inner face.
  void sanityCheck();

protected:
  double computeDeltaE(double alpha) override;

private:
  /// Hands the new element over to the skeleton.
  void acceptElement(CSkeletonElement& element);

  CSkeleton& skeleton_;
  ElementSet removed_, inserted_;
  Substitutions substitutions_;
  std::set<SegmentSubstitution> segmentSubstitutions_;
  std::set<FaceSubstitution> faceSubstitutions_;
  ElementSet oldElements_, newElements_;
  std::vector<std::unique_ptr<CSkeletonElement>> provisional_;
};

/// Moves one node onto another, which takes its place in the elements that survive.
class ProvisionalMerge final : public ProvisionalChanges {
public:
  ProvisionalMerge(CSkeleton& skeleton, CSkeletonNode& merged, CSkeletonNode& kept)
      : ProvisionalChanges(skeleton, "mergeNode"), merged_(merged), kept_(kept) {}

  CSkeletonNode& mergedNode() const { return merged_; }
  CSkeletonNode& keptNode() const { return kept_; }
  /// The kept node takes the merged one's parents, and the merged one is removed.
  void accept() override;

private:
  CSkeletonNode& merged_;
  CSkeletonNode& kept_;
};

/// A change that needs nodes which were added to the skeleton for it alone.
class ProvisionalInsertion final : public ProvisionalChanges {
public:
  using ProvisionalChanges::ProvisionalChanges;

  void addNode(CSkeletonNode& node) { addedNodes_.push_back(&node); }
  const std::vector<CSkeletonNode*>& addedNodes() const { return addedNodes_; }
  void removeAddedNodes() override;

private:
  std::vector<CSkeletonNode*> addedNodes_;
};

/// The change that merges `node` into `target`; null, with nothing changed, if the node cannot go
/// there, no segment joins them, or an element that stays would turn illegal. The elements that
/// survive keep their parents, and so their groups and selection.
std::unique_ptr<ProvisionalChanges> mergeNode(CSkeleton& skeleton, CSkeletonNode& node,
                                              CSkeletonNode& target);

/// The homogeneity of tetrahedra by their corners, each found once. Changes that are judged one
/// after another often put an element in the same place, and may share one. It is good while
/// the voxels and the skeleton's boundaries of categories stay as they are.
class HomogeneityMemo {
public:
  explicit HomogeneityMemo(const CSkeletonBase& skeleton) : vsbs_(skeleton.buildVSBs()) {}

  /// Of a place that prefetch() has found; any other is an ErrProgrammingError. Any number of
  /// threads may ask at once.
  const HomogeneityData& at(const tet::Corners& corners) const;
  /// Null if it has not found the place yet. Any number of threads may ask at once.
  const HomogeneityData* find(const tet::Corners& corners) const;
  /// Finds those that it lacks, on all cores.
  void prefetch(std::span<const tet::Corners> corners);

private:
  struct CornerHash {
    std::size_t operator()(const tet::Corners& corners) const;
  };
  using Shard = std::unordered_map<tet::Corners, HomogeneityData, CornerHash>;

  /// The places apart by the top bits of their hashes, so that prefetch() fills each shard on
  /// one core and the others at the same time.
  static constexpr int shardBits = 6;
  static std::size_t shardOf(const tet::Corners& corners);
  /// Finds the place, unless the shard has it.
  void fill(Shard& shard, const tet::Corners& corners);

  const VoxelSetBoundaries& vsbs_;
  std::array<Shard, std::size_t{1} << shardBits> shards_;
};

/// A change of a deputy, which can only move nodes. Its mean energies count an element once for
/// each moved node that it holds. It is judged from where its nodes would go, without moving them,
/// in the deputy, which judging activates.
class DeputyProvisionalChanges final : public ProvisionalChangesBase {
public:
  /// With a memo, the homogeneity of the moved elements comes from it, and not from their caches.
  DeputyProvisionalChanges(CDeputySkeleton& skeleton, std::string reason,
                           HomogeneityMemo* memo = nullptr)
      : ProvisionalChangesBase(std::move(reason)), skeleton_(skeleton), memo_(memo) {}

  CDeputySkeleton& skeleton() const { return skeleton_; }
  /// The elements of the moved nodes, once for each.
  const std::vector<CSkeletonElement*>& elements() const { return elements_; }

  /// The mobility is not read.
  void moveNode(CSkeletonNode& node, const Coord3D& position,
                std::optional<std::array<bool, 3>> mobility = std::nullopt) override;
  /// Computed once, like suspect(). A suspect element does not count.
  bool illegal() override;
  bool suspect() override;
  /// Moves the nodes in the deputy, which it activates, and keeps the homogeneity that deltaE()
  /// found for the new positions.
  void accept() override;

  void makeNodeMove();
  void moveNodeBack();

  /// Finds what a criterion asks of the change, so that the asking costs nothing: illegal(),
  /// suspect() and, for a change that is neither, deltaE(alpha), with the homogeneity of the moved
  /// elements on all cores. Without a memo it writes nothing outside the change but the caches of
  /// its elements that are not current, so changes without a common element of an active deputy
  /// may be judged at once, after its buildVSBs(), while no thread alters the skeleton. With a
  /// memo, after lookUp(), addPlaces(), refreshElements() and the memo's prefetch() of the places,
  /// it writes nothing outside the change, so that changes of one deputy may be judged at once
  /// whatever elements they share.
  void judge(double alpha);
  /// illegal(), suspect() and, for a change that is neither, the homogeneity that the memo has
  /// found of its elements where it puts them. Writes nothing outside the change.
  void lookUp();
  /// The places of its elements that lookUp() did not find in the memo, of which deltaE() would
  /// ask it, if the change is neither illegal nor suspect. Whether it is.
  bool addPlaces(std::vector<tet::Corners>& places);
  /// Brings the caches of its elements that deltaE(alpha) weighs where they are up to date.
  void refreshElements(double alpha);

protected:
  double computeDeltaE(double alpha) override;

private:
  /// An element of the moved nodes, where the change puts it.
  struct Placed {
    CSkeletonElement* element;
    tet::Corners corners;
    bool leaves;    ///< whether one of its corners leaves its place
    bool measured;  ///< whether `homogeneity` holds
    HomogeneityData homogeneity;
  };

  /// Each of elements() once, in its first place there; found once.
  const std::vector<Placed>& placed();
  bool judgeable() { return !illegal() && !suspect(); }
  const Placed& placedOf(const CSkeletonElement& element);
  /// The homogeneity of the placed elements, on all cores; found once.
  void findMovedHomogeneity();

  CDeputySkeleton& skeleton_;
  HomogeneityMemo* memo_;
  std::vector<CSkeletonElement*> elements_;
  std::optional<bool> illegal_, suspect_;
  std::vector<Placed> placed_;
  bool isPlaced_ = false, homogeneityFound_ = false;
};

}  // namespace zem
