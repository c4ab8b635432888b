/*
 * Looks up, for a set of marked tetrahedron edges, the node and edge order that brings it into its
 * pattern's canonical form. The getters reduce their argument to a list of edge numbers and search
 * one constant table, answering with references into it. A key that is not found leads to a shared
 * empty entry, so callers get an empty list and no error.
 */
#include "engine/modifiers/refine/canonicalorder.h"

#include <map>

#include "common/runtime/madeatfirstuse.h"

namespace zem {
namespace {

using Table = std::map<std::vector<short>, CanonicalOrder>;

// Key: the marked edges in ascending order. Then the canonical nodes and the edges in pattern
// order.
Table makeTable() {
  // In each row, the edge list must follow from the node list through the pattern's form. For {0,
  // 2} the nodes are 1, 0, 2: the pair (c0,c1) is nodes 1 and 0, edge 0, and (c1,c2) is nodes 0
  // and 2, edge 2. A change to one list needs the matching change to the other.
  return {
      // adjacent pairs
      {{0, 1}, {{0, 1, 2}, {0, 1}}},
      {{0, 2}, {{1, 0, 2}, {0, 2}}},
      {{0, 3}, {{1, 0, 3}, {0, 3}}},
      {{0, 4}, {{0, 1, 3}, {0, 4}}},
      {{1, 2}, {{1, 2, 0}, {1, 2}}},
      {{1, 4}, {{2, 1, 3}, {1, 4}}},
      {{1, 5}, {{1, 2, 3}, {1, 5}}},
      {{2, 3}, {{2, 0, 3}, {2, 3}}},
      {{2, 5}, {{0, 2, 3}, {2, 5}}},
      {{3, 4}, {{0, 3, 1}, {3, 4}}},
      {{3, 5}, {{0, 3, 2}, {3, 5}}},
      {{4, 5}, {{1, 3, 2}, {4, 5}}},
      // triangles
      {{0, 1, 2}, {{0, 1, 2}, {0, 1, 2}}},
      {{0, 3, 4}, {{1, 0, 3}, {0, 3, 4}}},
      {{1, 4, 5}, {{2, 1, 3}, {1, 4, 5}}},
      {{2, 3, 5}, {{2, 0, 3}, {2, 3, 5}}},
      // zigzag paths
      {{0, 1, 3}, {{3, 0, 1, 2}, {3, 0, 1}}},
      {{0, 1, 5}, {{0, 1, 2, 3}, {0, 1, 5}}},
      {{0, 2, 4}, {{2, 0, 1, 3}, {2, 0, 4}}},
      {{0, 2, 5}, {{3, 2, 0, 1}, {5, 2, 0}}},
      {{0, 3, 5}, {{1, 0, 3, 2}, {0, 3, 5}}},
      {{0, 4, 5}, {{0, 1, 3, 2}, {0, 4, 5}}},
      {{1, 2, 3}, {{1, 2, 0, 3}, {1, 2, 3}}},
      {{1, 2, 4}, {{3, 1, 2, 0}, {4, 1, 2}}},
      {{1, 3, 4}, {{2, 1, 3, 0}, {1, 4, 3}}},
      {{1, 3, 5}, {{1, 2, 3, 0}, {1, 5, 3}}},
      {{2, 3, 4}, {{2, 0, 3, 1}, {2, 3, 4}}},
      {{2, 4, 5}, {{0, 2, 3, 1}, {2, 5, 4}}},
      // stars
      {{0, 1, 4}, {{3, 0, 2, 1}, {4, 0, 1}}},
      {{0, 2, 3}, {{3, 2, 1, 0}, {3, 2, 0}}},
      {{1, 2, 5}, {{3, 1, 0, 2}, {5, 1, 2}}},
      {{3, 4, 5}, {{1, 2, 0, 3}, {4, 5, 3}}},
      // triangles with a tail
      {{0, 1, 2, 3}, {{3, 0, 1, 2}, {3, 0, 1, 2}}},
      {{0, 1, 2, 4}, {{3, 1, 2, 0}, {4, 1, 2, 0}}},
      {{0, 1, 2, 5}, {{3, 2, 0, 1}, {5, 2, 0, 1}}},
      {{0, 1, 3, 4}, {{2, 1, 0, 3}, {1, 0, 3, 4}}},
      {{0, 1, 4, 5}, {{0, 1, 3, 2}, {0, 4, 5, 1}}},
      {{0, 2, 3, 4}, {{2, 0, 3, 1}, {2, 3, 4, 0}}},
      {{0, 2, 3, 5}, {{1, 0, 2, 3}, {0, 2, 5, 3}}},
      {{0, 3, 4, 5}, {{2, 3, 1, 0}, {5, 4, 0, 3}}},
      {{1, 2, 3, 5}, {{1, 2, 3, 0}, {1, 5, 3, 2}}},
      {{1, 2, 4, 5}, {{0, 2, 1, 3}, {2, 1, 4, 5}}},
      {{1, 3, 4, 5}, {{0, 3, 2, 1}, {3, 5, 1, 4}}},
      {{2, 3, 4, 5}, {{1, 3, 0, 2}, {4, 3, 2, 5}}},
      // four-cycles
      {{0, 1, 3, 5}, {{1, 3, 0, 2}, {1, 0, 3, 5}}},
      {{0, 2, 4, 5}, {{1, 2, 3, 0}, {0, 4, 5, 2}}},
      {{1, 2, 3, 4}, {{0, 1, 3, 2}, {2, 3, 4, 1}}},
      // five edges
      {{0, 1, 2, 3, 4}, {{3, 2, 0, 1}, {4, 3, 2, 1, 0}}},
      {{0, 1, 2, 3, 5}, {{1, 3, 0, 2}, {1, 0, 3, 5, 2}}},
      {{0, 1, 2, 4, 5}, {{3, 0, 1, 2}, {5, 4, 0, 2, 1}}},
      {{0, 1, 3, 4, 5}, {{0, 2, 1, 3}, {3, 0, 1, 5, 4}}},
      {{0, 2, 3, 4, 5}, {{1, 2, 3, 0}, {0, 4, 5, 2, 3}}},
      {{1, 2, 3, 4, 5}, {{0, 1, 3, 2}, {2, 3, 4, 1, 5}}},
  };
}

// The getters hand out references into this table, so its rows must not be changed or dropped once
// it is in use.
MadeAtFirstUse<Table> rows(&makeTable);

const Table& table() { return *rows; }

// Stands in for a missing row, so that the getters have something lasting to refer to.
const CanonicalOrder none;

const CanonicalOrder& entry(const std::vector<short>& key) {
  const CanonicalOrder* found = CanonicalOrderMapper::find(key);
  return found ? *found : none;
}

// Drops the divisions and keeps the order of the marks without sorting. Marks (0, 1) and (2, 1)
// give the key {0, 2}; the same marks the other way round give {2, 0}, which has no row.
std::vector<short> edgesOf(const std::vector<std::pair<short, short>>& marks) {
  std::vector<short> key;
  key.reserve(marks.size());
  for (const auto& [edge, divisions] : marks) key.push_back(edge);
  return key;
}

}  // namespace

// Vectors are compared element by element, so a key matches only with the same edges in the same
// order.
const CanonicalOrder* CanonicalOrderMapper::find(const std::vector<short>& key) {
  const auto found = table().find(key);
  return found == table().end() ? nullptr : &found->second;
}

int CanonicalOrderMapper::size() { return static_cast<int>(table().size()); }

const std::vector<short>& CanonicalOrderMapper::getNodes(const std::vector<short>& key) {
  return entry(key).nodes;
}

// The order is the pattern's and can differ from the key's: {0, 1, 3} gives 3, 0, 1, the path from
// node 3 through 0 and 1 to 2.
const std::vector<short>& CanonicalOrderMapper::getSegs(const std::vector<short>& key) {
  return entry(key).segs;
}

// The key made here is gone on return, but the result refers to the table or the empty entry, not
// to the key.
const std::vector<short>& CanonicalOrderMapper::getNodes(
    const std::vector<std::pair<short, short>>& marks) {
  return getNodes(edgesOf(marks));
}

const std::vector<short>& CanonicalOrderMapper::getSegs(
    const std::vector<std::pair<short, short>>& marks) {
  return getSegs(edgesOf(marks));
}

}  // namespace zem
