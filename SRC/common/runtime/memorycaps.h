// The C library's allocator under a cap on the process's memory.
#pragma once

namespace zem {

/// Under a cap on the process's data or address space (`ulimit -d` or `-v`, a batch system's
/// limit), sets malloc so that what it reserves and what it keeps after a free count for little
/// against the cap. Without a cap, the allocator keeps its own ways. Takes effect once, and only
/// for threads that have not allocated yet, so it is called before the loops' threads start.
void fitAllocatorToMemoryCaps();

/// The most arenas that malloc makes, as that set it; 0 where malloc keeps glibc's own limit.
int allocatorArenas();

}  // namespace zem
