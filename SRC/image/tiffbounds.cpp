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
/// small file can make huge, whatever its pixels, with many samples to the pixel, or with tiles
/// that stand far out of the picture.
void checkDecodedSize(const TiffFile& file) {
  TIFF* tiff = file.tiff();
  const std::uint64_t pixels = std::uint64_t{file.field<std::uint32_t>(TIFFTAG_IMAGEWIDTH)} *
                               file.field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                      bits = std::uint64_t{file.field(TIFFTAG_SAMPLESPERPIXEL)} *
                             file.field(TIFFTAG_BITSPERSAMPLE);
  const std::uint64_t pictureBytes = pixels * bits / 8;  // which strips decode to
  std::uint64_t tilesBytes = 0;
  bool fits = pictureBytes <= mostDecodedBytes, overhangs = false;
  if (file.tiled()) {
    const std::uint64_t tile = TIFFTileSize64(tiff), tiles = TIFFNumberOfTiles(tiff);
    file.check(tile > 0);
    fits = fits && tiles <= mostDecodedBytes / tile;
    tilesBytes = tile * tiles;
    const auto beyond = [&](std::uint32_t tileSide, std::uint32_t pictureSide) {
      return file.field<std::uint32_t>(tileSide) >
             std::max(file.field<std::uint32_t>(pictureSide), largestCommonTile);
    };
    overhangs = beyond(TIFFTAG_TILEWIDTH, TIFFTAG_IMAGEWIDTH) ||
                beyond(TIFFTAG_TILELENGTH, TIFFTAG_IMAGELENGTH);
  }
  if (!fits) {
    throw BadSlice(concat("its samples decode to more than ", mostDecodedBytes,
                          " bytes, the most that a slice may have"));
  }
  if (overhangs && tilesBytes > std::max(4 * pictureBytes, mostTileOverhang)) {
    throw BadSlice(
        concat("its tiles stand out of the picture by more than writers make them: "
               "they decode to ",
               tilesBytes, " bytes, where its pixels have ", pictureBytes));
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
