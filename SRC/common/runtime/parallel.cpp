#include "common/runtime/parallel.h"

#include "common/runtime/immortal.h"

namespace zem {

tbb::task_arena& loopArena() {
  // Never destroyed: a loop may still run on another thread while the process exits.
  static Immortal<tbb::task_arena> arena;
  return *arena;
}

}  // namespace zem
