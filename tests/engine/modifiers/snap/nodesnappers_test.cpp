/*
 * Checks which moves of nodes to transition points are proposed for a tetrahedron, and in what
 * order. The first tests look at the table of kinds alone, in labels: every pattern of one to four
 * marked edges must find its kind, and each kind must hold its exact list of moves. The later
 * tests bind a pattern to a real element through a fixture that gives marked edges a point, then
 * translate the resulting moves back to local nodes and edges. They cover the choice of labels and
 * the dropping of moves whose nodes have already moved.
 */
#include "engine/modifiers/snap/nodesnappers.h"

#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/skeletonfixtures.h"

namespace zem {
namespace {

using Shorts = std::vector<short>;

// Writes a move as its pairs with a blank between them, such as "N0>P0 N2>P1" for two nodes that
// move together.
std::string text(const snap::Move& move) {
  // The array is indexed by the value of the point's label, so the strings must stand in the order
  // of those values, with M and C after the four points.
  static constexpr const char* points[] = {"P0", "P1", "P2", "P3", "M", "C"};
  std::string out;
  for (const auto& [node, point] : move) {
    out += concat(out.empty() ? "" : " ", 'N', int(node), '>', points[point]);
  }
  return out;
}

// Joins the moves with semicolons, so "N0>P0; N0>P0 N2>P1" is two moves: one of a single node and
// one of a pair. The order is part of the text and so is compared too.
std::string text(const std::vector<snap::Move>& moves) {
  std::string out;
  for (const snap::Move& move : moves) out += (out.empty() ? "" : "; ") + text(move);
  return out;
}

// The lists in labels: for the kinds without a canonical order A, B and T are N0, N1 and P0; A0,
// A1, B0, B1 are N0 to N3 and Te, Tf are P0, P1; for the closed path W0 to W3 are N0 to N3.
const std::map<std::string_view, std::string> lists{
    {"Tet1EdgeSnapper", "N0>P0; N1>P0"},
    {"Tet2EdgesOppositeSnapper",
     "N0>P0; N0>P0 N2>P1; N0>P0 N3>P1; N1>P0; N1>P0 N2>P1; N1>P0 N3>P1"},
    {"Tet2EdgesAdjacentSnapper", "N0>P0; N0>P0 N2>P1; N1>M; N1>P0; N1>P1; N2>P1"},
    {"Tet3Edges1Node", "N3>C; N3>P0; N3>P1; N3>P2; N0>P0 N1>P1 N2>P2"},
    {"Tet3EdgesTriangle",
     "N0>P0; N0>P2; N0>P0 N1>P1; N0>P2 N1>P0; N0>P2 N1>P1; N0>P0 N1>P1 N2>P2; "
     "N0>P2 N1>P0 N2>P1; N0>P0 N2>P1; N0>P0 N2>P2; N0>P2 N2>P1; N1>P0; N1>P1; N1>P0 N2>P1; "
     "N1>P0 N2>P2; N1>P1 N2>P2; N2>P1; N2>P2"},
    {"Tet3EdgesZigZag",
     "N0>P0; N0>P0 N1>P1; N0>P0 N1>P1 N2>P2; N0>P0 N1>P1 N3>P2; N0>P0 N2>P1; N0>P0 N2>P2; "
     "N0>P0 N2>P1 N3>P2; N0>P0 N3>P2; N1>P0; N1>P1; N1>P0 N2>P1; N1>P0 N2>P2; N1>P1 N2>P2; "
     "N1>P0 N3>P2; N1>P1 N3>P2; N2>P1; N2>P2; N2>P1 N3>P2; N3>P2"},
    {"Tet4Edges1",
     "N0>P0; N0>P0 N1>P1; N0>P0 N1>P3; N0>P0 N1>P1 N2>P2; N0>P0 N1>P3 N2>P1; "
     "N0>P0 N1>P3 N2>P2; N0>P0 N1>P1 N2>P2 N3>P3; N0>P0 N1>P1 N3>P2; N0>P0 N1>P1 N3>P3; "
     "N0>P0 N1>P3 N3>P2; N0>P0 N2>P1; N0>P0 N2>P2; N0>P0 N2>P1 N3>P2; N0>P0 N2>P1 N3>P3; "
     "N0>P0 N2>P2 N3>P3; N0>P0 N3>P2; N0>P0 N3>P3; N1>P0; N1>P1; N1>P3; N1>P0 N2>P1; "
     "N1>P0 N2>P2; N1>P1 N2>P2; N1>P3 N2>P1; N1>P3 N2>P2; N1>P0 N2>P1 N3>P2; "
     "N1>P0 N2>P1 N3>P3; N1>P0 N2>P2 N3>P3; N1>P1 N2>P2 N3>P3; N1>P3 N2>P1 N3>P2; "
     "N1>P0 N3>P2; N1>P0 N3>P3; N1>P1 N3>P2; N1>P1 N3>P3; N1>P3 N3>P2; N2>P1; N2>P2; "
     "N2>P1 N3>P2; N2>P1 N3>P3; N2>P2 N3>P3; N3>P2; N3>P3"},
    {"Tet4Edges2",
     "N0>P0; N0>P3; N0>P0 N1>P1; N0>P3 N1>P0; N0>P3 N1>P1; N0>P0 N1>P1 N2>P2; "
     "N0>P3 N1>P0 N2>P1; N0>P3 N1>P0 N2>P2; N0>P3 N1>P1 N2>P2; N0>P0 N1>P1 N2>P2 N3>P3; "
     "N0>P3 N1>P0 N2>P1 N3>P2; N0>P0 N1>P1 N3>P2; N0>P0 N1>P1 N3>P3; N0>P3 N1>P0 N3>P2; "
     "N0>P3 N1>P1 N3>P2; N0>P0 N2>P1; N0>P0 N2>P2; N0>P3 N2>P1; N0>P3 N2>P2; "
     "N0>P0 N2>P1 N3>P2; N0>P0 N2>P1 N3>P3; N0>P0 N2>P2 N3>P3; N0>P3 N2>P1 N3>P2; "
     "N0>P0 N3>P2; N0>P0 N3>P3; N0>P3 N3>P2; N1>P0; N1>P1; N1>P0 N2>P1; N1>P0 N2>P2; "
     "N1>P1 N2>P2; N1>P0 N2>P1 N3>P2; N1>P0 N2>P2 N3>P3; N1>P1 N2>P2 N3>P3; N1>P0 N3>P2; "
     "N1>P0 N3>P3; N1>P1 N3>P2; N1>P1 N3>P3; N2>P1; N2>P2; N2>P1 N3>P2; N2>P1 N3>P3; "
     "N2>P2 N3>P3; N3>P2; N3>P3"},
};

TEST(SnapperKinds, ProposeTheirMovesInTheirOrder) {
  // Equal sizes show that no listed kind is absent from the table. A kind with an unlisted name
  // makes at() throw in the loop below.
  ASSERT_EQ(snap::kinds().size(), lists.size());
  for (const snap::Kind& kind : snap::kinds()) {
    EXPECT_EQ(text(kind.moves), lists.at(kind.name)) << kind.name;
  }
}

/// The kind of a pattern of edges, from the shape of the pattern alone.
std::string_view patternOf(const Shorts& edges) {
  // Only nodes with a marked edge get an entry, so the size of the map is the number of nodes that
  // the pattern touches.
  std::map<int, int> degree;
  for (const short e : edges) {
    ++degree[tet::edges[e][0]];
    ++degree[tet::edges[e][1]];
  }
  int most = 0;
  for (const auto& [node, n] : degree) most = std::max(most, n);
  const std::size_t nodes = degree.size();
  switch (edges.size()) {
    case 1: return "Tet1EdgeSnapper";
    // Two edges that share an end touch three nodes, and two opposite edges touch all four.
    case 2: return nodes == 3 ? "Tet2EdgesAdjacentSnapper" : "Tet2EdgesOppositeSnapper";
    case 3:
      // Three edges on three nodes close a triangle. On four nodes they either meet in one node,
      // which then has degree 3, or form an open path in which no degree is above 2.
      return nodes == 3 ? "Tet3EdgesTriangle" : most == 3 ? "Tet3Edges1Node" : "Tet3EdgesZigZag";
    case 4:
      // The two unmarked edges share a node when some node has only one marked edge.
      return std::ranges::any_of(degree, [](const auto& entry) { return entry.second == 1; })
                 ? "Tet4Edges1"
                 : "Tet4Edges2";
    // Reached with no edge and with five or six, the patterns that no kind serves.
    default: return "";
  }
}

TEST(SnapperKinds, ServeEveryPatternOfOneToFourEdgesAndNoOther) {
  // Priorities are not unique: three kinds share 3 and two share 5, so a kind cannot be told from
  // its priority.
  const std::map<std::string_view, int> priorities{
      {"Tet3Edges1Node", 1},    {"Tet4Edges1", 2},
      {"Tet3EdgesTriangle", 3}, {"Tet3EdgesZigZag", 3},
      {"Tet4Edges2", 3},        {"Tet2EdgesAdjacentSnapper", 4},
      {"Tet1EdgeSnapper", 5},   {"Tet2EdgesOppositeSnapper", 5}};
  int keys = 0;
  for (unsigned mask = 0; mask < 64; ++mask) {
    Shorts edges;
    for (short e = 0; e < 6; ++e) {
      // Bit e of the mask marks edge e, so the edges are listed in ascending order, as in the
      // signatures written out below.
      if (mask >> e & 1) edges.push_back(e);
    }
    const snap::Kind* kind = snap::kindOf(edges);
    const std::string_view expected = patternOf(edges);
    if (expected.empty()) {
      EXPECT_EQ(kind, nullptr) << mask;
      continue;
    }
    ASSERT_NE(kind, nullptr) << mask;
    EXPECT_EQ(kind->name, expected) << mask;
    EXPECT_EQ(kind->priority, priorities.at(kind->name));
    ++keys;
  }
  // Of the 64 masks, 6 + 15 + 20 + 15 = 56 have one to four edges. The other 8 are the empty one,
  // the six with five edges and the full one.
  EXPECT_EQ(keys, 56);
}

/// An element, with a distinct point for every edge that has one.
class OneElement : public testing::Test {
protected:
  NodeSnapper snapper(const Shorts& signature) {
    // The points of an earlier signature must be cleared, or their edges would still count as
    // marked. Edges without a point keep a null pointer.
    points = {};
    for (const short e : signature) points[e] = &where[e];
    std::optional<NodeSnapper> made = getNodeSnapper(element, points);
    // A pattern without a kind gives an empty result. Throwing here ends the test with a message
    // instead of reading an empty optional.
    if (!made) throw ErrProgrammingError("no snapper");
    return std::move(*made);
  }

