// One fixed orientation for each pattern of marked tetrahedron edges.
//
// Many markings are one pattern seen from another corner: two adjacent edges, a triangle, a zigzag
// path, a star, a triangle with a tail, a cycle of four, five edges. The table renumbers an
// element's local nodes so that its marked edges lie where the pattern's canonical form has them,
// and a rule that handles the pattern is written once, for that form.
//
//   const std::vector<short>& nodes = CanonicalOrderMapper::getNodes({0, 2});  // 1, 0, 2
//
// Nodes and edges are numbered as in tetrahedron.h.
#pragma once

#include <utility>
#include <vector>

namespace zem {

struct CanonicalOrder {
  /// Local node numbers in canonical order, c0 first. Where only three are listed, c3 is the one
  /// left out.
  std::vector<short> nodes;
  /// The marked edges, in the order of the pattern.
  std::vector<short> segs;
};

/// The canonical forms, in canonical nodes c0 to c3, with the marked edges in `segs` order:
///
///   adjacent pair          (c0,c1) (c1,c2)
///   triangle               (c0,c1) (c1,c2) (c2,c0)
///   zigzag path            (c0,c1) (c1,c2) (c2,c3)
///   star                   (c3,c0) (c3,c1) (c3,c2)
///   triangle with a tail   (c0,c1) (c1,c2) (c2,c3) (c1,c3)
///   four-cycle             (c0,c3) (c0,c2) (c1,c2) (c1,c3)
///   five edges             (c0,c3) (c0,c2) (c1,c2) (c1,c3) (c2,c3)
///
/// Single edges, opposite pairs and all six edges have no entry.
class CanonicalOrderMapper {
public:
  CanonicalOrderMapper() = delete;

  // The key is the list of marked edges in ascending order; a key without an entry, or one out of
  // order, gives an empty list. The lists live as long as the process.

  static const std::vector<short>& getNodes(const std::vector<short>& key);
  static const std::vector<short>& getSegs(const std::vector<short>& key);
  /// The same, keyed by the first members of (edge, divisions) marks.
  static const std::vector<short>& getNodes(const std::vector<std::pair<short, short>>& marks);
  static const std::vector<short>& getSegs(const std::vector<std::pair<short, short>>& marks);

  /// The entry of a key, or null.
  static const CanonicalOrder* find(const std::vector<short>& key);
  /// The number of keys with an entry: 53.
  static int size();
};

}  // namespace zem
