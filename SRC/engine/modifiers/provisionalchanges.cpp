/*
 * Works out what a local change to a tetrahedral mesh would do to energy, legality and suspect
 * elements, and carries it out on accept(). A caller records moves, removals, insertions or
 * substitutions first, then asks its questions, then accepts the change or drops it. The variant
 * for a full skeleton answers by putting the nodes at their new places, measuring and putting them
 * back. The variant for a deputy computes the corners its elements would have and leaves the nodes
 * alone until accept(), so several changes can be judged at once. Homogeneity, the costly part, is
 * clipped per element or read from a memo filled beforehand.
 */
#include "engine/modifiers/provisionalchanges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <unordered_set>

#include "common/runtime/parallel.h"
#include "common/runtime/scopeexit.h"
#include "common/runtime/zemcerr.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/domainbox.h"
#include "engine/skeleton/location.h"

namespace zem {
namespace {

/// Calls visit(move) for the last entry of each node. Moving each node once is what lets
/// moveBack() restore it.
void forLastMoves(const std::vector<MoveNode>& moves, const auto& visit) {
  // Quadratic in the number of moves, which suits short lists. For the moves A to p, B to q, A to
  // r, the first entry is passed over because a later one names A, and the visits are B to q, then
  // A to r.
  for (auto move = moves.begin(); move != moves.end(); ++move) {
    const auto same = [&](const MoveNode& later) { return later.node == move->node; };
    if (std::none_of(move + 1, moves.end(), same)) visit(*move);
  }
}

/// Puts the change's nodes where it moves them for the lifetime of the scope.
class TrialMove {
public:
  explicit TrialMove(ProvisionalChanges& change) : change_(change) { change_.makeNodeMove(); }
  ~TrialMove() {
    // An exception that leaves a destructor ends the program, and a way back broken off halfway
    // would leave nodes at their trial places, so cancellation is held off until the nodes are
    // back.
    const NoCancellation noCancellation;
    change_.moveNodeBack();
  }
  TrialMove(const TrialMove&) = delete;
  TrialMove& operator=(const TrialMove&) = delete;

private:
  ProvisionalChanges& change_;
};

int countSuspect(const auto& elements) {
  return static_cast<int>(
      std::ranges::count_if(elements, [](const CSkeletonElement* e) { return e->suspect(); }));
}

double sumEnergy(const CSkeletonBase& skeleton, const auto& elements, double alpha) {
  double sum = 0;
  for (const CSkeletonElement* element : elements) sum += element->energyTotal(skeleton, alpha);
  return sum;
}

double sumVolume(const auto& elements) {
  double sum = 0;
  for (const CSkeletonElement* element : elements) sum += element->volume();
  return sum;
}

/// Makes the new object a child of each of the old one's parents.
void inheritParents(const CSkeletonSelectable& old, CSkeletonSelectable& replacement) {
  // The link is kept at both ends, so both calls are needed: a parent that did not know its new
  // child would miss it when walking down from parent to child.
  for (CSkeletonSelectable* parent : old.getParents()) {
    replacement.add_parent(*parent);
    parent->add_child(replacement);
  }
}

// Gives the object's uid and then those of its nodes, so an element 17 on nodes 3, 5, 8 and 9
// reads "17: 3 5 8 9".
std::string nodeUids(const CSkeletonMultiNodeSelectable& object) {
  std::ostringstream text;
  text << object.getUid() << ':';
  for (const CSkeletonNode* node : object.getNodes()) text << ' ' << node->getUid();
  return text.str();
}

}  // namespace

double ProvisionalChangesBase::deltaE(double alpha) {
  // The first result is kept and later calls return it whatever alpha they pass. So a change must
  // have all its moves before the first call, and be asked with one alpha throughout.
  if (!deltaE_) deltaE_ = computeDeltaE(alpha);
  return *deltaE_;
}

// Substitutions of segments and faces

template <int N>
auto SkeletonSubstitution<N>::getSubstitute(const CSkeleton& skeleton) const -> Replaced* {
  // Two equal nodes mean that the segment or face has collapsed, and nothing can take its place.
  // For a face the pairs compared are 0-1, 0-2 and 1-2.
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j) {
      if (nodes_[i]->getUid() == nodes_[j]->getUid()) return nullptr;
    }
  }
  if constexpr (N == 2) {
    return skeleton.getSegment(key_);
  } else {
    return skeleton.getFace(key_);
  }
}

