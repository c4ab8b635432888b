// Radiance HDR files: lines of a header, a line that tells the order of the scanlines, then the
// scanlines, of four bytes a pixel, flat or with each byte's channel run-length coded.
// VTK's reader takes memory for the whole picture from the resolution line alone.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// Red, green, blue (or X, Y, Z) and a shared exponent.
using Rgbe = std::array<unsigned char, 4>;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// The header's lines and the resolution line, and then the scanlines' bytes.
class HdrText {
public:
  explicit HdrText(std::string_view file) : rest_(file) {}

  std::size_t left() const { return rest_.size(); }

  /// The next line, without its end. A file without one has no pixels.
  std::string_view line() {
    const std::size_t end = rest_.find('\n');
    if (end == rest_.npos) throw BadSlice("it ends too soon");
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return line;
  }

  const unsigned char* take(std::size_t count) {
    const unsigned char* bytes = bytesAt(rest_, 0, count);
    rest_.remove_prefix(count);
    return bytes;
  }

private:
  std::string_view rest_;
};

/// The colour space and exposure that the header gives.
struct HdrHeader {
  bool xyz = false;
  float exposure = 1;  ///< the pixels were multiplied by it: by each EXPOSURE line in turn
};

HdrHeader readHeader(HdrText& text) {
  if (!text.line().starts_with("#?")) throw BadSlice("its header is damaged");
  HdrHeader header;
  for (std::string_view line; !(line = trimmed(text.line())).empty();) {
    if (line.starts_with("FORMAT=")) {
      const std::string_view format = trimmed(line.substr(7));
      header.xyz = format == "32-bit_rle_xyze";
      if (!header.xyz && format != "32-bit_rle_rgbe") {
        throw BadSlice(concat("its pixels are ", format, ", which cannot be read"));
      }
    } else if (line.starts_with("EXPOSURE=")) {
      const std::string_view value = trimmed(line.substr(9));
      float exposure = 0;
      const auto [end, error] = std::from_chars(value.begin(), value.end(), exposure);
      if (error != std::errc() || end != value.end()) throw BadSlice("its header is damaged");
      header.exposure *= exposure;
    }
  }
  return header;
}

/// The resolution line, such as "-Y 480 +X 640": the scanlines run along the second axis and
/// follow each other along the first, each axis from its + or - end.
struct Resolution {
  bool columns;                    ///< the scanlines are columns (the first axis is X)
  bool reversed[2];                ///< of the first and second axis, whether it runs from -
  std::int64_t scanlines, length;  ///< their count and their pixels
  bool fromTop() const { return columns ? reversed[1] : reversed[0]; }
  bool rightToLeft() const { return columns ? reversed[0] : reversed[1]; }
};

Resolution readResolution(std::string_view line) {
  const auto damaged = [] { return BadSlice("its resolution line is damaged"); };
  Resolution resolution{};
  char axes[2];
  std::int64_t counts[2];
  for (int i = 0; i < 2; ++i) {
    line = trimmed(line);
    if (line.size() < 2 || (line[0] != '-' && line[0] != '+') || (line[1] != 'X' && line[1] != 'Y'))
      throw damaged();
    resolution.reversed[i] = line[0] == '-';
    axes[i] = line[1];
    line = trimmed(line.substr(2));
    const auto [end, error] = std::from_chars(line.begin(), line.end(), counts[i]);
    if (error != std::errc() || end == line.begin()) throw damaged();
    line.remove_prefix(end - line.begin());
  }
  if (axes[0] == axes[1] || !trimmed(line).empty()) throw damaged();
  resolution.columns = axes[0] == 'X';
  resolution.scanlines = counts[0];
  resolution.length = counts[1];
  return resolution;
}

