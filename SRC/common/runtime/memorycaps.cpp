#include "common/runtime/memorycaps.h"

#include <algorithm>
#include <mutex>

#include <malloc.h>
#include <sys/resource.h>

namespace zem {
namespace {

int arenas = 0;

rlim_t softLimit(int resource) {
  rlimit limit{};
  return getrlimit(resource, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

}  // namespace

void fitAllocatorToMemoryCaps() {
  static std::once_flag once;
  std::call_once(once, [] {
    const rlim_t data = softLimit(RLIMIT_DATA), space = softLimit(RLIMIT_AS);
    if (data == RLIM_INFINITY && space == RLIM_INFINITY) return;
    // Each thread that allocates would get an arena of its own, and each arena reserves 64 MiB of
    // address space: on 15 cores, twelve of them took 756 MiB of a 1 GiB cap while the work had
    // 100 MiB in use. One arena for each GiB of the cap keeps them to a sixteenth of it. The data
    // cap counts only the arenas' pages in use.
    if (space != RLIM_INFINITY) {
      arenas = static_cast<int>(std::clamp<rlim_t>(space >> 30, 1, 64));
      mallopt(M_ARENA_MAX, arenas);
    }
    // Each large block is mapped afresh and unmapped when it is freed. Otherwise glibc raises that
    // threshold as large blocks are freed, and keeps the next ones in the arena of the thread that
    // freed them, which no other thread can use and the cap still counts: a stack that one thread
    // reads under the cap would be refused once several had read some of it.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
  });
}

int allocatorArenas() {
  fitAllocatorToMemoryCaps();
  return arenas;
}

}  // namespace zem