template <int N>
void SkeletonSubstitution<N>::substitute(const CSkeleton& skeleton) const {
  Replaced* substitute = getSubstitute(skeleton);
  // A replacement that does not exist, is defunct or belongs to no element inherits nothing. This
  // is why the new elements have to be in the skeleton before this is called.
  if (substitute == nullptr || substitute->isDefunct() || substitute->nElements() == 0) return;
  // The old object keeps its parents: if no element uses it any more, freeing it unlinks them,
  // and if it stays, so do its links.
  for (CSkeletonSelectable* parent : replaced_->getParents()) {
    substitute->add_parent(*parent);
    parent->add_child(*substitute);
  }
}

// The member templates are defined in this source file, so the two sizes in use, segments and
// faces, are instantiated here for callers elsewhere.
template class SkeletonSubstitution<2>;
template class SkeletonSubstitution<3>;

// Changes of a sheriff

ProvisionalChanges::ProvisionalChanges(CSkeleton& skeleton, std::string reason)
    : ProvisionalChangesBase(std::move(reason)), skeleton_(skeleton) {}

ProvisionalChanges::~ProvisionalChanges() = default;

// The elements round the node count on both sides of the change, once as they are and once as the
// move would leave them. Nothing moves yet.
void ProvisionalChanges::moveNode(CSkeletonNode& node, const Coord3D& position,
                                  std::optional<std::array<bool, 3>> mobility) {
  movedNodes_.push_back({&node, position, mobility});
  for (CSkeletonElement* element : node.elements()) {
    oldElements_.insert(element);
    // An element already marked for removal must not come back among the new ones. removeElement()
    // covers the opposite order by erasing it, so moves and removals can be recorded in either
    // order.
    if (!removed_.contains(element)) newElements_.insert(element);
  }
}

void ProvisionalChanges::removeElement(CSkeletonElement& element) {
  removed_.insert(&element);
  oldElements_.insert(&element);
  newElements_.erase(&element);
}

void ProvisionalChanges::removeElements(std::span<CSkeletonElement* const> elements) {
  for (CSkeletonElement* element : elements) removeElement(*element);
}

// The change owns the element until acceptElement() hands it to the skeleton; a change that is
// dropped frees it. The sets hold plain pointers, taken before the move empties `element`.
void ProvisionalChanges::insertElement(std::unique_ptr<CSkeletonElement> element) {
  inserted_.insert(element.get());
  newElements_.insert(element.get());
  provisional_.push_back(std::move(element));
}

void ProvisionalChanges::substituteElement(CSkeletonElement& old,
                                           std::unique_ptr<CSkeletonElement> replacement) {
  substitutions_.emplace(&old, replacement.get());
  oldElements_.insert(&old);
  newElements_.insert(replacement.get());
  provisional_.push_back(std::move(replacement));
}

void ProvisionalChanges::substituteSegment(CSkeletonSegment& old, CSkeletonNode& a,
                                           CSkeletonNode& b) {
  segmentSubstitutions_.emplace(old, NodeArray<2>{&a, &b});
  // The faces on the segment change with it: each keeps its third node and gets a and b for the
  // other two. When the segment n-m becomes t-m, the face n-m-x is replaced by t-m-x, but the face
  // n-m-t would have t twice, so it gets no substitute.
  for (CSkeletonFace* face : getSegmentFaces(skeleton_, old)) {
    CSkeletonNode& third = face->get_other_node(old);
    if (third.getUid() != a.getUid() && third.getUid() != b.getUid()) {
      faceSubstitutions_.emplace(*face, NodeArray<3>{&a, &b, &third});
    }
  }
}

void ProvisionalChanges::substituteSegment(CSkeletonSegment& old,
                                           const CSkeletonSegment& replacement) {
  substituteSegment(old, replacement.node(0), replacement.node(1));
}

void ProvisionalChanges::substituteFace(CSkeletonFace& old, CSkeletonNode& a, CSkeletonNode& b,
                                        CSkeletonNode& c) {
  faceSubstitutions_.emplace(old, NodeArray<3>{&a, &b, &c});
}

void ProvisionalChanges::substituteFace(CSkeletonFace& old, const CSkeletonFace& replacement) {
  substituteFace(old, replacement.node(0), replacement.node(1), replacement.node(2));
}

