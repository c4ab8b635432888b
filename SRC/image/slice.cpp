#include "image/slice.h"

#include "common/runtime/printing.h"

namespace zem {
namespace {

void checkFractions(double least, double most, bool notANumber) {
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

}  // namespace

std::span<Pixel> Slice::newRow() {
  const std::size_t all = std::size_t(width_) * height_, size = pixels_.size();
  if (size == all) throw BadSlice("it has more rows than its header says");
  // Doubling, but never past the whole picture: at most one copy of what has come.
  if (pixels_.capacity() < size + width_) {
    pixels_.reserve(std::min(all, std::max(2 * pixels_.capacity(), size + width_)));
  }
  pixels_.resize(size + width_);
  return std::span(pixels_).subspan(size);
}

void Slice::finish() {
  if (rows() < height_) throw BadSlice("some of its samples are missing");
  if (integers_.most > integers_.white) {
    throw BadSlice(concat("its samples must not exceed ", integers_.white,
                          ", the most its header allows, but one is ", integers_.most));
  }
  checkFractions(fractions_.least, fractions_.most, fractions_.notANumber);
  if (order_ == Rows::fromTop) {
    for (int y = 0; y < height_ / 2; ++y) {
      std::ranges::swap_ranges(pixels().subspan(std::size_t(y) * width_, width_),
                               pixels().subspan(std::size_t(height_ - 1 - y) * width_, width_));
    }
    order_ = Rows::fromBottom;
  }
}

BadSlice unreadableSamples(std::string_view type) {
  return BadSlice(concat("its samples are ", type, ", which cannot be read"));
}

BadSlice severalPictures(std::int64_t count, std::string_view pictures) {
  return BadSlice(
      concat("it holds ", count, " ", pictures, ", but each file of a stack holds one z slice"));
}

}  // namespace zem
