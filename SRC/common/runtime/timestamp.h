// The logical clock by which caches know that they are stale.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>

namespace zem {

/// A reading of the process-wide clock, which moves only when a stamp is advanced.
///
/// Whatever owns changing data advances its stamp at each change; a cache is stale when its own
/// stamp is less. Any thread may use the clock, but one stamp is as unguarded as an int.
class TimeStamp {
public:
  /// The clock's present value. The clock does not move.
  TimeStamp();
  /// The value that the clock starts from.
  static constexpr TimeStamp zero() { return TimeStamp(0); }

  /// Makes this stamp later than every stamp taken before.
  void operator++();
  /// Advances this stamp, and returns what it was.
  TimeStamp cloneAndIncrement();
  TimeStamp clone() const { return *this; }
  /// Makes this stamp earlier than every stamp that was ever advanced.
  void backdate() { time_ = 0; }

  std::uint64_t time() const { return time_; }
  /// How often the clock has wrapped, which takes centuries at a billion steps a second.
  std::uint64_t epoch() const { return 0; }

  auto operator<=>(const TimeStamp&) const = default;

private:
  explicit constexpr TimeStamp(std::uint64_t time) : time_(time) {}

  std::uint64_t time_;
};

/// The stamp of data that was never set.
inline constexpr TimeStamp timeZero = TimeStamp::zero();

inline TimeStamp currentTime() { return {}; }

std::ostream& operator<<(std::ostream& os, const TimeStamp& stamp);

/// The user CPU time of the whole process so far, in seconds; 0 if the system does not tell.
double cputime();

}  // namespace zem