/// One scanline. Lines of 8 to 32767 pixels may be coded, each channel in turn as runs of a byte
/// (a count above 128, less 128, then the byte) and bytes as they are (a count up to 128, then
/// the bytes); the others, and lines that start otherwise, are four bytes a pixel.
void readScanline(HdrText& text, std::span<Rgbe> line) {
  const std::size_t length = line.size();
  const bool codable = length >= 8 && length <= 0x7fff;
  if (codable) {
    const unsigned char* start = text.take(4);
    if (start[0] == 2 && start[1] == 2 && !(start[2] & 0x80)) {
      if ((std::size_t{start[2]} << 8 | start[3]) != length) throw BadSlice("it is damaged");
      for (int channel = 0; channel < 4; ++channel) {
        for (std::size_t x = 0; x < length;) {
          const int code = *text.take(1);
          const bool run = code > 128;
          const std::size_t count = run ? code - 128 : code;
          if (count == 0 || count > length - x) throw BadSlice("it is damaged");
          const unsigned char* bytes = text.take(run ? 1 : count);
          for (std::size_t k = 0; k < count; ++k) line[x++][channel] = bytes[run ? 0 : k];
        }
      }
      return;
    }
    std::copy_n(start, 4, line[0].begin());
  }
  const std::size_t first = codable ? 1 : 0;
  const unsigned char* bytes = text.take(4 * (length - first));
  for (std::size_t x = first; x < length; ++x)
    std::copy_n(bytes + 4 * (x - first), 4, line[x].begin());
}

/// The colour, in the file's unit of radiance, before the exposure that the header gives.
std::array<float, 3> colourOf(const Rgbe& pixel, const HdrHeader& header) {
  if (pixel[3] == 0) return {0, 0, 0};
  const float scale = std::ldexp(1.0f, pixel[3] - (128 + 8));
  std::array<float, 3> colour;
  for (int i = 0; i < 3; ++i) colour[i] = pixel[i] * scale / header.exposure;
  if (!header.xyz) return colour;
  // CIE XYZ to linear sRGB, under D65.
  const auto [x, y, z] = colour;
  return {3.2404542f * x - 1.5371385f * y - 0.4985314f * z,
          -0.9692660f * x + 1.8760108f * y + 0.0415560f * z,
          0.0556434f * x - 0.2040259f * y + 1.0572252f * z};
}

}  // namespace

void decodeHDR(std::string_view file, Slice& slice) {
  HdrText text(file);
  const HdrHeader header = readHeader(text);
  const Resolution resolution = readResolution(text.line());
  const std::int64_t width = resolution.columns ? resolution.scanlines : resolution.length;
  const std::int64_t height = resolution.columns ? resolution.length : resolution.scanlines;
  Slice::checkSize(width, height);
  slice.begin(width, height, resolution.fromTop() ? Slice::Rows::fromTop : Slice::Rows::fromBottom);

  const auto addRow = [&](const auto& pixelAt) {
    slice.addRowFromFractions(3, [&](std::size_t i) {
      const std::size_t x = i / 3;
      return colourOf(pixelAt(resolution.rightToLeft() ? width - 1 - x : x), header)[i % 3];
    });
  };
  // A coded line is at most 32767 pixels, and a longer one flat, at 4 bytes a pixel: so memory
  // grows with what the file holds.
  if (resolution.length > 0x7fff && text.left() / 4 < std::size_t(resolution.length)) {
    throw BadSlice("it ends too soon");
  }
  std::vector<Rgbe> line(resolution.length), columns;
  for (std::int64_t s = 0; s < resolution.scanlines; ++s) {
    readScanline(text, line);
    if (resolution.columns) {
      columns.insert(columns.end(), line.begin(), line.end());
    } else {
      addRow([&](std::size_t x) { return line[x]; });
    }
  }
  if (resolution.columns) {
    // Rows in the order of the columns' pixels, each from the columns in the file's order.
    for (std::int64_t y = 0; y < height; ++y) {
      addRow([&](std::size_t x) { return columns[x * height + y]; });
    }
  }
}

}  // namespace zem
