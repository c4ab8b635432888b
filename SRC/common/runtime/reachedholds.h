// The holds that a call reaches through an object that it reads, as a call of a canvas reaches
// those of what its layers draw, and how the call takes each.
#pragma once

#include <boost/container/small_vector.hpp>

#include "common/runtime/hold.h"

namespace zem {

/// A hold that a call reaches through an object that it reads: shared where the call only reads
/// what it guards, whole where every such call changes it, as a draw fills its grid sources'
/// output and writes its display filters' maps of the cells drawn.
struct ReachedHold {
  HoldRef hold;
  bool whole = false;
};
using ReachedHolds = boost::container::small_vector<ReachedHold, 4>;

/// Throws HoldsMoved unless the calling thread's chain holds each of them, whole or shared.
inline void requireHeld(const ReachedHolds& reached) {
  HoldRefs holds;
  for (const ReachedHold& each : reached) holds.push_back(each.hold);
  requireHeld({holds.data(), holds.size()});
}

}  // namespace zem
