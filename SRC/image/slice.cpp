#include "image/slice.h"

#include "common/runtime/printing.h"

namespace zem {

void Slice::checkFractions() const {
  const auto& [least, most, notANumber] = fractions_;
  const bool numbers = least <= most;
  if (!notANumber && (!numbers || (0 <= least && most <= 1))) return;
  std::string reason = "its floating-point samples must lie in 0 to 1, but ";
  if (!notANumber) {
    reason += concat("they run from ", least, " to ", most);
  } else if (numbers) {
    reason += concat("some are not numbers, and the others run from ", least, " to ", most);
  } else {
    reason += "none is a number";
  }
  throw BadSlice(reason);
}

BadSlice unreadableSamples(std::string_view type) {
  return BadSlice(concat("its samples are ", type, ", which cannot be read"));
}

}  // namespace zem
