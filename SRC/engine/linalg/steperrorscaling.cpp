/*
 * Reduces two estimates of a step's end state to one number, the worst scaled difference of any
 * component. The shared loop checks sizes and finiteness, and each subclass supplies only the
 * divisor.
 */
#include "engine/linalg/steperrorscaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/runtime/zemerror.h"

namespace zem {

double StepErrorScaling::operator()(double /*dt*/, const DoubleVec& start, const DoubleVec& end1,
                                    const DoubleVec& end2) const {
  if (start.size() < end1.size() || end2.size() < end1.size()) {
    throw ErrProgrammingError(concat("Incompatible sizes in StepErrorScaling! [", start.size(),
                                     "], [", end1.size(), "], [", end2.size(), ']'));
  }
  double largest = 0;
  for (std::size_t i = 0; i < end1.size(); ++i) {
    const double difference = end2[i] - end1[i], divisor = scale(start[i], end1[i], end2[i]);
    // Tested before std::max, which could otherwise drop a NaN silently.
    if (!std::isfinite(difference) || !std::isfinite(divisor)) {
      return std::numeric_limits<double>::infinity();
    }
    if (divisor != 0) largest = std::max(largest, std::abs(difference / divisor));
  }
  return largest;
}

double AbsoluteErrorScaling::scale(double, double, double) const { return 1; }

// Falls back to end2 so that only two zero estimates skip the component.
double RelativeErrorScaling::scale(double, double end1, double end2) const {
  return end1 != 0 ? end1 : end2;
}

double XOverErrorScaling::scale(double start, double, double end2) const {
  return std::abs(end2 - start) + std::abs(end2);
}

// If end2 is back at start, the change of end1 serves instead. Both unchanged gives 0, a skipped
// component.
double GlobalErrorScaling::scale(double start, double end1, double end2) const {
  return (end2 != start ? end2 : end1) - start;
}

}  // namespace zem
