#pragma once

#include <malloc.h>

namespace zem {

/// How much the program has allocated and not yet freed.
inline double heapBytes() {
  const auto heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

}  // namespace zem
