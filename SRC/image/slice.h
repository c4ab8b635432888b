// One decoded image file, and the decoders of the formats.
//
// A damaged file must end in an error, and a sound one in its true colours. VTK's readers of PNG,
// TIFF, PNM and BMP promise neither, nor do those of SLC and GE Signa, so those have decoders here;
// each tells its reason.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

struct Slice {
  /// Refuses a size that is more likely damage than an image, before memory is spent on it.
  static void checkSize(std::int64_t width, std::int64_t height) {
    constexpr std::int64_t mostPixels = 1 << 28;
    if (width < 1 || height < 1 || width > mostPixels / height) {
      throw BadSlice("its size is impossible");
    }
  }

  /// Black.
  Slice(std::int64_t columns, std::int64_t rows) : width(columns), height(rows) {
    checkSize(columns, rows);
    pixels.resize(columns * rows);
  }

  /// Fills row y from sample(i), which runs from 0 to `white`, scaled by 255 / white and rounded
  /// down; each pixel has `components` of them. Fewer than three are a grey. Alpha is dropped. A
  /// sample outside the range counts as its nearer end.
  template <class Sample>
  void setRow(int y, int components, std::int64_t white, const Sample& sample) {
    fillRow(y, components, [&](std::size_t i) {
      const auto value = std::clamp<std::int64_t>(sample(i), 0, white);
      return static_cast<unsigned char>(white == 255 ? value : value * 255 / white);
    });
  }

  /// The same from floating-point samples, which run from 0 to 1, as checkFractions() sees to.
  template <class Sample>
  void setRowFromFractions(int y, int components, const Sample& sample) {
    fillRow(y, components, [&](std::size_t i) {
      const double value = sample(i);
      fractions_.note(value);
      return static_cast<unsigned char>(value > 0 ? std::min(value, 1.0) * 255 : 0);
    });
  }
  /// Refuses the slice if setRowFromFractions() met a sample outside 0 to 1, or one that is not a
  /// number: its colours would not be the file's.
  void checkFractions() const;

  /// The same from samples of one byte, or, if `white` needs them, of two with the high one first.
  void setRowFromBytes(int y, int components, int white, const unsigned char* bytes) {
    setRow(y, components, white, [=](std::size_t i) {
      return white > 255 ? bytes[2 * i] << 8 | bytes[2 * i + 1] : bytes[i];
    });
  }

  int width, height;
  std::vector<Pixel> pixels;  ///< x fastest, from the bottom row of the picture

private:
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

  template <class Byte>
  void fillRow(int y, int components, const Byte& byte) {
    const int step = components < 3 ? 0 : 1;
    std::size_t i = 0;
    for (Pixel& pixel : std::span(pixels).subspan(y * width, width)) {
      pixel = {byte(i), byte(i + step), byte(i + 2 * step)};
      i += components;
    }
  }

  Range fractions_;
};

/// The reason to refuse samples of a type that is not read, such as "64-bit signed integers".
BadSlice unreadableSamples(std::string_view type);

/// A decoded file, and the name of its format.
struct NamedSlice {
  std::string format;
  Slice slice;
};

// All throw BadSlice. Those that take a path open the file themselves; the others take its bytes.

Slice decodePNG(std::string_view file);
/// Binary PGM and PPM.
Slice decodePNM(std::string_view file);
/// Uncompressed. The palette indices of an 8-bit file are its greys.
Slice decodeBMP(std::string_view file);
/// The first page. Samples of integers, signed or not, of 8 to 32 bits are scaled from their
/// type's range, and floating-point ones from 0 to 1.
Slice readTIFF(const std::string& path);
Slice readJPEG(const std::string& path);
/// MetaImage, the first plane. Refused unless every sample of the file is there.
Slice readMetaImage(const std::string& path);
/// SLC, the first plane. Refused unless every plane is whole.
Slice decodeSLC(std::string_view file);
/// GE Signa, of 16-bit greys, packed, coded or neither.
Slice decodeGESigna(std::string_view file);
/// Any other format that VTK knows by the file's suffix, with samples read as a TIFF file's are.
/// The format is named as its reader names it, so that one format's suffixes (.mha and .mhd) agree.
NamedSlice readBySuffix(const std::string& path, std::string_view file);

}  // namespace zem
