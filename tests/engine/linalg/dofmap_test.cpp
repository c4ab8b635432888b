/*
 * Checks `DoFMap`, which numbers some of the indices of a domain and marks the others with -1, and
 * its use in moving vectors between the two numberings. Maps are compared through their text,
 * which shows the pairs, range and domain together.
 */
#include "engine/linalg/dofmap.h"

#include "common/runtime/zemerror.h"
#include "engine/linalg/matrices.h"

namespace zem {
namespace {

TEST(DoFMap, NumbersIndicesInTheOrderOfAdding) {
  DoFMap map;
  EXPECT_EQ(to_string(map), " [] (range=0, domain=0)");
  map.reset(3);
  EXPECT_EQ(map.add(2), 0);
  EXPECT_EQ(map.add(0), 1);
  // An index of -1 is ignored, as the text below shows, while `add` throws for one past the
  // domain.
  map.reassign(-1, 5);
  EXPECT_THROW(map.add(3), ErrBadIndex);
  EXPECT_EQ(to_string(map), " [(0,1) (2,0)] (range=2, domain=3)");
  EXPECT_DOUBLE_EQ(map.maphash(), 2 + 1.0 / 3);
  map.identity(2);
  EXPECT_EQ(to_string(map), " [(0,0) (1,1)] (range=2, domain=2)");
}

TEST(DoFMap, MapsMadeFromOthers) {
  const DoFMap a = mapOf({1, -1, 0}, 2);
  // `a` sends 0 to 1 and 2 to 0, and leaves out 1.
  const std::pair<DoFMap, DoFMap> cases[] = {
      {a.inverse(), mapOf({2, 0}, 3)},
      {compose(a, mapOf({-1, 4}, 6)), mapOf({4, -1, -1}, 6)},
      {concat(a, mapOf({-1, 0}, 1)), mapOf({1, 2, 0}, 3)},
      {concat(a, mapOf({0}, 4)), mapOf({2, -1, 0}, 6)},
      {a.translateDomain(4, {{0, 3}, {1, 2}, {7, 0}}), mapOf({-1, -1, -1, 1}, 2)},
  };
  for (const auto& [made, expected] : cases) EXPECT_EQ(to_string(made), to_string(expected));
  EXPECT_THROW(compose(a, mapOf({0}, 1)), ErrProgrammingError);
  EXPECT_THROW(concat(mapOf({0}, 1), a), ErrProgrammingError);
}

TEST(DoFMap, CleaningClosesGapsAlikeInTwoMaps) {
  DoFMap map = mapOf({3, -1, 1, 3}, 4), masters = mapOf({-1, -1, 1, -1}, 0);
  const std::vector<int> shift = map.clean();
  masters.do_clean(shift);
  // For each number in use, how many unused ones lie below it: 3 drops by 2 for the gaps at 0 and
  // 2. Unused numbers get 0.
  EXPECT_EQ(shift, (std::vector{0, 1, 0, 2}));
  EXPECT_EQ(to_string(map), to_string(mapOf({1, -1, 0, 1}, 2)));
  EXPECT_EQ(to_string(masters), to_string(mapOf({-1, -1, 0, -1}, 1)));
}

TEST(DoFMap, ExtractSumsAndInjectSpreads) {
  const DoFMap map = mapOf({1, 1, -1}, 2);
  EXPECT_EQ(map.extract({1, 2, 3}), (DoubleVec{0, 3}));
  DoubleVec y{9, 9, 9};
  map.extract({1, 2}, y, 1);
  // Offset 1 puts the sum 1 + 2 in `y[2]`, replacing the 9; nothing maps to 0, so `y[1]` stays.
  EXPECT_EQ(y, (DoubleVec{9, 9, 3}));
  map.inject({5, 6, 7}, 1, y);
  EXPECT_EQ(y, (DoubleVec{7, 7, 3}));

  EXPECT_THROW(map.extract({1}), ErrProgrammingError);
  EXPECT_THROW(map.extract({1, 2}, y, 2), ErrProgrammingError);
  EXPECT_THROW(map.inject({1}, y), ErrProgrammingError);
  // The refused calls must have written nothing.
  EXPECT_EQ(y, (DoubleVec{7, 7, 3}));
}

}  // namespace
}  // namespace zem
