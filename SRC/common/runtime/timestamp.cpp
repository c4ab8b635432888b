/*
 * Stamps copy one atomic counter when constructed and raise it when advanced; the CPU time comes
 * from the system instead.
 */
#include "common/runtime/timestamp.h"

#include <atomic>
#include <ostream>

#include <sys/resource.h>

namespace zem {
namespace {

std::atomic<std::uint64_t> globaltime = 0;

}  // namespace

TimeStamp::TimeStamp() : time_(globaltime) {}

// Takes the atomic increment's own result, so two threads that advance at once get different
// values.
void TimeStamp::operator++() { time_ = ++globaltime; }

TimeStamp TimeStamp::cloneAndIncrement() {
  const TimeStamp before = *this;
  ++*this;
  return before;
}

std::ostream& operator<<(std::ostream& os, const TimeStamp& stamp) {
  return os << "TimeStamp(" << stamp.epoch() << ',' << stamp.time() << ')';
}

double cputime() {
  rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // For example, 2 s and 500000 us give 2.5.
  return usage.ru_utime.tv_sec + 1e-6 * usage.ru_utime.tv_usec;
}

}  // namespace zem