  /// Each pair as the local node, ">" and the edge of its point, or "M" or "C" for one it made.
  std::string localText(const std::vector<SnapMove>& moves) const {
    std::string out;
    for (const SnapMove& move : moves) {
      std::string one;
      for (const auto& [node, point] : move.pairs()) {
        // The search compares addresses, not coordinates. A point that the snapper made itself,
        // such as a mean, is not in the array and is therefore written as "new".
        const auto edge = std::ranges::find(points, point);
        const std::string target =
            edge == points.end() ? "new" : concat('e', edge - points.begin());
        one +=
            concat(one.empty() ? "" : " ", 'n', element.getNodeIndexIntoList(*node), '>', target);
      }
      out += (out.empty() ? "" : "; ") + one;
    }
    return out;
  }

  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({2, 2, 2}, {1, 1, 1});
  const SkeletonOwner<CSkeleton> skeleton = makeGrid(*microstructure, {1, 1, 1});
  CSkeletonElement& element = skeleton->getElement(0);
  // The coordinates only need to differ from one another: they tell the points apart and play no
  // part in the choice of moves.
  const std::array<Coord3D, 6> where{
      {{0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}, {0.4, 0, 0}, {0.5, 0, 0}, {0.6, 0, 0}}};
  TransitionPoints points{};
};

TEST_F(OneElement, EveryMoveTakesANodeToAPointOfItsOwnEdges) {
  for (unsigned mask = 1; mask < 64; ++mask) {
    Shorts signature;
    for (short e = 0; e < 6; ++e) {
      if (mask >> e & 1) signature.push_back(e);
    }
    // Skips the masks of five and six edges, for which the fixture would throw.
    if (!snap::kindOf(signature)) continue;
    NodeSnapper each = snapper(signature);
    const MovedNodes none(skeleton->nnodes());
    std::set<std::string> seen;
    for (const SnapMove& move : each.get_movelist(none)) {
      // The insertion fails when the same text has been seen before, so this also shows that no
      // move is proposed twice.
      EXPECT_TRUE(seen.insert(localText({move})).second) << "twice: " << localText({move});
      for (const auto& [node, point] : move.pairs()) {
        const int local = element.getNodeIndexIntoList(*node);
        const auto edge = std::ranges::find(points, point);
        if (edge == points.end()) {
          // M or C: the node is the common end of the edges whose points it averages.
          int ends = 0;
          for (const short e : signature) {
            ends += tet::edges[e][0] == local || tet::edges[e][1] == local;
          }
          // Every marked edge must end at this node: both of them for M, all three for C. If one
          // did not, the mean would include a point from an edge the node is not on.
          EXPECT_EQ(ends, static_cast<int>(signature.size())) << mask;
          continue;
        }
        const auto [a, b] = tet::edges[edge - points.begin()];
        EXPECT_TRUE(a == local || b == local) << mask << ": " << localText({move});
      }
    }
  }
}

TEST_F(OneElement, LabelsFollowTheCanonicalOrder) {
  struct Case {
    Shorts signature;
    std::string firstMoves;
  };
  // Only the start of each list is given, enough to show which node became N0. Edges 0, 1 and 3
  // form the path 3-0-1-2, for example, and "n3>e3" says that it is labelled from node 3 and not
  // from node 2.
  const Case cases[]{
      {{2}, "n2>e2; n0>e2"},
      {{0, 2}, "n1>e0; n1>e0 n2>e2; n0>new; n0>e0; n0>e2; n2>e2"},
      {{1, 3}, "n1>e1; n1>e1 n0>e3; n1>e1 n3>e3; n2>e1; n2>e1 n0>e3; n2>e1 n3>e3"},
      {{0, 3, 4}, "n1>e0; n1>e4"},
      {{0, 1, 3}, "n3>e3"},
      {{1, 2, 3, 4}, "n2>e2; n2>e1"},
      {{0, 1, 3, 4}, "n2>e1"},
  };
  for (const Case& c : cases) {
    const std::string all = localText(snapper(c.signature).get_movelist(MovedNodes(8)));
    EXPECT_EQ(all.substr(0, c.firstMoves.size()), c.firstMoves) << all;
  }
  // The centroid is a product by the double nearest a third.
  NodeSnapper star = snapper({3, 4, 5});
  const std::vector<SnapMove> moves = star.get_movelist(MovedNodes(8));
  // The comparison is exact and floating-point addition depends on order, so the points of edges 4
  // and 5 must be added first and that of edge 3 last. Dividing by 3 could also change the last
  // bit.
  EXPECT_EQ(*moves[0].pairs()[0].second, ((where[4] + where[5]) + where[3]) * 0.3333333333333333);
}

TEST_F(OneElement, LeavesOutEveryMoveOfANodeThatHasMoved) {
  // A move is dropped whole as soon as one of its nodes has moved. For edges 0 and 5 the second
  // and fifth of six moves include N2, so with N2 moved the places 1, 3, 4 and 6 are kept.
  struct Case {
    Shorts signature;
    std::vector<snap::Node> moved;
    std::vector<int> kept;  // the places in the whole list, from 1
  };
  using enum snap::Node;
  // Both ends are included: range(11, 17) gives seven places.
  const auto range = [](int from, int to) {
    std::vector<int> places;
    for (int i = from; i <= to; ++i) places.push_back(i);
    return places;
  };
  const auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[]{
      {{0}, {N0}, {2}},
      {{0}, {N0, N1}, {}},
      {{0, 5}, {N2}, {1, 3, 4, 6}},
      {{0, 5}, {N0, N1}, {}},
      {{0, 1}, {N1}, {1, 2, 6}},
      {{0, 1}, {N0, N2}, {3, 4, 5}},
      {{3, 4, 5}, {N3}, {5}},
      {{3, 4, 5}, {N1}, {1, 2, 3, 4}},
      {{0, 1, 2}, {N0}, range(11, 17)},
      {{0, 1, 2}, {N2}, {1, 2, 3, 4, 5, 11, 12}},
      {{0, 1, 2}, {N0, N1}, {16, 17}},
      {{0, 1, 2}, {N0, N1, N2}, {}},
      {{0, 1, 5}, {N1, N2}, {1, 8, 19}},
      {{0, 1, 5}, {N0}, range(9, 19)},
      {{0, 1, 5}, {N3}, {1, 2, 3, 5, 6, 9, 10, 11, 12, 13, 16, 17}},
      {{0, 1, 5}, {N0, N3}, {9, 10, 11, 12, 13, 16, 17}},
      {{0, 1, 3, 4}, {N1}, join(join({1}, range(11, 17)), range(36, 42))},
      {{0, 1, 3, 4}, {N0}, range(18, 42)},
      {{0, 1, 3, 4}, {N2, N3}, {1, 2, 3, 18, 19, 20}},
      {{0, 1, 3, 4}, {N0, N1}, range(36, 42)},
      {{0, 1, 3, 4}, {N0, N1, N2, N3}, {}},
      {{1, 2, 3, 4}, {N0}, range(27, 45)},
      {{1, 2, 3, 4}, {N1, N3}, {1, 2, 16, 17, 18, 19, 39, 40}},
      {{1, 2, 3, 4}, {N0, N2}, {27, 28, 35, 36, 37, 38, 44, 45}},
  };
  for (const Case& c : cases) {
    NodeSnapper each = snapper(c.signature);
    const std::vector<SnapMove> all = each.get_movelist(MovedNodes(skeleton->nnodes()));
    MovedNodes moved(skeleton->nnodes());
    // The cases name nodes by label, so the snapper must say which node of the element carries
    // each label before it can be entered as moved.
    for (const snap::Node label : c.moved) moved.insert(*each.labelledNode(label));
    std::vector<int> kept;
    for (const SnapMove& move : each.get_movelist(moved)) {
      const auto same = std::ranges::find_if(all, [&](const SnapMove& other) {
        // Points made by the snapper all read "new" in the text, so the coordinates are compared
        // as well. Comparing values instead of addresses lets points from two separate lists
        // match.
        return localText({other}) == localText({move}) &&
               std::ranges::equal(other.pairs(), move.pairs(), [](const auto& p, const auto& q) {
                 return *p.second == *q.second;
               });
      });
      // A move absent from the whole list would get the place one past its end, which none of the
      // expected lists contains.
      kept.push_back(static_cast<int>(same - all.begin()) + 1);
    }
    EXPECT_EQ(kept, c.kept) << each.kindName() << " with " << c.moved.size() << " moved";
  }
}

}  // namespace
}  // namespace zem
