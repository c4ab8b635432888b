// One decoded image file, and the decoders of the formats.
//
// A damaged file must end in an error, and a sound one in its true colours. The libraries that
// read image files promise neither, so every format has a decoder here, over libpng, libtiff,
// libjpeg and zlib where it has one; each tells its reason.
//
// A file comes from elsewhere: a microscope, a scanner, a colleague. Its header may claim more
// than the file holds, so a decoder takes memory only for what it has decoded, or for what the
// file's bytes can decode to, never for what the header says alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/rgbdata.h"

namespace zem {

/// Why a file cannot be decoded, in words that follow the file's name and a colon.
struct BadSlice : std::runtime_error {
  using runtime_error::runtime_error;
};

/// The start of `count` bytes that the file must have at `offset`.
inline const unsigned char* bytesAt(std::string_view file, std::size_t offset, std::size_t count) {
  if (offset > file.size() || count > file.size() - offset) throw BadSlice("it ends too soon");
  return reinterpret_cast<const unsigned char*>(file.data()) + offset;
}

/// The bytes of a regular file, to its end. Anything else (a folder, a pipe, a device) is refused
/// at once, since reading it could wait for ever or never end.
std::string contentsOfFile(const std::string& path);

/// The pixels of one file, which a decoder adds a row at a time, in the file's order. Memory is
/// taken as the rows come, so a file that ends early costs only what it held.
class Slice {
public:
  /// Which row of the picture a file gives first.
  enum class Rows { fromTop, fromBottom };

  /// Refuses a size that is more likely damage than an image.
  static void checkSize(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t mostPixels = 1 << 28;
    if (width < 1 || height < 1 || width > mostPixels / height) {
      throw BadSlice("its size is impossible");
    }
  }

  /// No rows yet.
  Slice(std::int64_t width, std::int64_t height, Rows order)
      : width_(static_cast<int>(width)), height_(static_cast<int>(height)), order_(order) {
    checkSize(width, height);
  }

  /// The next row, from sample(i), which runs from 0 to `white` and is scaled by 255 / white and
  /// rounded down; each pixel has `components` of them. Fewer than three are a grey. Alpha is
  /// dropped. A sample below 0, which only a signed type has, counts as 0; one above `white` is
  /// noted, and finish() refuses the slice.
  template <class Sample>
  void addRow(int components, std::int64_t white, const Sample& sample) {
    fillRow(components, [&](std::size_t i) {
      const std::int64_t value = sample(i);
      if (value > white) integers_.note(value, white);
      const std::int64_t clamped = std::clamp<std::int64_t>(value, 0, white);
      return static_cast<unsigned char>(white == 255 ? clamped : clamped * 255 / white);
    });
  }

  /// The same from floating-point samples, which run from 0 to 1. One outside, or one that is
  /// not a number, is noted, and finish() refuses the slice.
  template <class Sample>
  void addRowFromFractions(int components, const Sample& sample) {
    fillRow(components, [&](std::size_t i) {
      const double value = sample(i);
      fractions_.note(value);
      return static_cast<unsigned char>(value > 0 ? std::min(value, 1.0) * 255 : 0);
    });
  }

  /// The same from samples of one byte, or, if `white` needs them, of two with the high one first.
  void addRowFromBytes(int components, int white, const unsigned char* bytes) {
    addRow(components, white, [=](std::size_t i) {
      return white > 255 ? bytes[2 * i] << 8 | bytes[2 * i + 1] : bytes[i];
    });
  }

  /// How many rows have come.
  int rows() const { return static_cast<int>(pixels_.size() / width_); }

  /// Refuses the slice unless every row has come with samples in their range, then puts the rows
  /// in the order of pixels().
  void finish();

  int width() const { return width_; }
  int height() const { return height_; }
  /// After finish(): x fastest, from the bottom row of the picture. Before, the rows so far.
  std::span<Pixel> pixels() { return pixels_; }
  std::span<const Pixel> pixels() const { return pixels_; }

private:
  /// Of the integer samples: the most that was above its `white`.
  struct Excess {
    void note(std::int64_t value, std::int64_t whiteOfIt) {
      if (value > most) most = value, white = whiteOfIt;
    }
    std::int64_t white = 0, most = std::numeric_limits<std::int64_t>::min();
  };
  /// Of the floating-point samples.
  struct Range {
    void note(double value) {
      if (std::isnan(value)) {
        notANumber = true;
      } else {
        least = std::min(least, value);
        most = std::max(most, value);
      }
    }
    double least = std::numeric_limits<double>::infinity(), most = -least;
    bool notANumber = false;
  };

  /// Room for one more row, within room for all of them.
  std::span<Pixel> newRow();

  template <class Byte>
  void fillRow(int components, const Byte& byte) {
    const int step = components < 3 ? 0 : 1;
    std::size_t i = 0;
    for (Pixel& pixel : newRow()) {
      pixel = {byte(i), byte(i + step), byte(i + 2 * step)};
      i += components;
    }
  }

  int width_, height_;
  Rows order_;
  std::vector<Pixel> pixels_;
  Excess integers_;
  Range fractions_;
};

/// The reason to refuse samples of a type that is not read, such as "64-bit signed integers".
BadSlice unreadableSamples(std::string_view type);

/// The reason to refuse a file that holds more than one picture, such as "pages".
BadSlice severalPictures(std::int64_t count, std::string_view pictures);

/// A decoded file, and the name of its format.
struct NamedSlice {
  std::string format;
  Slice slice;
};

// All throw BadSlice. Those that take a path open the file themselves; the others take its bytes.

Slice decodePNG(std::string_view file);
/// Binary PGM and PPM, of one picture.
Slice decodePNM(std::string_view file);
/// Uncompressed. The palette indices of an 8-bit file are its greys.
Slice decodeBMP(std::string_view file);
/// One page, which a reduced copy of it may follow or precede, in any of the eight orientations.
/// Samples of integers, signed or not, of 8 to 32 bits are scaled from their type's range, and
/// floating-point ones from 0 to 1, whatever the layout.
Slice decodeTIFF(std::string_view file);
/// Grey or RGB.
Slice decodeJPEG(std::string_view file);
/// MetaImage of one plane, whose samples follow its header or fill one file beside it. Refused
/// unless its samples are exactly as many as its header says.
Slice readMetaImage(const std::string& path);
/// SLC of 8-bit voxels, in one plane.
Slice decodeSLC(std::string_view file);
/// GE Signa, of 16-bit greys, packed, coded or neither.
Slice decodeGESigna(std::string_view file);
/// Radiance HDR, of RGBE or XYZE pixels; the colours are divided by the header's exposure.
Slice decodeHDR(std::string_view file);
/// A format that VTK knows by the file's suffix and the project decodes: MetaImage, SLC, GE Signa
/// or Radiance HDR. The format is named as its reader names it, so that one format's suffixes
/// (.mha and .mhd) agree.
NamedSlice readBySuffix(const std::string& path, std::string_view file);

}  // namespace zem
