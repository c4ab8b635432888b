// What a call asks of the holds that its arguments reach.
#include <memory>

#include <gtest/gtest.h>

#include "SWIG3D/frame/function.h"

namespace zem {
namespace {

/// Reads through `first`, then `second`, as a canvas reads what its layers draw.
struct Reader {
  ReachedHold first, second;
  void readHolds(ReachedHolds& holds) const {
    holds.push_back(first);
    holds.push_back(second);
  }
};

TEST(CallHolds, AHoldReachedTwiceIsAskedForOnceAndWholeWhereEitherWritesIt) {
  const HoldRef read = std::make_shared<Hold>(), written = std::make_shared<Hold>();
  frame::CallHolds holds;
  holds.add(read, false, Hold::meshes, Hold::meshes);
  const Reader reader{{read, false}, {written, false}};
  const Reader writer{{written, true}, {read, true}};
  holds.addRead(&reader);
  holds.addRead(&writer);
  ASSERT_EQ(holds.requests.size(), 2U);
  for (const HoldRequest& request : holds.requests) {
    EXPECT_TRUE(request.whole);
    EXPECT_FALSE(request.forCaches);
    EXPECT_NE(request.parts & Hold::meshes, 0U);
  }
  // Read only, it stays shared.
  frame::CallHolds shared;
  shared.addRead(&reader);
  shared.addRead(&reader);
  ASSERT_EQ(shared.requests.size(), 2U);
  EXPECT_FALSE(shared.requests[0].whole || shared.requests[1].whole);
}

}  // namespace
}  // namespace zem
