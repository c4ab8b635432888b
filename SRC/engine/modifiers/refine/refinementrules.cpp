#include "engine/modifiers/refine/refinementrules.h"

#include <algorithm>
#include <bit>

#include "common/runtime/madeatfirstuse.h"
#include "common/runtime/zemerror.h"
#include "engine/modifiers/refine/canonicalorder.h"
#include "engine/skeleton/tetrahedron.h"

namespace zem::refinement {
namespace {

// The rows are written for the canonical form of each pattern (canonicalorder.h): ci is the corner
// in canonical place i, mij the new node on the edge from ci to cj, and X the interior node.
enum Canonical : Symbol { c0, c1, c2, c3, m01, m02, m03, m12, m13, m23, X };

constexpr std::array<std::array<int, 2>, 6> endsOf{
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

/// The middle of a canonical edge.
constexpr Canonical mid(int i, int j) {
  for (int k = 0; k < 6; ++k) {
    if (endsOf[k] == std::array{std::min(i, j), std::max(i, j)}) return Canonical(m01 + k);
  }
  return X;
}

/// Derived, [c0→m01, c2→m12]: the old element's corners in its own order, the canonical ones
/// replaced as the slots say. Here that is D(m01, c1, m12, c3). Listed, (m03, m13, m23, c3): in
/// exactly this order.
struct Tet {
  bool derived;
  std::array<Canonical, 4> nodes;
};
constexpr Tet D(Canonical a, Canonical b, Canonical c, Canonical d) { return {true, {a, b, c, d}}; }
constexpr Tet L(Canonical a, Canonical b, Canonical c, Canonical d) {
  return {false, {a, b, c, d}};
}

using Tets = std::vector<Tet>;

Tets operator+(Tets a, const Tets& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Family {
  std::string_view name;
  std::vector<Tets> candidates;
  std::vector<std::pair<Tets, std::vector<Canonical>>> fallbacks = {};
  bool deadlockable = false;
};

// One marked edge, from p to q: its node splits the tetrahedron in two.
Family oneEdge(int p, int q) {
  std::array<Canonical, 4> first{c0, c1, c2, c3}, second = first;
  first[p] = second[q] = mid(p, q);
  return {"tet1Edge1Div", {{{true, first}, {true, second}}}};
}

// Two opposite edges, p0-p1 and q0-q1: four tetrahedra round the segment between their nodes.
Family oppositeEdges(int p0, int p1, int q0, int q1) {
  Tets tets;
  for (const int p : {p0, p1}) {
    for (const int q : {q0, q1}) {
      std::array<Canonical, 4> nodes{c0, c1, c2, c3};
      nodes[p] = mid(p0, p1);
      nodes[q] = mid(q0, q1);
      tets.push_back({true, nodes});
    }
  }
  return {"tet2EdgesDivOpposite", {tets}};
}

const Family nullRule{"tetNullRule", {{D(c0, c1, c2, c3)}}};

// (c0,c1) and (c1,c2). Face (c0,c1,c2): m01-c2 or m12-c0.
const Family adjacentEdges{"tet2Edges1DivAdjacent",
                           {{D(m01, c1, m12, c3), D(c0, m01, c2, c3), D(m01, m12, c2, c3)},
                            {D(m01, c1, m12, c3), D(c0, m12, c2, c3), D(c0, m01, m12, c3)}}};

// The three edges of face (c0,c1,c2): no choice.
const Family triangle{
    "tet3Edges1DivTriangle",
    {{D(c0, m01, m02, c3), D(m01, c1, m12, c3), D(m02, m01, m12, c3), D(m02, m12, c2, c3)}}};

// The path c0-c1-c2-c3. Face (c0,c1,c2): m01-c2 or m12-c0; face (c1,c2,c3): m23-c1 or m12-c3.
const Family zigzag{"tet3Edges1DivZigZag",
                    {{D(c0, m01, m23, c3), D(m01, c1, m23, c3), D(m01, c1, m12, m23),
                      D(m01, m12, c2, m23), D(c0, m01, c2, m23)},
                     {D(c0, m01, m23, c3), D(m01, c1, m12, c3), D(m01, m12, m23, c3),
                      D(m01, m12, c2, m23), D(c0, m01, c2, m23)},
                     {D(c0, m01, m23, c3), D(m01, c1, m23, c3), D(m01, c1, m12, m23),
                      D(c0, m01, m12, m23), D(c0, m12, c2, m23)},
                     {D(c0, m01, m23, c3), D(m01, c1, m12, c3), D(m01, m12, m23, c3),
                      D(c0, m01, m12, m23), D(c0, m12, c2, m23)}}};

// The three edges at c3. Its corner tetrahedron is in every candidate, and face (c0,c1,c2) joins
// one new node. When the diagonals of the three faces at c3 run round it, only a node inside fits.
const Tet starCorner = L(m03, m13, m23, c3);
const Family star{
    "tet3Edges1Div1Node",
    {{starCorner, L(c0, c1, c2, m03), L(m03, c1, c2, m13), L(m03, m13, c2, m23)},
     {starCorner, L(c0, c1, c2, m03), L(m03, c1, c2, m23), L(m03, c1, m23, m13)},
     {starCorner, L(c0, c1, c2, m13), L(c0, m13, c2, m23), L(c0, m13, m23, m03)},
     {starCorner, L(c0, c1, c2, m13), L(c0, m13, c2, m03), L(m03, m13, c2, m23)},
     {starCorner, L(c0, c1, c2, m23), L(c0, c1, m23, m03), L(m03, c1, m23, m13)},
     {starCorner, L(c0, c1, c2, m23), L(c0, c1, m23, m13), L(c0, m13, m23, m03)}},
    {// m03-c1, m13-c2, m23-c0
     {{starCorner, L(c0, c1, c2, X), L(m23, m13, m03, X), L(c0, m03, c1, X), L(m03, m13, c1, X),
       L(c1, m13, c2, X), L(c2, m13, m23, X), L(c2, m23, c0, X), L(m23, m03, c0, X)},
      {c0, m03, c1, m13, c2, m23}},
     // m13-c0, m23-c1, m03-c2
     {{starCorner, L(c0, c1, c2, X), L(m23, m13, m03, X), L(m03, m13, c0, X), L(c0, m13, c1, X),
       L(c1, m13, m23, X), L(c1, m23, c2, X), L(c2, m23, m03, X), L(m03, c0, c2, X)},
      {c0, m03, c1, m13, c2, m23}}},
    true};

// The triangle (c1,c2,c3) and the tail (c0,c1). Face (c0,c1,c2): m12-c0 or m01-c2; face
// (c0,c1,c3): m13-c0 or m01-c3.
const Tet tailCorner = L(c1, m12, m13, m01);
const Family triangleWithTail{"tet4Edges1Div1",
                              {{tailCorner, L(m13, c3, c0, m23), L(c0, m12, m23, c2),
                                L(c0, m23, m12, m13), L(c0, m12, m01, m13)},
                               {tailCorner, L(m12, m23, m13, m01), L(c2, m12, m01, m23),
                                L(c0, c2, m01, m23), L(m13, c3, c0, m23), L(m01, m13, c0, m23)},
                               {tailCorner, L(m12, m23, m13, m01), L(c0, m12, m01, m23),
                                L(c0, c2, m12, m23), L(m01, c3, c0, m23), L(m13, c3, m01, m23)},
                               {tailCorner, L(m12, m23, m13, m01), L(c2, m12, m01, m23),
                                L(c0, c2, m01, m23), L(m01, c3, c0, m23), L(m13, c3, m01, m23)}}};

// The cycle c0-c3-c1-c2-c0 cuts the tetrahedron into a half that holds (c0,c1) and one that holds
// (c2,c3). Each half takes a block, and the blocks of a candidate split the quadrilateral
// m02 m03 m13 m12 along the same interior diagonal: m03-m12 for blocks 1 to 3, m02-m13 for 4 to 6.
const std::array<Tets, 6> halfA{{
    {L(m12, m02, m03, c0), L(m13, m12, m03, c0), L(m12, m13, c1, c0)},
    {L(m12, m02, m03, c1), L(m13, m12, m03, c1), L(m03, m02, c0, c1)},
    {L(c0, m12, c1, m03), L(m12, m02, m03, c0), L(m13, m12, m03, c1)},
    {L(m13, m02, m03, c0), L(m13, m12, m02, c0), L(m12, m13, c1, c0)},
    {L(m13, m02, m03, c1), L(m13, m12, m02, c1), L(m03, m02, c0, c1)},
    {L(c0, m02, c1, m13), L(m13, m12, m02, c1), L(m13, m02, m03, c0)},
}};
const std::array<Tets, 6> halfB{{
    {L(m03, m02, m12, c2), L(m13, m03, m12, c2), L(m03, m13, c3, c2)},
    {L(m03, m02, m12, c3), L(m13, m03, m12, c3), L(m12, m02, c2, c3)},
    {L(c2, m03, c3, m12), L(m03, m02, m12, c2), L(m13, m03, m12, c3)},
    {L(m13, m02, m12, c2), L(m13, m03, m02, c2), L(m03, m13, c3, c2)},
    {L(m13, m02, m12, c3), L(m13, m03, m02, c3), L(m12, m02, c2, c3)},
    {L(c2, m02, c3, m13), L(m13, m03, m02, c3), L(m13, m02, m12, c2)},
}};

std::vector<Tets> blockPairs() {
  std::vector<Tets> pairs;
  for (const int first : {0, 3}) {
    for (int a = first; a < first + 3; ++a) {
      for (int b = first; b < first + 3; ++b) pairs.push_back(halfA[a] + halfB[b]);
    }
  }
  return pairs;
}

// The four corner triangles of the faces, then the rest of each face, joined to X at the centre.
const Tets cycleCorners{L(m03, m02, c0, X), L(m13, c1, m12, X), L(m12, m02, c2, X),
                        L(c3, m03, m13, X)};
const Family cycle{"tet4Edges1Div2",
                   blockPairs(),
                   {// m12-c0, m03-c1, m02-c3, m13-c2
                    {cycleCorners + Tets{L(m13, m03, c1, X), L(m03, c0, c1, X), L(c1, c0, m12, X),
                                         L(m12, c0, m02, X), L(m03, c3, m02, X), L(c3, c2, m02, X),
                                         L(c3, m13, c2, X), L(m13, m12, c2, X)},
                     {}},
                    // m02-c1, m13-c0, m03-c2, m12-c3
                    {cycleCorners + Tets{L(m03, c0, m13, X), L(m13, c0, c1, X), L(c0, m02, c1, X),
                                         L(c1, m02, m12, X), L(c3, c2, m03, X), L(m03, c2, m02, X),
                                         L(c3, m12, c2, X), L(c3, m13, m12, X)},
                     {}}},
                   true};

// All edges but (c0,c1): two corner tetrahedra, two round an interior diagonal, and a block of the
// cycle's half that holds (c0,c1).
const Tets fiveCorners{L(m02, m12, m23, c2), L(m03, m23, m13, c3)};
const Tets alongM03M12{L(m03, m02, m12, m23), L(m03, m12, m13, m23)};
const Tets alongM02M13{L(m03, m02, m13, m23), L(m02, m12, m13, m23)};
const Family fiveEdges{
    "tet5Edges1Div",
    {fiveCorners + alongM03M12 + halfA[0], fiveCorners + alongM02M13 + halfA[3],
     fiveCorners + alongM03M12 + halfA[1], fiveCorners + alongM02M13 + halfA[4],
     fiveCorners + alongM03M12 + halfA[2], fiveCorners + alongM02M13 + halfA[5]}};

// Four corner tetrahedra, and the inner octahedron split along one of its three diagonals.
const Tets sixCorners{D(c0, m01, m02, m03), D(m01, c1, m12, m13), D(m02, m12, c2, m23),
                      D(m03, m13, m23, c3)};
const Family sixEdges{"tet6Edges1Div",
                      {sixCorners + Tets{L(m03, m13, m01, m23), L(m13, m23, m12, m01),
                                         L(m23, m03, m02, m01), L(m01, m12, m02, m23)},
                       sixCorners + Tets{L(m03, m13, m01, m12), L(m13, m23, m12, m03),
                                         L(m23, m03, m02, m12), L(m01, m12, m02, m03)},
                       sixCorners + Tets{L(m03, m13, m01, m02), L(m13, m23, m12, m02),
                                         L(m23, m03, m02, m13), L(m01, m12, m02, m13)}}};

std::vector<short> edgeList(unsigned edges) {
  std::vector<short> list;
  for (short e = 0; e < 6; ++e) {
    if (edges >> e & 1) list.push_back(e);
  }
  return list;
}

bool sharesNode(int e, int f) {
  const auto [a, b] = tet::edges[e];
  const auto [c, d] = tet::edges[f];
  return a == c || a == d || b == c || b == d;
}

/// The family of a set of marked edges, and whether its rows are in canonical places.
std::pair<Family, bool> familyOf(unsigned edges) {
  const std::vector<short> list = edgeList(edges);
  switch (list.size()) {
    case 0: return {nullRule, false};
    case 1: return {oneEdge(tet::edges[list[0]][0], tet::edges[list[0]][1]), false};
    case 2:
      if (sharesNode(list[0], list[1])) return {adjacentEdges, true};
      return {oppositeEdges(tet::edges[list[0]][0], tet::edges[list[0]][1], tet::edges[list[1]][0],
                            tet::edges[list[1]][1]),
              false};
    case 3: {
      const auto onFace = [&](const auto& face) { return std::ranges::is_permutation(face, list); };
      if (std::ranges::any_of(tet::faceEdges, onFace)) return {triangle, true};
      const auto atNode = [&](const auto& node) { return std::ranges::is_permutation(node, list); };
      if (std::ranges::any_of(tet::nodeEdges, atNode)) return {star, true};
      return {zigzag, true};
    }
    case 4: {
      const unsigned unmarked = ~edges & 0x3fu;
      const int e = std::countr_zero(unmarked);
      const bool opposite = tet::oppEdge[e] == 31 - std::countl_zero(unmarked);
      return {opposite ? cycle : triangleWithTail, true};
    }
    case 5: return {fiveEdges, true};
    default: return {sixEdges, false};
  }
}

/// The old element's corner in each canonical place.
std::array<int, 4> placesOf(unsigned edges, bool canonical) {
  std::array<int, 4> places{0, 1, 2, 3};
  if (!canonical) return places;
  const std::vector<short>& nodes = CanonicalOrderMapper::getNodes(edgeList(edges));
  std::ranges::copy(nodes, places.begin());
  if (nodes.size() == 3) places[3] = 6 - nodes[0] - nodes[1] - nodes[2];
  return places;
}

class RuleBuilder {
public:
  RuleBuilder(unsigned edges, const Family& family, bool canonical)
      : edges_(edges), places_(placesOf(edges, canonical)) {
    rule_.name = family.name;
    rule_.deadlockable = family.deadlockable;
    for (int i = 0; i < 4; ++i) placeOf_[places_[i]] = i;
    findDiagonals();
    for (const Tets& tets : family.candidates) rule_.candidates.push_back(candidate(tets));
    for (const auto& [tets, centre] : family.fallbacks) {
      Fallback fallback{candidate(tets), {}};
      for (const Canonical symbol : centre) fallback.centre.push_back(local(symbol));
      rule_.fallbacks.push_back(fallback);
    }
  }

  RefinementRule take() { return std::move(rule_); }

private:
  Symbol local(Canonical symbol) const {
    if (symbol < m01) return static_cast<Symbol>(places_[symbol]);
    if (symbol == X) return interior;
    const auto [i, j] = endsOf[symbol - m01];
    return edgeNode(tet::nodeNodeEdge[places_[i]][places_[j]]);
  }

  TetRow row(const Tet& tet) const {
    TetRow nodes;
    for (int k = 0; k < 4; ++k) {
      nodes[k] = tet.derived ? local(tet.nodes[placeOf_[k]]) : local(tet.nodes[k]);
    }
    return nodes;
  }

  Candidate candidate(const Tets& tets) {
    Candidate made;
    for (const Tet& tet : tets) {
      const TetRow nodes = row(tet);
      const auto known = std::ranges::find(rule_.tets, nodes);
      made.tets.push_back(static_cast<int>(known - rule_.tets.begin()));
      if (known == rule_.tets.end()) rule_.tets.push_back(nodes);
      for (const auto& [face, pair] : rule_.diagonals) {
        for (int d = 0; d < 2; ++d) {
          if (hasEdge(nodes, pair[d])) made.diagonals |= 1u << (2 * face + d);
        }
      }
      for (const auto& [i, j] : tet::edges) addPart(made.segments, {nodes[i], nodes[j]});
      for (const auto& [i, j, k] : tet::faces) addPart(made.faces, {nodes[i], nodes[j], nodes[k]});
    }
    return made;
  }

  /// The old corners that a part spans: its own, and the ends of the edges of its new nodes.
  template <std::size_t N>
  static std::vector<int> cornersSpanned(const std::array<Symbol, N>& nodes) {
    std::vector<int> corners;
    const auto add = [&](int corner) {
      if (std::ranges::find(corners, corner) == corners.end()) corners.push_back(corner);
    };
    for (const Symbol s : nodes) {
      if (s == interior) return {};
      if (s < 4) {
        add(s);
      } else {
        add(tet::edges[s - 4][0]);
        add(tet::edges[s - 4][1]);
      }
    }
    return corners;
  }

  // A segment lies in an old edge when both ends are its corners, or one end is a corner and the
  // other the node on one of the corner's edges. A face lies in an old face when its corners, and
  // the ends of the edges of its new nodes, are that face's three corners.
  template <std::size_t N>
  static void addPart(std::vector<PartInParent<N>>& parts, std::array<Symbol, N> nodes) {
    std::ranges::sort(nodes);
    if (std::ranges::any_of(parts, [&](const auto& part) { return part.nodes == nodes; })) return;
    const std::vector<int> corners = cornersSpanned(nodes);
    if (corners.size() != N) return;
    if constexpr (N == 2) {
      parts.push_back({nodes, tet::nodeNodeEdge[corners[0]][corners[1]]});
    } else {
      for (int f = 0; f < 4; ++f) {
        if (std::ranges::is_permutation(tet::faces[f], corners)) parts.push_back({nodes, f});
      }
    }
  }

  static bool hasEdge(const TetRow& nodes, const std::array<Symbol, 2>& ends) {
    return std::ranges::find(nodes, ends[0]) != nodes.end() &&
           std::ranges::find(nodes, ends[1]) != nodes.end();
  }

  // On a face with two marked edges (v,w) and (v,u), the quadrilateral w mvw mvu u is cut by
  // mvw-u or by mvu-w.
  void findDiagonals() {
    for (int face = 0; face < 4; ++face) {
      std::vector<int> marked;
      for (const int e : tet::faceEdges[face]) {
        if (edges_ >> e & 1) marked.push_back(e);
      }
      if (marked.size() != 2) continue;
      const auto [a, b] = tet::edges[marked[0]];
      const auto [c, d] = tet::edges[marked[1]];
      const int v = a == c || a == d ? a : b;
      const int w = a == v ? b : a;
      const int u = c == v ? d : c;
      rule_.diagonals.push_back({face,
                                 {{{edgeNode(marked[0]), static_cast<Symbol>(u)},
                                   {edgeNode(marked[1]), static_cast<Symbol>(w)}}}});
    }
  }

  unsigned edges_;
  std::array<int, 4> places_, placeOf_{};
  RefinementRule rule_;
};

std::array<RefinementRule, 64> makeRules() {
  std::array<RefinementRule, 64> rules;
  for (unsigned edges = 0; edges < 64; ++edges) {
    const auto [family, canonical] = familyOf(edges);
    rules[edges] = RuleBuilder(edges, family, canonical).take();
    if (rules[edges].tets.size() > mostTets) throw ErrProgrammingError("A rule has too many tets");
  }
  return rules;
}

MadeAtFirstUse<std::array<RefinementRule, 64>> rules(&makeRules);

}  // namespace

const RefinementRule& ruleFor(unsigned edges) { return (*rules)[edges & 0x3fu]; }

}  // namespace zem::refinement
