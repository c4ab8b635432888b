// Memory for very large arrays.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace zem {

/// Gives blocks of megabytes their own mappings, in huge pages where the system has them, and
/// returns them to the system when they are freed. Smaller blocks come from the heap.
///
/// Touching fresh memory for the first time costs a fault for each page, which in a virtual machine
/// can take longer than the computation that fills it.
std::pmr::memory_resource* hugePages();

/// Asks the same for a block from any other allocator, before its first use. A small block is left
/// as it is.
void preferHugePages(void* block, std::size_t bytes);

}  // namespace zem
