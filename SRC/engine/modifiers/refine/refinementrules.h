// The ways to divide a tetrahedron whose marked edges get new nodes, one rule for each of the 64
// sets of marked edges.
//
// A rule is rows of node symbols: tetrahedra, and candidates made of them. A symbol names a node
// by its place in the old element: a corner's copy, the new node on an edge, or a node inside.
// Where a face has two marked edges, a candidate cuts its quadrilateral along one of two
// diagonals, and the refiner leaves out the candidates that contradict a diagonal that the
// neighbour across the face has already made.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zem::refinement {

/// 0 to 3: the copy of the old element's corner; 4 + e: the new node on its edge e; `interior`.
using Symbol = std::uint8_t;
constexpr Symbol edgeNode(int edge) { return static_cast<Symbol>(4 + edge); }
inline constexpr Symbol interior = 10;
inline constexpr int nsymbols = 11;
/// No rule has more distinct tetrahedra.
inline constexpr int mostTets = 64;

/// In the orientation of the old element.
using TetRow = std::array<Symbol, 4>;

/// Bits 2f and 2f + 1 stand for the two diagonals of face f; each is the other's partner.
using DiagonalSet = unsigned;
constexpr DiagonalSet partners(DiagonalSet diagonals) {
  return ((diagonals & 0x55u) << 1) | ((diagonals & 0xaau) >> 1);
}

/// A segment or face of a candidate that lies in an edge or face of the old element.
template <std::size_t N>
struct PartInParent {
  std::array<Symbol, N> nodes;
  /// The old element's edge or face.
  int parent;
};

struct Candidate {
  /// Indices into the rule's tetrahedra, in the order in which they are made.
  std::vector<int> tets;
  /// The diagonals that its tetrahedra have as edges.
  DiagonalSet diagonals = 0;
  /// Each once. A segment or face through an interior node lies in no old one.
  std::vector<PartInParent<2>> segments;
  std::vector<PartInParent<3>> faces;
};

/// A subdivision around a new interior node, for the one state of the diagonals that leaves no
/// candidate. The node is at the mean of `centre`, or at the old element's centre if that is
/// empty.
struct Fallback : Candidate {
  std::vector<Symbol> centre;
};

struct RefinementRule {
  /// Also the name of the elements that it makes.
  std::string_view name;
  /// Each distinct tetrahedron once.
  std::vector<TetRow> tets;
  /// In order of preference: of equal energies the earlier wins.
  std::vector<Candidate> candidates;
  std::vector<Fallback> fallbacks;
  /// For each face f with two marked edges, its diagonals 2f and 2f + 1 as pairs of symbols.
  std::vector<std::pair<int, std::array<std::array<Symbol, 2>, 2>>> diagonals;
  /// Whether the diagonals that the neighbours made can leave no candidate.
  bool deadlockable = false;
};

/// The rule for the marked edges; bit e of `edges` stands for edge e.
const RefinementRule& ruleFor(unsigned edges);

}  // namespace zem::refinement
