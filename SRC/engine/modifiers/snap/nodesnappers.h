// The node snappers: for one element and the points on its edges where the voxel category
// changes, the moves of its nodes onto those points, in the order in which they are judged.
//
//   const std::optional<NodeSnapper> snapper = getNodeSnapper(element, points);
//   if (snapper) snapper->apply(deputy, criterion, moved, justMoved);
//
// The pattern of edges with a point, the signature, picks one of eight kinds of snapper. A kind
// names the element's nodes and points by labels, from the canonical order of the pattern, and
// lists its moves in those labels. Of equally good moves the criterion takes the later, so the
// order of a list decides ties.
//
// Nodes and edges are numbered as in tetrahedron.h.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/container/static_vector.hpp>

#include "engine/modifiers/provisionalchanges.h"

namespace zem {

class CSkelModCriterion;

/// For each edge, the point where the category changes along it, or null if it does not change
/// exactly once.
using TransitionPoints = std::array<const Coord3D*, 6>;

/// The edges with a point, ascending.
std::vector<short> getSignature(const TransitionPoints& points);

/// The nodes that have moved in one application, by index.
class MovedNodes {
public:
  explicit MovedNodes(int nnodes) : moved_(nnodes, 0) {}

  bool contains(const CSkeletonNode& node) const { return moved_.at(node.getIndex()) != 0; }
  void insert(const CSkeletonNode& node) {
    if (moved_.at(node.getIndex()) == 0) ++count_;
    moved_[node.getIndex()] = 1;
  }
  int size() const { return count_; }

private:
  std::vector<char> moved_;
  int count_ = 0;
};

/// Up to four nodes, each to its point.
class SnapMove {
public:
  using Pair = std::pair<CSkeletonNode*, const Coord3D*>;
  using Pairs = boost::container::static_vector<Pair, 4>;

  explicit SnapMove(const Pairs& pairs) : pairs_(pairs) {}

  const Pairs& pairs() const { return pairs_; }
  /// Whether every node can go to its point.
  bool isLegal() const;
  /// The change "snapmove" of the deputy that makes this move, built in `slot`, which judges
  /// through the memo if there is one.
  DeputyProvisionalChanges& getProvisionalChange(CDeputySkeleton& deputy,
                                                 std::optional<DeputyProvisionalChanges>& slot,
                                                 HomogeneityMemo* memo = nullptr) const;

private:
  Pairs pairs_;
};

namespace snap {

// Labels. A kind's nodes are N0 to N3 (the ends of its edges for the kinds without a canonical
// order, the path order W0 to W3 for a closed path of four edges), and its points P0 to P3, on its
// edges in canonical order, or M, the middle of P0 and P1, and C, the centroid of P0, P1 and P2.

enum Node : short { N0, N1, N2, N3 };
enum Point : short { P0, P1, P2, P3, M, C };

/// A move in labels.
using Move = boost::container::static_vector<std::pair<Node, Point>, 4>;

/// How a kind labels an element's nodes and points, and the moves that it proposes in labels.
struct Kind {
  std::string_view name;
  short priority;
  /// Whether the labels come from the canonical order. If not, the k-th edge of the signature
  /// has the nodes N(2k) and N(2k+1), from its first node to its second, and the point Pk.
  bool canonical;
  /// With a canonical order, the canonical node of each node label.
  std::array<short, 4> order;
  std::vector<Move> moves;
  std::vector<std::vector<short>> signatures;
};

/// The kind of a signature, or null.
const Kind* kindOf(const std::vector<short>& signature);
/// The eight kinds, with moves in labels.
std::span<const Kind> kinds();

}  // namespace snap

/// The snapper of one element: its kind, its labelled nodes and points, and the points that it
/// makes.
class NodeSnapper {
public:
  /// The element and its points must outlive the snapper; the signature must be one of the kind's.
  NodeSnapper(const snap::Kind& kind, CSkeletonElement& element, const TransitionPoints& points);

  CSkeletonElement& getElement() const { return *element_; }
  /// The node of a label; null for N3 of a kind with three nodes.
  CSkeletonNode* labelledNode(snap::Node label) const { return nodes_[label]; }
  /// "Tet1EdgeSnapper", ...
  std::string_view kindName() const;
  /// Smaller goes first.
  short get_priority() const;

  /// The kind's moves of nodes that have not moved, in its order. Makes the points M and C afresh
  /// where a move needs them; they live as long as the snapper.
  std::vector<SnapMove> get_movelist(const MovedNodes& moved);
  /// Lets the criterion choose among the legal moves, and makes the one it takes. Each node that
  /// moves goes into `moved`, and into `justMoved`, which it does not empty. The memo must be
  /// of the deputy's family.
  void apply(CDeputySkeleton& deputy, const CSkelModCriterion& criterion, HomogeneityMemo& memo,
             MovedNodes& moved, std::vector<CSkeletonNode*>& justMoved);

private:
  const Coord3D* point(snap::Point label);

  const snap::Kind* kind_;
  CSkeletonElement* element_;
  std::array<CSkeletonNode*, 4> nodes_{};
  std::array<const Coord3D*, 4> points_{};
  std::deque<Coord3D> created_;
};

/// The snapper for the signature of the points; none for no edge, or for five or six.
std::optional<NodeSnapper> getNodeSnapper(CSkeletonElement& element,
                                          const TransitionPoints& points);

}  // namespace zem