void ProvisionalChanges::makeNodeMove() {
  forLastMoves(movedNodes_,
               [&](const MoveNode& move) { skeleton_.moveNodeTo(*move.node, move.position); });
}

void ProvisionalChanges::moveNodeBack() {
  forLastMoves(movedNodes_, [](const MoveNode& move) { move.node->moveBack(); });
}

// Stricter than the deputy's version: a new element that is merely suspect is enough to refuse the
// change. A change without new elements is legal.
bool ProvisionalChanges::illegal() {
  const TrialMove trial(*this);
  return std::ranges::any_of(newElements_, [](const CSkeletonElement* element) {
    return element->illegal() || element->suspect();
  });
}

bool ProvisionalChanges::suspect() {
  // Counted ahead of the trial, since the old elements share the nodes that it moves. Only an
  // increase matters: one suspect element before and one after is no objection, one before and two
  // after is.
  const int before = countSuspect(oldElements_);
  const TrialMove trial(*this);
  return countSuspect(newElements_) > before;
}

double ProvisionalChanges::computeDeltaE(double alpha) {
  // The old energy has to be summed before the trial moves the nodes that the old elements stand
  // on.
  const double before = sumEnergy(skeleton_, oldElements_, alpha);
  double after = 0;
  {
    const TrialMove trial(*this);
    after = sumEnergy(skeleton_, newElements_, alpha);
  }
  // Means are compared, not sums, because the number of elements may change. Two old elements with
  // energies 2 and 4 and one new element with 2.5 give 2.5 - 3 = -0.5. If nothing is left, the new
  // mean counts as 0.
  const double newMean =
      newElements_.empty() ? 0 : after / static_cast<double>(newElements_.size());
  return newMean - before / static_cast<double>(oldElements_.size());
}

void ProvisionalChanges::acceptElement(CSkeletonElement& element) {
  // Finds the owning pointer by the address it holds. The element can be handed over once, for its
  // entry is erased afterwards, and a second call for it throws.
  const auto owner =
      std::ranges::find(provisional_, &element, &std::unique_ptr<CSkeletonElement>::get);
  if (owner == provisional_.end()) {
    throw ErrProgrammingError(concat(element, " is not a new element of the change"));
  }
  skeleton_.acceptProvisionalElement(std::move(*owner));
  provisional_.erase(owner);
}

void ProvisionalChanges::accept() {
  // Every entry is applied in order, unlike in a trial: nothing has to be moved back, and the last
  // entry of a node still decides where it ends. A trial does not touch the mobility, so an
  // entry's mobility is set after its move.
  for (const MoveNode& move : movedNodes_) {
    skeleton_.moveNodeTo(*move.node, move.position);
    if (move.mobility) {
      for (int axis = 0; axis < 3; ++axis) move.node->setMobility(axis, (*move.mobility)[axis]);
    }
  }
  for (CSkeletonElement* element : inserted_) acceptElement(*element);
  for (const auto& [old, replacement] : substitutions_) {
    acceptElement(*replacement);
    // Edges and faces are paired by their number in the element, so a replacement must list its
    // nodes in the order of the old element. Where both elements share a segment or face the uids
    // agree, and there is nothing to inherit.
    for (int edge = 0; edge < 6; ++edge) {
      const CSkeletonSegment& before = getElementSegment(skeleton_, *old, edge);
      CSkeletonSegment& after = getElementSegment(skeleton_, *replacement, edge);
      if (before.getUid() != after.getUid()) inheritParents(before, after);
    }
    for (int face = 0; face < 4; ++face) {
      const CSkeletonFace& before = getElementFace(skeleton_, *old, face);
      CSkeletonFace& after = getElementFace(skeleton_, *replacement, face);
      if (before.getUid() != after.getUid()) inheritParents(before, after);
    }
    // Only now, because the loops above still look up the segments and faces of the old element.
    skeleton_.removeElement(*old);
  }
  // These come after the new elements have been accepted, since a substitute is looked up in the
  // skeleton and must already be in use by an element.
  for (const SegmentSubstitution& substitution : segmentSubstitutions_) {
    substitution.substitute(skeleton_);
  }
  for (const FaceSubstitution& substitution : faceSubstitutions_) {
    substitution.substitute(skeleton_);
  }
  for (CSkeletonElement* element : removed_) skeleton_.removeElement(*element);
  skeleton_.setNeedsCleanUp();
}

