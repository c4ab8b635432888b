#include "image/slice.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/runtime/printing.h"
#include "common/runtime/zemerror.h"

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

/// Each grey of a row as the three channels of its pixel. Eight at a time go out as three words
/// rather than as 24 bytes, which is half the time, and most of a grey stack's own work.
template <class Grey>
void spreadGreys(std::span<Pixel> row, const Grey& grey) {
  std::size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    auto* bytes = reinterpret_cast<unsigned char*>(row.data());
    for (; x + 8 <= row.size(); x += 8) {
      std::uint64_t g[8];
      for (int i = 0; i < 8; ++i) g[i] = grey(x + i);
      // Each word on its own: copied as one block, they would pass through memory.
      const auto put = [&](int at, std::uint64_t word) {
        std::memcpy(bytes + 3 * x + at, &word, 8);
      };
      put(0, g[0] * 0x010101 | g[1] * 0x010101 << 24 | g[2] * 0x0101 << 48);
      put(8, g[2] | g[3] * 0x010101 << 8 | g[4] * 0x010101 << 32 | g[5] << 56);
      put(16, g[5] * 0x0101 | g[6] * 0x010101 << 16 | g[7] * 0x010101 << 40);
    }
  }
  for (; x < row.size(); ++x) row[x].fill(grey(x));
}

/// The same for greys of a byte each. A processor with AVX2 spreads 32 at a time, as the compiler
/// finds; the others take the words. The version is chosen while the library is being relocated:
/// built for ThreadSanitizer, the chooser would call the sanitizer's runtime through an entry not
/// yet relocated, and crash the program as it loads, so there only the words are made.
#if defined(__SANITIZE_THREAD__)
void spreadBytes(std::span<Pixel> row, const unsigned char* greys) {
  spreadGreys(row, [=](std::size_t x) { return greys[x]; });
}
#else
__attribute__((target("avx2"))) void spreadBytes(std::span<Pixel> row, const unsigned char* greys) {
  auto* __restrict bytes = reinterpret_cast<unsigned char*>(row.data());
  for (std::size_t x = 0; x < row.size(); ++x) {
    bytes[3 * x] = bytes[3 * x + 1] = bytes[3 * x + 2] = greys[x];
  }
}
__attribute__((target("default"))) void spreadBytes(std::span<Pixel> row,
                                                    const unsigned char* greys) {
  spreadGreys(row, [=](std::size_t x) { return greys[x]; });
}
#endif

}  // namespace

void Slice::begin(std::int64_t width, std::int64_t height, Rows order) {
  checkSize(width, height);
  const SliceSize size{static_cast<int>(width), static_cast<int>(height)};
  if (!plane_.empty() && size != size_) throw OtherSize{size};
  size_ = size, order_ = order, begun_ = true;
}

std::span<Pixel> Slice::newRow() {
  if (!begun_) throw ErrProgrammingError("A decoder gave a row before the size of its picture");
  if (rows_ == size_.height) throw BadSlice("it has more rows than its header says");
  const std::size_t width = size_.width;
  if (!plane_.empty()) {
    const std::size_t y = order_ == Rows::fromBottom ? rows_ : size_.height - 1 - rows_;
    ++rows_;
    return plane_.subspan(y * width, width);
  }
  // Doubling, but never past the whole picture: at most one copy of what has come.
  const std::size_t all = width * size_.height, size = owned_.size();
  if (owned_.capacity() < size + width) {
    owned_.reserve(std::min(all, std::max(2 * owned_.capacity(), size + width)));
  }
  owned_.resize(size + width);
  ++rows_;
  return std::span(owned_).subspan(size);
}

void Slice::addRowFromBytes(int components, int white, const unsigned char* bytes) {
  // Samples of 8 bits that span their range, and of 16 whose scaling by 255 / 65535 is a division
  // by 257, can exceed nothing, and take a quick path.
  if (white != 255 && white != 0xffff) {
    return addRow(components, white, [=](std::size_t i) {
      return white > 255 ? bytes[2 * i] << 8 | bytes[2 * i + 1] : bytes[i];
    });
  }
  const std::span<Pixel> row = newRow();
  const auto each = [&](const auto& pixelAt) {
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = pixelAt(x);
  };
  if (white == 255 && components == 1) {
    spreadBytes(row, bytes);
  } else if (components == 1) {
    spreadGreys(row, [=](std::size_t x) { return (bytes[2 * x] << 8 | bytes[2 * x + 1]) / 257; });
  } else if (white == 255 && components == 3) {
    std::memcpy(row.data(), bytes, row.size_bytes());
  } else if (white == 255) {
    const std::size_t step = components;
    const int green = components < 3 ? 0 : 1, blue = 2 * green;
    each([&](std::size_t x) {
      const unsigned char* pixel = bytes + step * x;
      return Pixel{pixel[0], pixel[green], pixel[blue]};
    });
  } else {
    const std::size_t step = 2 * components;
    const int green = components < 3 ? 0 : 2, blue = 2 * green;
    const auto byteOf = [](const unsigned char* sample) {
      return static_cast<unsigned char>((sample[0] << 8 | sample[1]) / 257);
    };
    each([&](std::size_t x) {
      const unsigned char* pixel = bytes + step * x;
      return Pixel{byteOf(pixel), byteOf(pixel + green), byteOf(pixel + blue)};
    });
  }
}

void Slice::finish() {
  if (rows() < size_.height) throw BadSlice("some of its samples are missing");
  if (integers_.most > integers_.white) {
    throw BadSlice(concat("its samples must not exceed ", integers_.white,
                          ", the most its header allows, but one is ", integers_.most));
  }
  checkFractions(fractions_.least, fractions_.most, fractions_.notANumber);
  if (plane_.empty() && order_ == Rows::fromTop) {
    const std::size_t width = size_.width;
    for (std::size_t y = 0; y < std::size_t(size_.height) / 2; ++y) {
      std::ranges::swap_ranges(pixels().subspan(y * width, width),
                               pixels().subspan((size_.height - 1 - y) * width, width));
    }
    order_ = Rows::fromBottom;
  }
}

int jpegScansOf(std::string_view stream) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(stream[at]); };
  int scans = 0;
  for (std::size_t at = 0; at + 1 < stream.size() && scans <= mostJpegScans;) {
    if (byte(at) != 0xff) {  // coded data, which is most of the stream
      const void* next = std::memchr(stream.data() + at, 0xff, stream.size() - at);
      at = next ? static_cast<const char*>(next) - stream.data() : stream.size();
      continue;
    }
    if (byte(at + 1) == 0xff) {  // fill before a marker
      ++at;
      continue;
    }
    const unsigned marker = byte(at + 1);
    at += 2;
    constexpr unsigned stuffed = 0x00, temporary = 0x01, firstRestart = 0xd0, lastRestart = 0xd7,
                       start = 0xd8, end = 0xd9, scan = 0xda;
    if (marker == end) break;
    const bool alone = marker == stuffed || marker == temporary || marker == start ||
                       (firstRestart <= marker && marker <= lastRestart);
    if (alone || at + 1 >= stream.size()) continue;
    if (marker == scan) ++scans;
    at += byte(at) << 8 | byte(at + 1);  // the segment's length counts its own two bytes
  }
  return scans;
}

BadSlice unreadableSamples(std::string_view type) {
  return BadSlice(concat("its samples are ", type, ", which cannot be read"));
}

BadSlice severalPictures(std::int64_t count, std::string_view pictures) {
  return BadSlice(
      concat("it holds ", count, " ", pictures, ", but each file of a stack holds one z slice"));
}

}  // namespace zem
