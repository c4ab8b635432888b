#include "engine/modifiers/refine/refinementrules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "engine/skeleton/tetrahedron.h"

namespace zem {
namespace {

using namespace refinement;

/// A tetrahedron of positive volume with no symmetry, its new nodes at the edges' midpoints.
std::array<Coord3D, nsymbols> symbolPositions() {
  std::array<Coord3D, nsymbols> at;
  at[0] = {0.1, 0.05, 0};
  at[1] = {1.2, 0.1, 0.15};
  at[2] = {0.3, 1.1, 0.05};
  at[3] = {0.25, 0.3, 0.9};
  for (int e = 0; e < 6; ++e) {
    at[edgeNode(e)] = (at[tet::edges[e][0]] + at[tet::edges[e][1]]) / 2;
  }
  return at;
}

using Triangle = std::array<Symbol, 3>;

Triangle sorted(Triangle t) {
  std::ranges::sort(t);
  return t;
}

/// The symbols on face f of the old element: its corners and the nodes of its marked edges.
bool onFace(const Triangle& t, int face, unsigned edges) {
  const auto onIt = [&](Symbol s) {
    if (s < 4) return std::ranges::find(tet::faces[face], s) != tet::faces[face].end();
    if (s == interior) return false;
    const int e = s - 4;
    return edges >> e & 1 &&
           std::ranges::find(tet::faceEdges[face], e) != tet::faceEdges[face].end();
  };
  return std::ranges::all_of(t, onIt);
}

/// What is wrong with the candidate as a division of the old element: each tetrahedron positive,
/// together exactly its volume, every inner triangle shared by two of them, and every face of the
/// old element cut into the triangles that its marked edges and the used diagonals give.
std::string faults(const RefinementRule& rule, const Candidate& candidate, unsigned edges,
                   std::array<Coord3D, nsymbols> at, const std::vector<Symbol>* centre) {
  if (centre) {
    Coord3D sum{0, 0, 0};
    for (const Symbol s : *centre) sum += at[s];
    at[interior] = centre->empty() ? (at[0] + at[1] + at[2] + at[3]) / 4 : sum / centre->size();
  }
  const double whole = tet::volume({at[0], at[1], at[2], at[3]});
  double sum = 0;
  std::map<Triangle, int> inner;
  std::array<int, 4> onFaces{};
  for (const int t : candidate.tets) {
    const TetRow& row = rule.tets[t];
    const double volume = tet::volume({at[row[0]], at[row[1]], at[row[2]], at[row[3]]});
    if (!(volume > 1e-9 * whole)) return "a tetrahedron is not positive";
    sum += volume;
    for (const auto& face : tet::faces) {
      const Triangle triangle = sorted({row[face[0]], row[face[1]], row[face[2]]});
      int boundary = -1;
      for (int f = 0; f < 4; ++f) {
        if (onFace(triangle, f, edges)) boundary = f;
      }
      if (boundary >= 0) {
        ++onFaces[boundary];
      } else {
        ++inner[triangle];
      }
    }
  }
  if (std::abs(sum - whole) > 1e-12 * whole) return "the volumes do not add up";
  for (const auto& [triangle, count] : inner) {
    if (count != 2) return "an inner triangle is not shared by two tetrahedra";
  }
  for (int f = 0; f < 4; ++f) {
    int marked = 0;
    for (const int e : tet::faceEdges[f]) marked += edges >> e & 1;
    if (onFaces[f] != (marked == 3 ? 4 : marked + 1)) return "a face is cut wrongly";
  }
  for (const auto& [face, pair] : rule.diagonals) {
    if (std::popcount(candidate.diagonals >> (2 * face) & 3u) != 1) {
      return "a quadrilateral does not have one diagonal";
    }
  }
  return "";
}

// Every set of marked edges, in every state of the face diagonals that the neighbours may have
// made: the candidates that fit are sound divisions, and only where none fits does the one
// fallback that fits come in.
TEST(RefinementRules, DivideEveryElementInEveryStateOfItsDiagonals) {
  const auto at = symbolPositions();
  int cases = 0, fallbacks = 0;
  for (unsigned edges = 0; edges < 64; ++edges) {
    const RefinementRule& rule = ruleFor(edges);
    const int faces = static_cast<int>(rule.diagonals.size());
    int states = 1;
    for (int i = 0; i < faces; ++i) states *= 3;
    for (int state = 0; state < states; ++state) {
      ++cases;
      DiagonalSet existing = 0;
      for (int i = 0, s = state; i < faces; ++i, s /= 3) {
        if (s % 3) existing |= 1u << (2 * rule.diagonals[i].first + s % 3 - 1);
      }
      const DiagonalSet forbidden = partners(existing);
      int fitting = 0;
      for (const Candidate& candidate : rule.candidates) {
        if (candidate.diagonals & forbidden) continue;
        ++fitting;
        EXPECT_EQ(faults(rule, candidate, edges, at, nullptr), "") << rule.name << " " << edges;
        EXPECT_EQ(candidate.diagonals & existing, existing) << edges;
      }
      if (fitting > 0) continue;
      ++fallbacks;
      int fits = 0;
      for (const Fallback& fallback : rule.fallbacks) {
        if (fallback.diagonals & forbidden) continue;
        ++fits;
        EXPECT_EQ(faults(rule, fallback, edges, at, &fallback.centre), "") << rule.name;
      }
      EXPECT_EQ(fits, 1) << rule.name << " " << edges << " " << state;
    }
  }
  EXPECT_EQ(cases, 672);
  EXPECT_EQ(fallbacks, 14);
}

TEST(RefinementRules, NameTheFamiliesAndKnowWhichMayDeadlock) {
  std::map<std::string_view, int> counts;
  int deadlockable = 0;
  for (unsigned edges = 0; edges < 64; ++edges) {
    ++counts[ruleFor(edges).name];
    deadlockable += ruleFor(edges).deadlockable;
  }
  EXPECT_EQ(counts, (std::map<std::string_view, int>{{"tetNullRule", 1},
                                                     {"tet1Edge1Div", 6},
                                                     {"tet2Edges1DivAdjacent", 12},
                                                     {"tet2EdgesDivOpposite", 3},
                                                     {"tet3Edges1DivTriangle", 4},
                                                     {"tet3Edges1DivZigZag", 12},
                                                     {"tet3Edges1Div1Node", 4},
                                                     {"tet4Edges1Div1", 12},
                                                     {"tet4Edges1Div2", 3},
                                                     {"tet5Edges1Div", 6},
                                                     {"tet6Edges1Div", 1}}));
  EXPECT_EQ(deadlockable, 7);
  EXPECT_TRUE(ruleFor(0b111000).deadlockable);  // the star at node 3
  EXPECT_EQ(ruleFor(0b011110).candidates.size(), 18u);
  EXPECT_EQ(ruleFor(0b111111).candidates.size(), 3u);
}

TEST(RefinementRules, CutOneEdgeAndTwoOppositeEdgesInTheOrderOfTheirEnds) {
  // Edge 2 runs from node 2 to node 0: the first half replaces node 2, the second node 0.
  const RefinementRule& one = ruleFor(0b000100);
  ASSERT_EQ(one.candidates.size(), 1u);
  EXPECT_EQ(one.tets[0], (TetRow{0, 1, edgeNode(2), 3}));
  EXPECT_EQ(one.tets[1], (TetRow{edgeNode(2), 1, 2, 3}));
  EXPECT_EQ(ruleFor(0b100001).tets[0], (TetRow{edgeNode(0), 1, edgeNode(5), 3}));
}

TEST(RefinementRules, SplitTheOctahedronOfSixMarkedEdgesAlongM01M23First) {
  const RefinementRule& six = ruleFor(0b111111);
  const TetRow& first = six.tets[six.candidates[0].tets[4]];
  EXPECT_TRUE(std::ranges::find(first, edgeNode(0)) != first.end() &&
              std::ranges::find(first, edgeNode(5)) != first.end());
}

}  // namespace
}  // namespace zem