// Compares the total volume of the old elements with that of the new ones at their trial places,
// as a local change should fill the same space.
void ProvisionalChanges::checkVolume() {
  const double before = sumVolume(oldElements_);
  double after = 0;
  {
    const TrialMove trial(*this);
    after = sumVolume(newElements_);
  }
  // The tolerance is relative. From 100 to 100.05 the ratio is 0.0005 and passes; from 100 to
  // 100.2 it is 0.002, and the elements of both sides are printed before the throw.
  if (!(std::abs(after - before) / before > 0.001)) return;
  zemcerr << "ProvisionalChanges::checkVolume: " << before << ' ' << after << std::endl;
  zemcerr << "old: " << std::endl;
  for (const CSkeletonElement* element : oldElements_) zemcerr << nodeUids(*element) << std::endl;
  zemcerr << "new: " << std::endl;
  for (const CSkeletonElement* element : newElements_) zemcerr << nodeUids(*element) << std::endl;
  throw ErrProgrammingError("ProvisionalChanges: total volume is incorrect");
}

// A debugging aid: a wrong volume throws, while the other findings are only printed. The faces are
// looked up in the skeleton, and a missing one ends the checks of that element.
void ProvisionalChanges::sanityCheck() {
  checkVolume();
  for (CSkeletonElement* element : newElements_) {
    if (element->illegal()) zemcerr << "ILLEGAL ELEMENT" << std::endl;
    for (const CSkeletonNode* node : element->getNodes()) {
      if (!node->hasElement(*element)) {
        zemcerr << "ELEMENT NOT CONNECTED TO NODE " << element->getUid() << ' ' << node->getUid()
                << std::endl;
      }
    }
    for (int i = 0; i < 4; ++i) {
      const auto nodes = element->getFaceNodes(i);
      const CSkeletonFace* face = skeleton_.findExistingFace(*nodes[0], *nodes[1], *nodes[2]);
      if (face == nullptr) {
        zemcerr << "NULL FACE" << std::endl;
        break;
      }
      // A face on the outer boundary rightly has one element. Any other face needs a second one,
      // and without it the details below are printed.
      if (onOuterFace(skeleton_, face->getNodes())) continue;
      const ElementList neighbours = face->getElements();
      if (std::ranges::any_of(neighbours, [&](const CSkeletonElement* other) {
            return other->getUid() != element->getUid();
          })) {
        continue;
      }
      zemcerr << "\n\nELEMENT IS MISSING SISTER " << element->getUid() << ' ' << face->getUid()
              << std::endl;
      zemcerr << "function " << element->get_function() << std::endl;
      zemcerr << "face elements: ";
      for (const CSkeletonElement* other : neighbours) zemcerr << other->getUid() << ' ';
      zemcerr << std::endl << "face nodes and node elements: " << std::endl;
      for (const CSkeletonNode* node : face->getNodes()) {
        const Coord3D& p = node->position();
        zemcerr << "n " << node->getUid() << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << " els "
                << node->nElements() << ' ';
        for (const CSkeletonElement* other : node->elements()) zemcerr << other->getUid() << ' ';
        zemcerr << std::endl;
      }
      // Two points just off the face's centre, one on either side. One should lie inside the
      // element; whatever encloses the other shows what occupies the place of the missing
      // neighbour.
      const Coord3D offset = face->normal() * 1e-4;
      const std::array<Coord3D, 2> tests{face->center() + offset, face->center() - offset};
      zemcerr << "test points " << tests[0] << ' ' << tests[1] << std::endl;
      zemcerr << "interior? " << element->interior(tests[0]) << ' ' << element->interior(tests[1])
              << std::endl;
      zemcerr << "enclosing elements " << std::endl;
      for (const Coord3D& test : tests) {
        if (const CSkeletonElement* enclosing = enclosingElement(skeleton_, test)) {
          zemcerr << enclosing->getUid() << ' ' << enclosing->get_function() << ' ';
          for (const CSkeletonNode* node : enclosing->getNodes()) zemcerr << node->getUid() << ' ';
          zemcerr << std::endl;
        }
      }
    }
  }
}

