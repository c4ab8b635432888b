#include "image/tiffbounds.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/runtime/printing.h"
#include "image/slice.h"
#include "image/tifffile.h"

namespace zem {
namespace {

/// Decoding costs time in proportion to the bytes that the strips or tiles decode to, which a
/// small file can make huge, whatever its pixels, with many samples to the pixel. A tile is
/// decoded only as far as the picture's rows in it, so what it pads the picture with past them
/// costs nothing, and the rows of it that the picture holds are what is counted.
void checkDecodedSize(const TiffFile& file) {
  const std::uint64_t pixels = std::uint64_t{file.field<std::uint32_t>(TIFFTAG_IMAGEWIDTH)} *
                               file.field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                      bits = std::uint64_t{file.field(TIFFTAG_SAMPLESPERPIXEL)} *
                             file.field(TIFFTAG_BITSPERSAMPLE);
  bool fits = pixels * bits / 8 <= mostDecodedBytes;  // which strips decode to
  if (fits && pixels > 0 && file.tiled()) {
    TIFF* tiff = file.tiff();
    file.check(TIFFTileSize64(tiff) > 0);
    // Each row of tiles holds the rows of the first, but the last, which holds those of its own.
    const std::uint64_t width = file.field<std::uint32_t>(TIFFTAG_IMAGEWIDTH),
                        height = file.field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                        across = file.field<std::uint32_t>(TIFFTAG_TILEWIDTH),
                        down = file.field<std::uint32_t>(TIFFTAG_TILELENGTH);
    file.check(across > 0 && down > 0);
    const double planes = file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE
                              ? file.field(TIFFTAG_SAMPLESPERPIXEL)
                              : 1,
                 tilesAcross = double((width + across - 1) / across),
                 rowsOfTiles = double((height + down - 1) / down);
    const StrilePart first = file.partOf(0, false),
                     last = file.partOf(TIFFComputeTile(tiff, 0, height - 1, 0, 0), false);
    const double decoded = planes * tilesAcross * double(first.rowBytes) *
                           ((rowsOfTiles - 1) * double(first.rows) + double(last.rows));
    fits = decoded <= double(mostDecodedBytes);
  }
  if (!fits) {
    throw BadSlice(concat("its samples decode to more than ", mostDecodedBytes,
                          " bytes, the most that a slice may have"));
  }
}

/// Libjpeg passes over all the blocks of a picture for each scan of it, and takes room for the
/// coefficients of them all first where it has several; libtiff's codec keeps libjpeg to itself.
/// So the scans are counted here from the markers of each strip or tile and of the tables that
/// they share, and each stream's header read with those tables, as the codec reads it, to hold
/// it to the rule of JPEG files.
void checkJpegScans(const TiffFile& file) {
  if (file.field(TIFFTAG_COMPRESSION) != COMPRESSION_JPEG) return;
  TIFF* tiff = file.tiff();
  std::uint32_t tablesBytes = 0;
  const void* tables = nullptr;
  const std::string_view shared =
      TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tablesBytes, &tables)
          ? std::string_view(static_cast<const char*>(tables), tablesBytes)
          : std::string_view();
  const int sharedScans = shared.empty() ? 0 : jpegScansOf(shared);
  std::vector<std::string_view> streams;
  for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
    const std::string_view stream = file.bytes().substr(TIFFGetStrileOffset(tiff, strile),
                                                        TIFFGetStrileByteCount(tiff, strile));
    if (sharedScans + jpegScansOf(stream) > mostJpegScans) {
      throw BadSlice(concat("the JPEG stream of a ", TIFFIsTiled(tiff) ? "tile" : "strip",
                            " has more than ", mostJpegScans, " scans"));
    }
    streams.push_back(stream);
  }
  checkJpegScansFit(streams, shared);
}

}  // namespace

void checkStrilesAreInTheFile(const TiffFile& file) {
  checkDecodedSize(file);
  TIFF* tiff = file.tiff();
  const std::uint64_t size = file.bytes().size();
  const bool uncompressed = file.field(TIFFTAG_COMPRESSION) == COMPRESSION_NONE;
  std::uint64_t held = 0;  // the bytes of the strips or tiles so far, at most `size`
  for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, strile),
                        bytes = TIFFGetStrileByteCount(tiff, strile);
    if (bytes == 0) throw BadSlice("some of its samples are missing");
    if (offset > size || bytes > size - offset) throw BadSlice("it ends too soon");
    if (uncompressed && bytes < file.decodedSize(strile)) {
      throw BadSlice("some of its samples are missing");
    }
    if (bytes > size - held) {
      throw BadSlice(concat("its ", file.tiled() ? "tiles" : "strips",
                            " hold more bytes than the file, so some share theirs"));
    }
    held += bytes;
  }
  file.check(true);
  checkJpegScans(file);
}

void checkCodecRoom(const TiffFile& file) {
  TIFF* tiff = file.tiff();
  const int compression = file.field(TIFFTAG_COMPRESSION),
            photometric = file.field(TIFFTAG_PHOTOMETRIC);
  const bool tiled = file.tiled();
  switch (compression) {
    case COMPRESSION_LERC:
    case COMPRESSION_WEBP: {
      // LERC codes a block of one value, and WebP's lossless coding a run of one colour, in a
      // few bytes whatever its size, so no count of bytes vouches for the room. WebP's own
      // pictures are at most 16383 pixels square.
      if (file.mostDecodedSize() <= mostUnfilledCodecRoom) return;
      throw BadSlice(concat("its ", compression == COMPRESSION_LERC ? "LERC" : "WebP", " ",
                            tiled ? "tiles" : "strips", " decode to more than ",
                            mostUnfilledCodecRoom,
                            " bytes each, more than are read: their codec takes room for a "
                            "whole one before it decodes any"));
    }
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {
      const auto across = file.field<std::uint32_t>(tiled ? TIFFTAG_TILEWIDTH : TIFFTAG_IMAGEWIDTH);
      if (across <= mostFaxPixels) return;
      throw BadSlice(concat("its fax-coded rows are wider than ", mostFaxPixels,
                            " pixels, more than are read: their codec takes up to 16 bytes a "
                            "pixel before it decodes any"));
    }
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: {
      if (photometric != PHOTOMETRIC_LOGL && photometric != PHOTOMETRIC_LOGLUV) return;
      // 24-bit LogLuv keeps 3 bytes of each pixel as they are. Otherwise each byte of the
      // numbers is coded apart, as it is or in runs of up to 129 pixels in 2 bytes.
      const bool packed = compression == COMPRESSION_SGILOG24 && photometric == PHOTOMETRIC_LOGLUV;
      const std::uint64_t numberBytes = photometric == PHOTOMETRIC_LOGL ? 2 : 4;
      for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, strile),
                            pixels = file.pixelsOf(strile);
        if (packed ? bytes < 3 * pixels : 129 * bytes < 2 * numberBytes * pixels) {
          throw BadSlice("some of its samples are missing");
        }
      }
      return;
    }
    default: return;
  }
}

}  // namespace zem
