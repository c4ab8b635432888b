// SLC and GE Signa files, which are a header and then planes of pixels, plain or run-length or
// delta coded.
// VTK's readers trust the header and the codes: what a file lacks they leave as memory had it, and
// a code that runs past the end of a row writes past the end of their buffer.

#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// The text of an SLC header, read as C's scanf reads it: blanks before each number.
class SlcText {
public:
  explicit SlcText(std::string_view file) : rest_(file) {}

  template <class Number = int>
  Number number() {
    skipBlanks();
    Number value{};
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc() || !std::isfinite(static_cast<double>(value))) {
      throw BadSlice("its header is damaged");
    }
    rest_.remove_prefix(end - rest_.data());
    return value;
  }

  /// The "X" that comes before the bytes of the icon and of each compressed plane.
  void marker() {
    skipBlanks();
    if (!rest_.starts_with('X')) throw BadSlice("its header is damaged");
    rest_.remove_prefix(1);
  }

  const unsigned char* take(std::size_t count) {
    const unsigned char* bytes = bytesAt(rest_, 0, count);
    rest_.remove_prefix(count);
    return bytes;
  }

private:
  void skipBlanks() {
    rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t\r\n\v\f"), rest_.size()));
  }

  std::string_view rest_;
};

/// Runs of a byte, or of bytes as they are, up to a count of 0: exactly `pixels` of them. The
/// plane grows as the codes give pixels, at most 127 a code, whatever the header claims.
std::vector<unsigned char> unpackRuns(const unsigned char* codes, std::size_t size,
                                      std::size_t pixels) {
  std::vector<unsigned char> plane;
  for (std::size_t i = 0; i < size;) {
    const int code = codes[i++], count = code & 0x7f;
    if (count == 0) break;
    const std::size_t taken = code & 0x80 ? count : 1;
    if (taken > size - i || static_cast<std::size_t>(count) > pixels - plane.size()) {
      throw BadSlice("it is damaged");
    }
    for (int k = 0; k < count; ++k) plane.push_back(codes[i + (code & 0x80 ? k : 0)]);
    i += taken;
  }
  if (plane.size() < pixels) throw BadSlice("some of its samples are missing");
  return plane;
}

std::int64_t bigEndian(std::string_view file, std::size_t offset, int count) {
  const unsigned char* bytes = bytesAt(file, offset, count);
  std::uint32_t number = 0;
  for (int i = 0; i < count; ++i) number = number << 8 | bytes[i];
  return count == 2 ? std::int16_t(number) : std::int32_t(number);
}

}  // namespace

void decodeSLC(std::string_view file, Slice& slice) {
  SlcText text(file);
  text.number();  // the magic number, which the suffix's reader has checked
  const int width = text.number(), height = text.number(), planes = text.number();
  slice.begin(width, height, Slice::Rows::fromBottom);
  Slice::checkSize(std::int64_t{width} * height, planes);
  const int bits = text.number();
  if (bits != 8) throw unreadableSamples(concat(bits, "-bit voxels"));
  for (int axis = 0; axis < 3; ++axis) text.number<double>();  // the spacing
  for (int field = 0; field < 3; ++field) text.number();       // units, origin and modification
  const int compression = text.number();
  if (compression != 0 && compression != 1) throw BadSlice("its header is damaged");
  const int iconWidth = text.number(), iconHeight = text.number();
  if (iconWidth < 0 || iconHeight < 0) throw BadSlice("its header is damaged");
  text.marker();
  text.take(std::size_t{3} * iconWidth * iconHeight);  // red, green and blue planes

  // Every plane must be whole, so that a file of several is refused with its true count.
  const std::size_t pixels = std::size_t(width) * height;
  const unsigned char* plane = nullptr;
  std::vector<unsigned char> unpacked;
  for (int z = 0; z < planes; ++z) {
    if (compression == 0) {
      plane = text.take(pixels);
    } else {
      const int size = text.number();
      if (size < 0) throw BadSlice("its header is damaged");
      text.marker();
      unpacked = unpackRuns(text.take(size), size, pixels);
      plane = unpacked.data();
    }
  }
  if (planes > 1) throw severalPictures(planes, "planes");
  for (int y = 0; y < height; ++y) slice.addRowFromBytes(1, 255, plane + y * width);
}

void decodeGESigna(std::string_view file, Slice& slice) {
  const std::int64_t start = bigEndian(file, 4, 4), width = bigEndian(file, 8, 4),
                     height = bigEndian(file, 12, 4), compression = bigEndian(file, 20, 4);
  Slice::checkSize(width, height);
  if (start < 0 || compression < 1 || compression > 4) throw BadSlice("its header is damaged");
  const bool packed = compression == 2 || compression == 4, coded = compression >= 3;
  slice.begin(width, height, Slice::Rows::fromTop);

  // A packed row holds only the pixels from its left edge, as many as its width says; the map of
  // them, 4 bytes a row, is read twice, rather than held.
  std::int64_t map = 0, stored = width * height;
  const auto span = [&](std::int64_t row) -> std::pair<std::int64_t, std::int64_t> {
    if (!packed) return {0, width};
    return {bigEndian(file, map + 4 * row, 2), bigEndian(file, map + 4 * row + 2, 2)};
  };
  if (packed) {
    map = bigEndian(file, 64, 4);
    if (map < 0) throw BadSlice("its header is damaged");
    bytesAt(file, map, 4 * height);
    stored = 0;
    for (std::int64_t row = 0; row < height; ++row) {
      const auto [left, count] = span(row);
      if (left < 0 || count < 0 || left + count > width) throw BadSlice("its header is damaged");
      stored += count;
    }
    // Packing drops the background outside the round field of view, which an inscribed circle
    // leaves at a fifth of the square. A picture mostly outside its rows has a damaged size, and
    // would cost far more memory than the file.
    if (2 * stored < width * height) {
      throw BadSlice("its rows hold less than half of the pixels that its size says");
    }
  }
  // A pixel takes two bytes, or at least one coded.
  bytesAt(file, start, (coded ? 1 : 2) * stored);

  // Coded pixels are a change from the one before, of 7 or 14 bits, or a new 16-bit value.
  std::size_t at = static_cast<std::size_t>(start);
  std::uint16_t last = 0;
  const auto next = [&]() -> std::uint16_t {
    if (!coded) return static_cast<std::uint16_t>(bigEndian(file, (at += 2) - 2, 2));
    const int code = *bytesAt(file, at++, 1);
    if (!(code & 0x80))
      return last = static_cast<std::uint16_t>(last + (std::int8_t(code << 1) >> 1));
    const int low = *bytesAt(file, at++, 1);
    if (code & 0x40) return last = static_cast<std::uint16_t>(low << 8 | *bytesAt(file, at++, 1));
    return last = static_cast<std::uint16_t>(last + (std::int16_t(code << 10 | low << 2) >> 2));
  };
  std::vector<std::uint16_t> row(width);
  for (int y = 0; y < height; ++y) {
    const auto [left, count] = span(y);
    std::ranges::fill(row, 0);
    for (std::int64_t x = left; x < left + count; ++x) row[x] = next();
    slice.addRow(1, 0xffff, [&](std::size_t i) { return row[i]; });
  }
}

}  // namespace zem