// Merges and insertions

void ProvisionalMerge::accept() {
  // The sibling link and the node's removal come before the base class puts in the substitutes,
  // which already name the kept node in place of the merged one.
  merged_.makeSibling(kept_);
  skeleton().removeNode(merged_);
  ProvisionalChanges::accept();
}

void ProvisionalInsertion::removeAddedNodes() {
  // Added nodes already stand in the skeleton, unlike added elements, which the change owns until
  // they are accepted. Taking an insertion back therefore needs this call.
  for (CSkeletonNode* node : addedNodes_) skeleton().removeNode(*node);
}

std::unique_ptr<ProvisionalChanges> mergeNode(CSkeleton& skeleton, CSkeletonNode& node,
                                              CSkeletonNode& target) {
  // Null is the answer for a merge that cannot be done: the nodes may not merge, no segment joins
  // them, or a surviving element would become illegal.
  if (!node.canMergeWith(target)) return nullptr;
  const CSkeletonSegment* segment = skeleton.findExistingSegment(node, target);
  if (segment == nullptr) return nullptr;

  // The elements of the segment collapse; the others of the node survive with the target in its
  // place.
  std::vector<CSkeletonElement*> collapsing, surviving;
  for (CSkeletonElement* element : node.elements()) {
    (element->hasNode(target) ? collapsing : surviving).push_back(element);
  }
  {
    // Tries the merge by laying the node on the target. Collapsing elements are left out of the
    // test, as they would have two corners in one place. The guard puts the node back on the early
    // return too, and the block ends before the new elements are built.
    skeleton.moveNodeTo(node, target.position());
    const ScopeExit back([&] { node.moveBack(); });
    if (std::ranges::any_of(surviving, [](const auto* e) { return e->illegal(); })) return nullptr;
  }

  auto merge = std::make_unique<ProvisionalMerge>(skeleton, node, target);
  for (CSkeletonElement* element : surviving) {
    // The target takes the node's slot and the other nodes keep theirs, so (n, b, c, d) becomes
    // (t, b, c, d). accept() relies on this when it pairs edges and faces by number. No node move
    // is recorded, since the new elements already use the target.
    CSkeletonElement::Nodes nodes;
    std::ranges::replace_copy(element->getNodes(), nodes.begin(), &node, &target);
    merge->substituteElement(*element,
                             std::make_unique<CSkeletonElement>(nodes, element->getParents()));
  }
  merge->removeElements(collapsing);
  return merge;
}

// Changes of a deputy

const HomogeneityData& HomogeneityMemo::at(const tet::Corners& corners) const {
  // For places that prefetch() has been given; it computes nothing itself, so a place that was
  // left out throws.
  if (const HomogeneityData* found = find(corners)) return *found;
  throw ErrProgrammingError("The homogeneity of a place was asked of a memo that had not found it");
}

const HomogeneityData* HomogeneityMemo::find(const tet::Corners& corners) const {
  const Shard& shard = shards_[shardOf(corners)];
  const auto found = shard.find(corners);
  return found == shard.end() ? nullptr : &found->second;
}

void HomogeneityMemo::prefetch(std::span<const tet::Corners> corners) {
  // The places in runs of one shard each, one task a run.
  std::vector<std::pair<std::size_t, const tet::Corners*>> byShard;
  // Each shard is written by a single task, so the tasks need no lock. Equal places fall in the
  // same shard and so in the same run, where the second finds the entry of the first.
  byShard.reserve(corners.size());
  for (const tet::Corners& place : corners) byShard.emplace_back(shardOf(place), &place);
  std::ranges::stable_sort(byShard, {}, &std::pair<std::size_t, const tet::Corners*>::first);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < byShard.size(); ++i) {
    if (i == 0 || byShard[i].first != byShard[i - 1].first) starts.push_back(i);
  }
  // The end mark closes the last run. Shards 2, 2, 5 give the starts 0, 2, 3, hence two runs, of
  // two places and of one. With no places the end mark stands alone and no task runs.
  starts.push_back(byShard.size());
  parallelFor(starts.size() - 1, 1, [&](std::size_t run) {
    for (std::size_t i = starts[run]; i < starts[run + 1]; ++i) {
      fill(shards_[byShard[i].first], *byShard[i].second);
    }
  });
}

