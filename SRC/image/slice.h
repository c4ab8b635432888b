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

/// The bytes of a regular file, to its end, into `bytes`, whose room it uses again. Anything else
/// (a folder, a pipe, a device) is refused at once, since reading it could wait for ever or never
/// end.
void readFile(const std::string& path, std::string& bytes);
std::string contentsOfFile(const std::string& path);

/// The size of a picture, in pixels.
struct SliceSize {
  int width = 0, height = 0;
  friend bool operator==(const SliceSize&, const SliceSize&) = default;
};

/// A file of a stack whose header gives another size than the first file's, refused before its
/// pixels are decoded.
struct OtherSize {
  SliceSize size;
};

/// The pixels of one file, which a decoder adds a row at a time, in the file's order, once its
/// header has told their size by begin(). A slice either keeps its rows in memory of its own,
/// taken as they come, so that a file that ends early costs only what it held; or writes them
/// straight into a plane of a stack, whose size the file must have.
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

  /// Rows in memory of its own.
  Slice() = default;
  /// Rows in `plane`, x fastest from the bottom row, which holds exactly `size` pixels.
  Slice(std::span<Pixel> plane, SliceSize size) : size_(size), plane_(plane) {}

  /// The size that the header gives, before any row. Throws BadSlice if it is impossible, and
  /// OtherSize if the slice is a plane of another size.
  void begin(std::int64_t width, std::int64_t height, Rows order);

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
  /// The common layouts take a quick path.
  void addRowFromBytes(int components, int white, const unsigned char* bytes);

  /// How many rows have come.
  int rows() const { return rows_; }

  /// Refuses the slice unless every row has come with samples in their range, then puts the rows
  /// in the order of pixels().
  void finish();

  int width() const { return size_.width; }
  int height() const { return size_.height; }
  SliceSize size() const { return size_; }
  /// After finish(): x fastest, from the bottom row of the picture. Before, of a slice with memory
  /// of its own, the rows so far in the file's order.
  std::span<Pixel> pixels() { return plane_.empty() ? std::span(owned_) : plane_; }
  std::span<const Pixel> pixels() const { return plane_.empty() ? std::span(owned_) : plane_; }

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

  /// Room for the next row, where it belongs in a plane, or within room for all of them.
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

  SliceSize size_;
  Rows order_ = Rows::fromTop;
  bool begun_ = false;
  int rows_ = 0;
  std::span<Pixel> plane_;    // empty for a slice with memory of its own
  std::vector<Pixel> owned_;  // in the file's order until finish()
  Excess integers_;
  Range fractions_;
};

/// A JPEG stream of more scans is refused, in a file of its own or in a TIFF file's strips or
/// tiles. Each scan is a pass over all the blocks of its components, and a few bits can code one,
/// so hundreds of them would take minutes; the usual progressions have ten or fewer.
inline constexpr int mostJpegScans = 64;

/// The scans (SOS segments) of a JPEG stream, counted past mostJpegScans no further. Its markers
/// are walked, and the coded data after each scan's header byte by byte: there a 0xff byte is
/// followed by 0 or by a restart marker, which have no length, or else begins the next marker.
int jpegScansOf(std::string_view stream);

/// Refuses a JPEG stream of several scans whose bytes are too few for its blocks, by the header of
/// each of `streams`, after the tables that they share (a stream of tables alone), before libjpeg
/// takes room for all their coefficients: a header of a few bytes may name a picture of 16384 x
/// 16384 pixels, whose coefficients take 1.5 GB. A Huffman-coded stream must spend a bit on each
/// block, and an arithmetic-coded one may take no more than 64 MB of them. Throws BadSlice, in the
/// words that a JPEG file is refused in.
void checkJpegScansFit(std::span<const std::string_view> streams, std::string_view tables = {});

/// The reason to refuse samples of a type that is not read, such as "64-bit signed integers".
BadSlice unreadableSamples(std::string_view type);

/// The reason to refuse a file that holds more than one picture, such as "pages".
BadSlice severalPictures(std::int64_t count, std::string_view pictures);

// Each calls slice.begin() with the size from the file's header before it decodes a row, and
// throws BadSlice. Those that take a path open the file themselves; the others take its bytes.

void decodePNG(std::string_view file, Slice& slice);
/// Binary PGM and PPM, of one picture.
void decodePNM(std::string_view file, Slice& slice);
/// Uncompressed. The palette indices of an 8-bit file are its greys.
void decodeBMP(std::string_view file, Slice& slice);
/// One page, which a reduced copy of it may follow or precede, in any of the eight orientations,
/// in strips or tiles, with a pixel's samples side by side or in planes. Greys, palette indices
/// and RGB of unsigned integers of 1 to 32 bits, or signed ones of 8, 16 or 32, are scaled from
/// their type's range, and floating-point ones of 32 or 64 bits from 0 to 1; other kinds of
/// colour, such as CMYK, YCbCr and CIE L*a*b*, of 8-bit samples only.
void decodeTIFF(std::string_view file, Slice& slice);
/// Grey or RGB.
void decodeJPEG(std::string_view file, Slice& slice);
/// MetaImage of one plane, whose samples follow its header or fill one file beside it. Refused
/// unless its samples are exactly as many as its header says.
void readMetaImage(const std::string& path, std::string_view file, Slice& slice);
/// SLC of 8-bit voxels, in one plane.
void decodeSLC(std::string_view file, Slice& slice);
/// GE Signa, of 16-bit greys, packed, coded or neither.
void decodeGESigna(std::string_view file, Slice& slice);
/// Radiance HDR, of RGBE or XYZE pixels; the colours are divided by the header's exposure.
void decodeHDR(std::string_view file, Slice& slice);
/// How a file is decoded: by its first bytes, or, for MetaImage, which VTK knows by the file's
/// suffix alone, by the suffix. The name is the format's, as its reader names it, so that one
/// format's suffixes (.mha and .mhd) agree.
struct SliceFormat {
  std::string name;
  void (*fromBytes)(std::string_view file, Slice& slice);
  /// For a format whose decoder opens the file itself, or other files that it names.
  void (*fromPath)(const std::string& path, std::string_view file, Slice& slice);

  void decode(const std::string& path, std::string_view file, Slice& slice) const;
};
/// Throws BadSlice if the format is unknown.
SliceFormat formatOf(const std::string& path, std::string_view file);
/// The same for SLC, GE Signa and Radiance HDR, by their first bytes as VTK's readers check them,
/// and for MetaImage, by the suffix.
SliceFormat formatByVTK(const std::string& path, std::string_view file);

}  // namespace zem
