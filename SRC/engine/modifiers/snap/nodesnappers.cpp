#include "engine/modifiers/snap/nodesnappers.h"

#include <algorithm>
#include <map>

#include "common/runtime/madeatfirstuse.h"
#include "common/runtime/parallel.h"
#include "engine/modifiers/refine/canonicalorder.h"
#include "engine/modifiers/skelmodcriterion.h"

namespace zem {
namespace snap {
namespace {

/// The points that each node label may take.
using Admissible = std::vector<std::vector<Point>>;

// The enumeration of moves

void assign(std::span<const Node> nodes, const Admissible& admissible,
            std::span<const Move> leftOut, Move& move, std::vector<Move>& moves) {
  if (move.size() == nodes.size()) {
    if (std::ranges::find(leftOut, move) == leftOut.end()) moves.push_back(move);
    return;
  }
  const Node node = nodes[move.size()];
  for (const Point point : admissible[node]) {
    if (std::ranges::find(move, point, &std::pair<Node, Point>::second) != move.end()) continue;
    move.emplace_back(node, point);
    assign(nodes, admissible, leftOut, move, moves);
    move.pop_back();
  }
}

void everySubset(int from, const Admissible& admissible, std::span<const Move> leftOut,
                 std::vector<Node>& nodes, std::vector<Move>& moves) {
  for (int n = from; n < static_cast<int>(admissible.size()); ++n) {
    nodes.push_back(static_cast<Node>(n));
    Move move;
    assign(nodes, admissible, leftOut, move, moves);
    everySubset(n + 1, admissible, leftOut, nodes, moves);
    nodes.pop_back();
  }
}

/// Every way of moving some nodes, each onto one of its points and no two onto one, less those
/// left out. The sets of nodes come in lexicographic order of their labels ({N0}, {N0, N1},
/// {N0, N1, N2}, ..., {N3}); within a set, the points read node by node come in lexicographic
/// order.
std::vector<Move> enumerate(const Admissible& admissible, std::vector<Move> leftOut = {}) {
  std::vector<Move> moves;
  std::vector<Node> nodes;
  everySubset(0, admissible, leftOut, nodes, moves);
  return moves;
}

// The kinds, each with its moves and then its signatures

constexpr std::array<short, 4> canonicalOrder{0, 1, 2, 3};
/// A closed path of four edges runs N3, N0, N2, N1 in canonical nodes.
constexpr std::array<short, 4> pathOrder{3, 0, 2, 1};

std::vector<Kind> makeKinds() {
  return {
      // The ends of the edge, to the point on it.
      {"Tet1EdgeSnapper", 5, false, {}, enumerate({{P0}, {P0}}), {{0}, {1}, {2}, {3}, {4}, {5}}},
      // The ends of edge e are N0 and N1, those of f N2 and N3. No node of f moves alone.
      {"Tet2EdgesOppositeSnapper",
       5,
       false,
       {},
       enumerate({{P0}, {P0}, {P1}, {P1}}, {{{N2, P1}}, {{N3, P1}}}),
       {{0, 5}, {1, 3}, {2, 4}}},
      // N1 is the common node, P0 on N0-N1, P1 on N1-N2.
      {"Tet2EdgesAdjacentSnapper",
       4,
       true,
       canonicalOrder,
       {{{N0, P0}}, {{N0, P0}, {N2, P1}}, {{N1, M}}, {{N1, P0}}, {{N1, P1}}, {{N2, P1}}},
       {{0, 1},
        {0, 2},
        {0, 3},
        {0, 4},
        {1, 2},
        {1, 4},
        {1, 5},
        {2, 3},
        {2, 5},
        {3, 4},
        {3, 5},
        {4, 5}}},
      // The edges N0-N3, N1-N3, N2-N3 carry P0, P1, P2.
      {"Tet3Edges1Node",
       1,
       true,
       canonicalOrder,
       {{{N3, C}}, {{N3, P0}}, {{N3, P1}}, {{N3, P2}}, {{N0, P0}, {N1, P1}, {N2, P2}}},
       {{3, 4, 5}, {0, 1, 4}, {0, 2, 3}, {1, 2, 5}}},
      // A face: P0 on N0-N1, P1 on N1-N2, P2 on N2-N0.
      {"Tet3EdgesTriangle",
       3,
       true,
       canonicalOrder,
       enumerate({{P0, P2}, {P0, P1}, {P1, P2}}),
       {{0, 3, 4}, {0, 1, 2}, {2, 3, 5}, {1, 4, 5}}},
      // A path: P0 on N0-N1, P1 on N1-N2, P2 on N2-N3.
      {"Tet3EdgesZigZag",
       3,
       true,
       canonicalOrder,
       enumerate({{P0}, {P0, P1}, {P1, P2}, {P2}}, {{{N1, P0}, {N2, P1}, {N3, P2}}}),
       {{0, 2, 4},
        {0, 1, 5},
        {0, 1, 3},
        {1, 2, 4},
        {0, 2, 5},
        {1, 2, 3},
        {1, 3, 5},
        {2, 3, 4},
        {0, 4, 5},
        {1, 3, 4},
        {0, 3, 5},
        {2, 4, 5}}},
      // The face N1 N2 N3, with P1 on N1-N2, P2 on N2-N3, P3 on N3-N1, and P0 on N0-N1.
      {"Tet4Edges1",
       2,
       true,
       canonicalOrder,
       enumerate({{P0}, {P0, P1, P3}, {P1, P2}, {P2, P3}},
                 {{{N0, P0}, {N1, P3}, {N2, P1}, {N3, P2}}}),
       {{0, 1, 3, 4},
        {0, 2, 3, 4},
        {0, 3, 4, 5},
        {0, 1, 4, 5},
        {1, 2, 4, 5},
        {1, 3, 4, 5},
        {0, 2, 3, 5},
        {1, 2, 3, 5},
        {2, 3, 4, 5},
        {0, 1, 2, 3},
        {0, 1, 2, 4},
        {0, 1, 2, 5}}},
      // A closed path W0 W1 W2 W3 (labels N0 to N3 here), with Pk from Wk to the next.
      {"Tet4Edges2",
       3,
       true,
       pathOrder,
       enumerate({{P0, P3}, {P0, P1}, {P1, P2}, {P2, P3}}, {{{N1, P0}, {N2, P1}, {N3, P3}}}),
       {{1, 2, 3, 4}, {0, 2, 4, 5}, {0, 1, 3, 5}}},
  };
}

MadeAtFirstUse<std::vector<Kind>> table(&makeKinds);

using KindsBySignature = std::map<std::vector<short>, const Kind*>;

KindsBySignature makeKindsBySignature() {
  KindsBySignature bySignature;
  for (const Kind& kind : *table) {
    for (const std::vector<short>& key : kind.signatures) bySignature.emplace(key, &kind);
  }
  return bySignature;
}

MadeAtFirstUse<KindsBySignature> kindsBySignature(&makeKindsBySignature);

}  // namespace

std::span<const Kind> kinds() { return *table; }

const Kind* kindOf(const std::vector<short>& signature) {
  const auto found = kindsBySignature->find(signature);
  return found == kindsBySignature->end() ? nullptr : found->second;
}

}  // namespace snap

std::vector<short> getSignature(const TransitionPoints& points) {
  std::vector<short> signature;
  for (short edge = 0; edge < 6; ++edge) {
    if (points[edge]) signature.push_back(edge);
  }
  return signature;
}

// Moves

bool SnapMove::isLegal() const {
  return std::ranges::all_of(pairs_,
                             [](const Pair& pair) { return pair.first->canMoveTo(*pair.second); });
}

DeputyProvisionalChanges& SnapMove::getProvisionalChange(
    CDeputySkeleton& deputy, std::optional<DeputyProvisionalChanges>& slot,
    HomogeneityMemo* memo) const {
  DeputyProvisionalChanges& change = slot.emplace(deputy, "snapmove", memo);
  for (const auto& [node, point] : pairs_) change.moveNode(*node, *point);
  return change;
}

// Snappers

NodeSnapper::NodeSnapper(const snap::Kind& kind, CSkeletonElement& element,
                         const TransitionPoints& points)
    : kind_(&kind), element_(&element) {
  const std::vector<short> signature = getSignature(points);
  if (!kind.canonical) {
    for (std::size_t k = 0; k < signature.size(); ++k) {
      const auto [first, second] = element.getSegmentNodes(signature[k]);
      nodes_[2 * k] = first;
      nodes_[2 * k + 1] = second;
      points_[k] = points[signature[k]];
    }
    return;
  }
  const CanonicalOrder* row = CanonicalOrderMapper::find(signature);
  if (!row) throw ErrProgrammingError(concat(kind.name, " has no canonical order"));
  for (std::size_t k = 0; k < row->nodes.size(); ++k) {
    nodes_[k] = &element.node(row->nodes[kind.order[k]]);
  }
  for (std::size_t k = 0; k < row->segs.size(); ++k) points_[k] = points[row->segs[k]];
}

std::string_view NodeSnapper::kindName() const { return kind_->name; }
short NodeSnapper::get_priority() const { return kind_->priority; }

const Coord3D* NodeSnapper::point(snap::Point label) {
  switch (label) {
    case snap::M: return &created_.emplace_back((*points_[0] + *points_[1]) * 0.5);
    case snap::C:
      // The product by the double nearest a third, not a division.
      return &created_.emplace_back(((*points_[0] + *points_[1]) + *points_[2]) *
                                    0.3333333333333333);
    default: return points_[label];
  }
}

std::vector<SnapMove> NodeSnapper::get_movelist(const MovedNodes& moved) {
  std::vector<SnapMove> moves;
  moves.reserve(kind_->moves.size());
  for (const snap::Move& move : kind_->moves) {
    const bool stays = std::ranges::none_of(
        move, [&](const auto& pair) { return moved.contains(*nodes_[pair.first]); });
    if (!stays) continue;
    SnapMove::Pairs pairs;
    for (const auto& [node, label] : move) pairs.emplace_back(nodes_[node], point(label));
    moves.emplace_back(pairs);
  }
  return moves;
}

namespace {

/// Judges the changes on all cores, as the criterion will ask. Each reads only the deputy's
/// present positions, the caches of their elements and the memo, and keeps what it finds, so the
/// order in which they are judged changes no bit.
void judgeAll(std::span<std::optional<DeputyProvisionalChanges>> changes, double alpha,
              HomogeneityMemo& memo) {
  parallelFor(changes.size(), 1, [&](std::size_t i) { changes[i]->lookUp(); });
  std::vector<tet::Corners> places;
  for (std::optional<DeputyProvisionalChanges>& change : changes) {
    // The energy before a move weighs these caches, which must be current before the threads
    // read them.
    if (change->addPlaces(places)) change->refreshElements(alpha);
  }
  memo.prefetch(places);
  parallelFor(changes.size(), 1, [&](std::size_t i) { changes[i]->judge(alpha); });
}

}  // namespace

void NodeSnapper::apply(CDeputySkeleton& deputy, const CSkelModCriterion& criterion,
                        HomogeneityMemo& memo, MovedNodes& moved,
                        std::vector<CSkeletonNode*>& justMoved) {
  constexpr std::size_t mostMoves = 45;
  const std::vector<SnapMove> moves = get_movelist(moved);
  std::array<std::optional<DeputyProvisionalChanges>, mostMoves> changes;
  boost::container::static_vector<ProvisionalChangesBase*, mostMoves> candidates;
  for (const SnapMove& move : moves) {
    if (move.isLegal()) {
      candidates.push_back(&move.getProvisionalChange(deputy, changes[candidates.size()], &memo));
    }
  }
  judgeAll(std::span(changes.data(), candidates.size()), criterion.getAlpha(), memo);
  ProvisionalChangesBase* best =
      criterion.getBestChange(std::span(candidates.data(), candidates.size()));
  if (!best) return;
  best->accept();
  for (const MoveNode& move : best->movedNodes()) {
    moved.insert(*move.node);
    justMoved.push_back(move.node);
  }
}

std::optional<NodeSnapper> getNodeSnapper(CSkeletonElement& element,
                                          const TransitionPoints& points) {
  const snap::Kind* kind = snap::kindOf(getSignature(points));
  if (!kind) return std::nullopt;
  return NodeSnapper(*kind, element, points);
}

}  // namespace zem