void HomogeneityMemo::fill(Shard& shard, const tet::Corners& corners) {
  const auto [entry, isNew] = shard.try_emplace(corners);
  if (isNew) {
    // If the clipping throws, the entry is taken out again; otherwise find() would later pass off
    // its default value as a measured one.
    ScopeExit forget([&] { shard.erase(entry); });
    entry->second = c_homogeneity(vsbs_, corners);
    forget.dismiss();
  }
}

std::size_t HomogeneityMemo::shardOf(const tet::Corners& corners) {
  // The top bits choose the shard. With shardBits at 4 the shift is 60 and the result lies in 0 to
  // 15. At least one bit is needed, since shifting a 64-bit value by 64 is undefined.
  return CornerHash()(corners) >> (64 - shardBits);
}

// Mixes in the bit pattern of each coordinate in turn, so the same corners in another order
// generally hash differently. Equal corners must give equal hashes, which is why the sign of zero
// matters.
std::size_t HomogeneityMemo::CornerHash::operator()(const tet::Corners& corners) const {
  std::uint64_t hash = 14695981039346656037u;
  for (const Coord3D& corner : corners) {
    for (int axis = 0; axis < 3; ++axis) {
      // Plus zero makes -0 the +0 that it equals.
      hash = (hash ^ std::bit_cast<std::uint64_t>(corner[axis] + 0.0)) * 1099511628211u;
    }
  }
  // A multiplication carries upwards only, so the low bits never feel the high ones. The fold
  // brings bits 29 and up down to the bottom and leaves the top 29 bits as they were.
  return hash ^ hash >> 29;
}

void DeputyProvisionalChanges::moveNode(CSkeletonNode& node, const Coord3D& position,
                                        std::optional<std::array<bool, 3>>) {
  // The mobility argument is ignored: a deputy's change moves nodes and nothing else.
  movedNodes_.push_back({&node, position, std::nullopt});
  // An element that has two moved nodes is listed twice here but placed once. It then weighs
  // double both before and after the move, and in the count that divides the sums.
  elements_.insert(elements_.end(), node.elements().begin(), node.elements().end());
  // So that judging, which may run on another thread, allocates nothing.
  placed_.reserve(elements_.size());
  isPlaced_ = homogeneityFound_ = false;
}

void DeputyProvisionalChanges::makeNodeMove() {
  forLastMoves(movedNodes_,
               [&](const MoveNode& move) { skeleton_.moveNodeTo(*move.node, move.position); });
}

void DeputyProvisionalChanges::moveNodeBack() {
  // The way back goes through the deputy, as the way out did, whereas a full skeleton's change
  // asks the node itself.
  forLastMoves(movedNodes_, [&](const MoveNode& move) { skeleton_.moveNodeBack(*move.node); });
}

// Works out where the corners of each element would be without moving a node, and keeps the result
// until another move is recorded. The answers below rest on it, so they can be given while other
// changes of the same deputy are judged.
auto DeputyProvisionalChanges::placed() -> const std::vector<Placed>& {
  if (isPlaced_) return placed_;
  skeleton_.activate();
  placed_.clear();
  for (CSkeletonElement* element : elements_) {
    if (std::ranges::find(placed_, element, &Placed::element) != placed_.end()) continue;
    Placed& place = placed_.emplace_back(Placed{element, element->positions(), false, false, {}});
    for (int k = 0; k < 4; ++k) {
      // The last entry of a node holds, and the node goes only along its free axes.
      const auto move = std::ranges::find(movedNodes_.rbegin(), movedNodes_.rend(),
                                          &element->node(k), &MoveNode::node);
      if (move == movedNodes_.rend()) continue;
      // A node at (1, 2, 3) that is free along x alone and is sent to (4, 5, 6) reaches (4, 2, 3).
      // If no corner ends up elsewhere, `leaves` stays false and a current cache can serve for the
      // element.
      const Coord3D reached = move->node->constrained(move->position);
      place.leaves = place.leaves || reached != place.corners[k];
      place.corners[k] = reached;
    }
  }
  isPlaced_ = true;
  return placed_;
}

auto DeputyProvisionalChanges::placedOf(const CSkeletonElement& element) -> const Placed& {
  return *std::ranges::find(placed(), &element, &Placed::element);
}

