/*
 * Checks the clock behind the time stamps, the numbering of objects and the count of live ones,
 * the first two also under parallel use.
 */
#include <vector>

#include <gtest/gtest.h>

#include "common/runtime/identification.h"
#include "common/runtime/livecount.h"
#include "common/runtime/parallel.h"
#include "common/runtime/timestamp.h"

namespace zem {
namespace {

TEST(TimeStamp, OnlyAdvancingMovesTheClock) {
  TimeStamp data;
  EXPECT_EQ(data, currentTime());
  // The copy keeps the old time and `data` moves on, so what the copy stamps counts as older.
  const TimeStamp cache = data.cloneAndIncrement();
  EXPECT_LT(cache, data);
  EXPECT_EQ(data, currentTime());
  data.backdate();
  EXPECT_EQ(data, timeZero);
}

TEST(Counters, NoTwoThreadsGetTheSameNumber) {
  constexpr std::size_t n = 100'000;
  const TimeStamp before;
  const IdentifiedObject first;
  parallelFor(n, 100, [](std::size_t) {
    TimeStamp stamp;
    ++stamp;
    const IdentifiedObject object;
  });
  const IdentifiedObject last;
  EXPECT_EQ(currentTime().time() - before.time(), n);
  // The loop's n objects lie between the two, and `last` itself adds one.
  EXPECT_EQ(last.objectid() - first.objectid(), n + 1);
  EXPECT_TRUE(ltidobject()(&first, &last));
}

TEST(Counters, LiveCountsFollowCopiesAndMoves) {
  struct Counted : LiveCounted<Counted> {};
  std::vector<Counted> objects(3);
  objects.resize(100, objects.front());
  objects.erase(objects.begin());
  // Growing to 100 copies and relocates elements, and erasing destroys one.
  EXPECT_EQ(Counted::liveCount(), 99);
}

}  // namespace
}  // namespace zem
