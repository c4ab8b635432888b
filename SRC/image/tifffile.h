// An open TIFF file: libtiff's handle over the file's bytes, which keeps libtiff's first
// complaint, and the layout of the current directory's strips or tiles (striles, as libtiff calls
// them both).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tiffio.h>

#include "image/tiffdirectories.h"

namespace zem {

/// A file's bytes, which libtiff reads as a mapped file: it decodes strips and tiles from them
/// in place, and its reading of uncompressed tiles through its conversion is sound only so.
struct TiffBytes {
  std::string_view file;
  toff_t at = 0;

  static tmsize_t read(thandle_t handle, void* into, tmsize_t size);
  static tmsize_t write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t seek(thandle_t handle, toff_t offset, int whence);
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t handle);
  static int map(thandle_t handle, void** base, toff_t* size);
  static void unmap(thandle_t, void*, toff_t) {}
};

/// The part of a strip or tile that the picture holds, as it is decoded: its first `rows` rows of
/// `rowBytes` each (rows of blocks, where YCbCr is subsampled), of which the first `keptBytes`,
/// `keptPixels` across, are kept, one row after the other. A tile that stands out of the picture
/// to its right or below pads it with samples that nobody sees, and a sound file may make them
/// thousands of times the picture's, so a tile is decoded only as far as the picture's last row
/// in it, and no more of each row is kept than the picture shows.
struct StrilePart {
  std::uint64_t rows = 0, rowBytes = 0, keptBytes = 0;
  std::uint32_t keptPixels = 0;
  bool whole = true;  ///< the strip or tile whole, which is decoded to its stream's end
  /// Each row is decoded whole, one at a time, before its kept bytes are taken: the
  /// floating-point predictor codes the bytes of a whole row together.
  bool rowsWhole = false;

  /// The bytes that a stream decodes to as far as the part's last kept byte, or its last row's end.
  std::uint64_t decoded() const {
    if (rows == 0) return 0;
    return rowsWhole ? rows * rowBytes : (rows - 1) * rowBytes + keptBytes;
  }
  /// The bytes that are kept.
  std::uint64_t kept() const { return rows * keptBytes; }
};

class TiffFile {
public:
  /// Reads the header and the first directory. Throws BadSlice.
  explicit TiffFile(std::string_view file);
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* tiff() const { return tiff_.get(); }
  std::string_view bytes() const { return bytes_.file; }

  /// A tag of the current directory, or its default.
  template <class T = std::uint16_t>
  T field(std::uint32_t tag) const {
    T value = 0;
    TIFFGetFieldDefaulted(tiff_.get(), tag, &value);
    return value;
  }
  /// A tag of the current directory as the file gives it, for what libtiff mends or drops with
  /// no more than a warning.
  std::optional<TiffEntry> entryOf(std::uint16_t tag) const;

  /// Throws libtiff's first complaint, if it made one, or else if a call has not `succeeded`; as
  /// std::bad_alloc if the complaint was of memory that could not be had.
  void check(bool succeeded) const;
  /// From here on libtiff decodes samples, and its warnings tell of samples that it made up.
  void startDecoding() { decoding_ = true; }

  /// Makes the file's one picture the current directory. A reduced-resolution copy of it, such as
  /// a thumbnail, is not another page. The directories are walked once, in order, over the file's
  /// bytes; libtiff reads only the chosen one, since reading each in turn would cost time out of
  /// proportion to the file.
  void choosePage();

  bool tiled() const { return TIFFIsTiled(tiff_.get()); }
  std::uint32_t striles() const;
  /// The rows of a strip or tile; the last strip may have fewer than the others.
  std::uint32_t rowsOf(std::uint32_t strile) const;
  /// The pixels of a strip or tile.
  std::uint64_t pixelsOf(std::uint32_t strile) const;
  /// The bytes of a strip or tile's samples, as libtiff decodes them.
  std::uint64_t decodedSize(std::uint32_t strile) const;
  /// The same of a whole strip, or of a tile: the most that any decodes to.
  std::uint64_t mostDecodedSize() const;
  /// The predictor of the current directory's codec; none for a codec that runs none, whose tag
  /// libtiff does not read.
  int predictor() const;

  /// The part of a strip or tile that the picture holds: a strip whole, or the rows of a tile
  /// that the picture holds, each cut to the picture's width where `cutRows` and the samples allow
  /// it (not across YCbCr's blocks; under the floating-point predictor, each row is decoded whole
  /// and cut after).
  StrilePart partOf(std::uint32_t strile, bool cutRows) const;
  /// The most bytes that the part of any strip or tile decodes to.
  std::uint64_t mostDecodedPart() const;

  /// A strip or tile's compressed bytes as libtiff hands them to its codec: as they are stored,
  /// or, where FillOrder puts the first bit of each byte in its lowest, each byte's bits reversed
  /// into `reversed`. The fax codecs, whose streams are never read here, take either order.
  std::string_view codedBytes(std::uint32_t strile, std::string& reversed) const;

private:
  static int onError(TIFF*, void* self, const char*, const char* format, va_list arguments);
  static int onWarning(TIFF* tiff, void* self, const char* module, const char* format,
                       va_list arguments);

  TiffBytes bytes_;
  std::string complaint_;
  bool shortOfMemory_ = false;  ///< the first complaint was of memory
  bool decoding_ = false;
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff_{nullptr, TIFFClose};
};

}  // namespace zem
