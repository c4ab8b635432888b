/*
 * Checks the table that renumbers a tetrahedron so that its set of marked edges takes one of a few
 * standard forms. A lookup takes the marked edges in ascending order, or pairs of an edge and its
 * mark, and gives an order of nodes and an order of edges that fit each other. One test tries all
 * 64 sets of edges against the forms listed here, and the other pins single entries and keys that
 * have none.
 */
#include "engine/modifiers/refine/canonicalorder.h"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "engine/skeleton/tetrahedron.h"

namespace zem {
namespace {

using Pattern = std::vector<std::array<int, 2>>;
using Shorts = std::vector<short>;

// The canonical form of each family, as pairs of canonical nodes, by the number of marked edges.
const std::map<std::string, Pattern> forms{
    {"pair", {{0, 1}, {1, 2}}},
    {"triangle", {{0, 1}, {1, 2}, {2, 0}}},
    {"zigzag", {{0, 1}, {1, 2}, {2, 3}}},
    {"star", {{3, 0}, {3, 1}, {3, 2}}},
    {"tail", {{0, 1}, {1, 2}, {2, 3}, {1, 3}}},
    {"cycle", {{0, 3}, {0, 2}, {1, 2}, {1, 3}}},
    {"five", {{0, 3}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}},
};

// Edges have no direction, so the two nodes may match either way round.
bool sameEdge(short edge, int a, int b) {
  const auto [p, q] = tet::edges[edge];
  return (p == a && q == b) || (p == b && q == a);
}

TEST(CanonicalOrder, MapsEverySetOfTwoToFiveEdgesButOppositePairsToTheFormOfItsFamily) {
  int keys = 0;
  for (unsigned edges = 0; edges < 64; ++edges) {
    Shorts key;
    for (short e = 0; e < 6; ++e) {
      // Bit e stands for edge e, so 19 (binary 010011) gives the key {0, 1, 4}. The loop makes
      // every key ascending.
      if (edges >> e & 1) key.push_back(e);
    }
    const bool opposite = key.size() == 2 && tet::oppEdge[key[0]] == key[1];
    const CanonicalOrder* order = CanonicalOrderMapper::find(key);
    if (key.size() < 2 || key.size() > 5 || opposite) {
      EXPECT_EQ(order, nullptr) << edges;
      continue;
    }
    ++keys;
    ASSERT_NE(order, nullptr) << edges;
    std::array<int, 4> places{};
    std::ranges::copy(order->nodes, places.begin());
    // Forms on three nodes leave the fourth unnamed. The four indices add up to 6, so nodes {1, 0,
    // 3} leave 6 - 4 = 2.
    if (order->nodes.size() == 3) places[3] = 6 - places[0] - places[1] - places[2];
    ASSERT_TRUE(std::ranges::is_permutation(places, std::array{0, 1, 2, 3})) << edges;
    ASSERT_TRUE(std::ranges::is_permutation(order->segs, key)) << edges;
    // Some family's form, read through the renumbering, is exactly `segs`.
    const auto fits = [&](const auto& form) {
      const Pattern& pairs = form.second;
      if (pairs.size() != key.size()) return false;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The edges must agree place by place, not just as a set.
        if (!sameEdge(order->segs[i], places[pairs[i][0]], places[pairs[i][1]])) return false;
      }
      return true;
    };
    EXPECT_TRUE(std::ranges::any_of(forms, fits)) << edges;
  }
  // The count is 15 - 3 pairs, 20 triples, 15 sets of four and 6 of five.
  EXPECT_EQ(keys, 53);
  EXPECT_EQ(CanonicalOrderMapper::size(), 53);
}

TEST(CanonicalOrder, LooksUpListsAndMarksAndNothingElse) {
  EXPECT_EQ(CanonicalOrderMapper::getNodes(Shorts{0, 1}), (Shorts{0, 1, 2}));
  EXPECT_EQ(CanonicalOrderMapper::getSegs(Shorts{0, 1}), (Shorts{0, 1}));
  EXPECT_EQ(CanonicalOrderMapper::getSegs(Shorts{0, 1, 2, 3, 4}), (Shorts{4, 3, 2, 1, 0}));
  const std::vector<std::pair<short, short>> marks{{0, 1}, {3, 1}, {4, 1}};
  // These edges form a triangle: its sides 1-0, 0-3 and 3-1 are edges 0, 3 and 4.
  EXPECT_EQ(CanonicalOrderMapper::getNodes(marks), (Shorts{1, 0, 3}));
  EXPECT_EQ(CanonicalOrderMapper::getSegs(marks), (Shorts{0, 3, 4}));
  // The keys are an opposite pair, a list out of order, too few edges and too many.
  for (const Shorts& none : {Shorts{0, 5}, Shorts{1, 0}, Shorts{2}, Shorts{0, 1, 2, 3, 4, 5}}) {
    EXPECT_TRUE(CanonicalOrderMapper::getNodes(none).empty());
    EXPECT_TRUE(CanonicalOrderMapper::getSegs(none).empty());
  }
  // Failed lookups must not add entries to the table.
  EXPECT_EQ(CanonicalOrderMapper::size(), 53);
}

}  // namespace
}  // namespace zem
