#pragma once

#include <malloc.h>
#include <sys/resource.h>

namespace zem {

/// How much the program has allocated and not yet freed.
inline double heapBytes() {
  const auto heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

/// The most memory the process has held at once, in MB.
inline double peakResidentMB() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // ru_maxrss is in KiB
}

}  // namespace zem