// Tests the computed corners once and keeps the answer. Suspect elements do not count here;
// suspect() answers for those.
bool DeputyProvisionalChanges::illegal() {
  if (!illegal_) {
    illegal_ =
        std::ranges::any_of(placed(), [](const Placed& p) { return tet::illegal(p.corners); });
  }
  return *illegal_;
}

bool DeputyProvisionalChanges::suspect() {
  if (!suspect_) {
    int before = 0, after = 0;
    for (const CSkeletonElement* element : elements_) {
      before += element->suspect();
      after += tet::suspect(placedOf(*element).corners);
    }
    suspect_ = after > before;
  }
  return *suspect_;
}

double DeputyProvisionalChanges::computeDeltaE(double alpha) {
  // First of all, because it activates the deputy, and the energies before the move are read from
  // the nodes where they stand.
  placed();
  const double before = sumEnergy(skeleton_, elements_, alpha);
  findMovedHomogeneity();
  double after = 0;
  for (const CSkeletonElement* element : elements_) {
    const Placed& place = placedOf(*element);
    // The energy comes from the corners and the homogeneity found for them, not from the element,
    // whose nodes have not moved.
    after += energyTotal(place.corners, alpha, [&] { return place.homogeneity; });
  }
  const auto n = static_cast<double>(elements_.size());
  // Both sums run over the same elements, so one count divides them: four elements with 8 before
  // and 6 after give 1.5 - 2 = -0.5. The change needs at least one element.
  return after / n - before / n;
}

void DeputyProvisionalChanges::judge(double alpha) {
  // The value is dropped because deltaE() keeps it: whoever decides on the change later reads it
  // without computing again.
  if (judgeable()) deltaE(alpha);
}

void DeputyProvisionalChanges::lookUp() {
  if (!memo_ || !judgeable() || homogeneityFound_) return;
  // Marks the places that the memo already knows. addPlaces() then lists just the others for
  // prefetch(), which has to run before deltaE() asks the memo for them.
  for (Placed& place : placed_) {
    if (const HomogeneityData* found = memo_->find(place.corners)) {
      place.homogeneity = *found;
      place.measured = true;
    }
  }
}

bool DeputyProvisionalChanges::addPlaces(std::vector<tet::Corners>& places) {
  // False means that the change cannot be judged; true with nothing added means that every place
  // has been measured already.
  if (!judgeable()) return false;
  for (const Placed& place : placed_) {
    if (!place.measured) places.push_back(place.corners);
  }
  return true;
}

void DeputyProvisionalChanges::refreshElements(double alpha) {
  // Without weight on homogeneity the energy does not need the caches, and the clipping is spared.
  if (alpha == 0) return;
  for (const CSkeletonElement* element : elements_) {
    element->findHomogeneityAndDominantPixel(skeleton_);
  }
}

void DeputyProvisionalChanges::findMovedHomogeneity() {
  if (homogeneityFound_) return;
  placed();
  if (memo_) {
    for (Placed& place : placed_) {
      if (!place.measured) place.homogeneity = memo_->at(place.corners);
    }
  } else {
    // The clipping is most of a trial's cost, and the elements are independent. Their caches are
    // only read here: the trial's values are stored when it is accepted. An element's cache would
    // stay current in the trial only if none of its corners left its place, for a move advances
    // the node's stamp beyond the cache's.
    const CMicrostructure& microstructure = skeleton_.getMicrostructure();
    // Built before the loop, so that the tasks only read the boundaries. Each task writes to its
    // own entry of placed_ and to no other.
    const VoxelSetBoundaries& vsbs = skeleton_.buildVSBs();
    parallelFor(placed_.size(), 1, [&](std::size_t i) {
      Placed& place = placed_[i];
      place.homogeneity = !place.leaves && place.element->homogeneityIsCurrent(microstructure)
                              ? place.element->homogeneityCache().data()
                              : c_homogeneity(vsbs, place.corners);
    });
  }
  homogeneityFound_ = true;
}

void DeputyProvisionalChanges::accept() {
  // The move comes first: it advances the nodes' stamps, and homogeneity stored before it would
  // count as out of date at once. If no energy was asked for, there are no values to store and the
  // caches are left as they are.
  makeNodeMove();
  if (!homogeneityFound_) return;
  for (const Placed& place : placed_) place.element->homogeneityCache().store(place.homogeneity);
}

}  // namespace zem
