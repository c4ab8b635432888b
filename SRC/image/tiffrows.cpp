// The rows of a TIFF file's picture, put together from the strips or tiles that libtiff decodes,
// or from its conversion of the kinds of colour that are not read here, and placed as the file's
// orientation says.

#include "image/tiffrows.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime/printing.h"
#include "common/runtime/scopeexit.h"
#include "image/tiffbounds.h"
#include "image/tiffcodecs.h"
#include "image/tifffile.h"
#include "image/tiffmessages.h"

namespace zem {
namespace {

/// The samples of a band of rows, of all of a pixel's samples or of those of one plane: its strip,
/// or its row of tiles.
struct Band {
  std::vector<const unsigned char*> starts;  // of each strip or tile across the band
  std::vector<std::size_t> offsets;          // of those decoded, in `room`
  std::vector<std::uint64_t> strides;        // the bytes from each one's row to its next
  std::vector<std::uint32_t> widths;         // the pixels of each one's row as kept
  TiffRoom room;                             // those decoded, one after the other
  std::vector<unsigned char> row;            // a row of the band, put together from its tiles
};

/// The first row of a strip, and its plane.
struct StripStart {
  std::uint32_t row;
  std::uint16_t plane;
};

/// A strip or tile's samples as the file stores them, where libtiff would decode them to the
/// same bytes.
const unsigned char* storedSamples(const TiffFile& file, std::uint32_t strile,
                                   std::uint64_t whole) {
  return bytesAt(file.bytes(), TIFFGetStrileOffset(file.tiff(), strile), whole);
}

/// Decodes a strip or tile of `whole` bytes of a codec of libtiff's, in rows of `row`, after those
/// that `room` holds, into room that grows as its samples come. Where the stream has been decoded
/// to its end before (PixarLog), or where its samples are few, it is decoded at once.
/// Otherwise a strip that starts at `strip` is decoded a row at a time, once; another strip or a
/// tile first into mostRoomOnTrust, then into twice as much, from its start each time, so that a
/// stream that ends early costs at most twice what it held.
void decodeInto(const TiffFile& file, std::uint32_t strile, std::uint64_t whole, std::uint64_t row,
                TiffRoom& room, std::optional<StripStart> strip = std::nullopt) {
  TIFF* tiff = file.tiff();
  const int compression = file.field(TIFFTAG_COMPRESSION);
  const bool vouched = compression == COMPRESSION_PIXARLOG;
  std::uint64_t part = whole;
  if (!vouched && whole > mostRoomOnTrust && strip && row <= mostRoomOnTrust) {
    const std::size_t at = room.size();
    for (std::uint64_t first = 0; first < whole; first += row) {
      room.resize(at + first + row);
      file.check(TIFFReadScanline(tiff, room.data() + at + first,
                                  strip->row + static_cast<std::uint32_t>(first / row),
                                  strip->plane) == 1);
    }
    return;
  }
  if (!vouched && whole > mostRoomOnTrust) {
    if (row <= mostRoomOnTrust) {
      part = mostRoomOnTrust / row * row;
    } else if (compression == COMPRESSION_JPEG) {
      throw BadSlice("its rows are longer than JPEG can code them");
    } else {
      part = row;
    }
  }
  const std::size_t at = room.size();
  const auto decode = TIFFIsTiled(tiff) ? TIFFReadEncodedTile : TIFFReadEncodedStrip;
  for (;;) {
    room.resize(at + part);
    const tmsize_t size = static_cast<tmsize_t>(part);
    file.check(decode(tiff, strile, room.data() + at, size) == size);
    if (part == whole) return;
    part = std::min(whole, 2 * part);  // whole rows, if the part was
  }
}

/// Row `row` of a band of tiles, whose pixels have `pixelBits` bits.
const unsigned char* rowOfTiles(Band& band, std::uint64_t row, std::uint32_t width,
                                std::uint32_t across, std::uint64_t pixelBits) {
  band.row.resize((width * pixelBits + 7) / 8);
  for (std::size_t piece = 0; piece < band.starts.size(); ++piece) {
    const std::uint64_t left = piece * across,
                        count = std::min<std::uint64_t>(across, width - left);
    const unsigned char* from = band.starts[piece] + row * band.strides[piece];
    const std::uint64_t first = left * pixelBits, bits = count * pixelBits;
    if (first % 8 == 0) {
      std::copy_n(from, (bits + 7) / 8, band.row.begin() + first / 8);
      continue;
    }
    // Tiles of a width that is not a multiple of 16 pixels, as it should be, and samples packed
    // less than a byte: bit by bit.
    for (std::uint64_t bit = 0; bit < bits; ++bit) {
      const std::uint64_t to = first + bit;
      const int shift = 7 - static_cast<int>(to % 8);
      const int value = from[bit / 8] >> (7 - bit % 8) & 1;
      unsigned char& byte = band.row[to / 8];
      byte = static_cast<unsigned char>((byte & ~(1 << shift)) | value << shift);
    }
  }
  return band.row.data();
}

/// Whole strips or rows of tiles, as many as make about 4M pixels, since libtiff decodes a strip
/// or tile again for each band that it meets.
int rowsOfABand(const TiffFile& file, int width) {
  constexpr std::int64_t pixels = 1 << 22;
  const std::int64_t unit = TIFFIsTiled(file.tiff())
                                ? file.field<std::uint32_t>(TIFFTAG_TILELENGTH)
                                : std::min(file.field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP),
                                           file.field<std::uint32_t>(TIFFTAG_IMAGELENGTH));
  const std::int64_t units = std::max<std::int64_t>(1, pixels / (unit * width));
  return static_cast<int>(std::min<std::int64_t>(units * unit, std::numeric_limits<int>::max()));
}

/// Rows of libtiff's raster of ABGR, 4 bytes a pixel, to the slice.
void addRasterRows(Slice& slice, const std::vector<std::uint32_t>& raster, std::uint32_t width,
                   std::uint32_t rows) {
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint32_t* abgr = raster.data() + std::size_t(row) * width;
    slice.addRow(3, 255, [&](std::size_t i) { return abgr[i / 3] >> 8 * (i % 3) & 0xff; });
  }
}

/// The strips or tiles of bands of rows, each decoded once: by its codec where it is decoded here,
/// or else by libtiff's, or taken from the file where it stores them as they decode.
class BandDecoder {
public:
  explicit BandDecoder(const TiffFile& file) : file_(file) {
    TIFF* tiff = file.tiff();
    tiled_ = TIFFIsTiled(tiff);
    const int bits = file.field(TIFFTAG_BITSPERSAMPLE);
    // Stored as they decode: as they are, in the order of the bits and bytes that libtiff keeps.
    const bool swapped = TIFFIsByteSwapped(tiff) && bits % 8 == 0 && bits > 8;
    storedAsDecoded_ = file.field(TIFFTAG_COMPRESSION) == COMPRESSION_NONE && !swapped &&
                       file.field(TIFFTAG_FILLORDER) == FILLORDER_MSB2LSB;
    codec_ = storedAsDecoded_ ? nullptr : TiffCodec::of(file);
    rowBytes_ = tiled_ ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
  }

  /// Whether each strip or tile is decoded here, not by libtiff.
  bool decodedHere() const { return storedAsDecoded_ || codec_; }

  /// The strips or tiles of `plane` that hold the band of `rows` rows from `top` of a picture
  /// `width` pixels wide, `across` of them to a strip or tile, into `band`.
  void decode(std::uint32_t top, std::uint32_t rows, std::uint32_t width, std::uint32_t across,
              std::size_t plane, Band& band) {
    TIFF* tiff = file_.tiff();
    const std::uint64_t whole = tiled_ ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rows);
    band.starts.clear(), band.offsets.clear(), band.room.clear();
    band.strides.clear(), band.widths.clear();
    for (std::uint32_t left = 0; left < width; left += across) {
      const std::uint32_t strile =
          tiled_ ? TIFFComputeTile(tiff, left, top, 0, plane) : TIFFComputeStrip(tiff, top, plane);
      band.starts.push_back(storedAsDecoded_ ? storedSamples(file_, strile, whole) : nullptr);
      band.offsets.push_back(band.room.size());
      // The rows of a tile that the picture holds, cut to its width where they are decoded here.
      const StrilePart part =
          tiled_ ? file_.partOf(strile, codec_ != nullptr) : file_.partOf(strile, false);
      const bool cut = !storedAsDecoded_ && !part.whole;
      band.strides.push_back(cut ? part.keptBytes : tiled_ ? part.rowBytes : rowBytes_);
      band.widths.push_back(cut ? part.keptPixels : across);
      if (storedAsDecoded_) continue;
      if (codec_) {
        if (cut) {
          codec_->decode(strile, part, band.room);
        } else {
          codec_->decode(strile, whole, band.room);
        }
      } else if (tiled_) {
        // Libtiff's codecs decode whole rows, as many as they are asked for.
        decodeInto(file_, strile, cut ? part.rows * part.rowBytes : whole, part.rowBytes,
                   band.room);
      } else {
        const StripStart start{top, static_cast<std::uint16_t>(plane)};
        decodeInto(file_, strile, whole, rowBytes_, band.room, start);
      }
    }
    for (std::size_t piece = 0; piece < band.starts.size(); ++piece) {
      if (!band.starts[piece]) band.starts[piece] = band.room.data() + band.offsets[piece];
    }
  }

private:
  const TiffFile& file_;
  bool tiled_ = false, storedAsDecoded_ = false;
  std::unique_ptr<TiffCodec> codec_;
  std::uint64_t rowBytes_ = 0;
};

/// The width of a strip or tile, and its rows, of which the last strip may have fewer.
std::pair<std::uint32_t, std::uint32_t> strileShape(const TiffFile& file, std::uint32_t width,
                                                    std::uint32_t height) {
  const bool tiled = file.tiled();
  const std::uint32_t across = tiled ? file.field<std::uint32_t>(TIFFTAG_TILEWIDTH) : width,
                      down =
                          tiled ? file.field<std::uint32_t>(TIFFTAG_TILELENGTH)
                                : std::min(file.field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP), height);
  if (across == 0 || down == 0) throw BadSlice("its header is damaged");
  return {across, down};
}

/// Libtiff's conversion of colours from strips or tiles decoded here, a band at a time: its
/// routine for the kind, which it chose as it began, is handed each strip or tile of the band as
/// libtiff's own reading would, the rows that it needs of each, and no more.
void convertDecoded(const TiffFile& file, BandDecoder& decoder, TIFFRGBAImage& image,
                    Slice& slice) {
  const std::uint32_t width = slice.width(), height = slice.height();
  const auto [across, down] = strileShape(file, width, height);
  // Colours from the first three planes, and a fourth (CMYK's black, or alpha) where libtiff
  // takes one.
  std::vector<Band> bands(image.isContig ? 1 : image.alpha ? 4 : 3);
  std::vector<std::uint32_t> raster;
  for (std::uint32_t top = 0; top < height; top += down) {
    const std::uint32_t rows = std::min(down, height - top);
    for (std::size_t plane = 0; plane < bands.size(); ++plane) {
      decoder.decode(top, rows, width, across, plane, bands[plane]);
    }
    raster.resize(std::size_t{width} * rows);
    for (std::size_t piece = 0; piece < bands[0].starts.size(); ++piece) {
      const std::uint32_t left = piece * across, count = std::min(across, width - left);
      const std::int32_t fromSkew = bands[0].widths[piece] - count, toSkew = width - count;
      // Libtiff's routines only read the samples that they are handed.
      const auto samples = [&](std::size_t plane) {
        return plane < bands.size() ? const_cast<unsigned char*>(bands[plane].starts[piece])
                                    : nullptr;
      };
      if (image.isContig) {
        image.put.contig(&image, raster.data() + left, left, 0, count, rows, fromSkew, toSkew,
                         samples(0));
      } else {
        image.put.separate(&image, raster.data() + left, left, 0, count, rows, fromSkew, toSkew,
                           samples(0), samples(1), samples(2), samples(3));
      }
    }
    addRasterRows(slice, raster, width, rows);
  }
}

/// Libtiff's conversion decodes a strip or tile of its own codecs whole, into room for all of it,
/// and fills a raster of 4 bytes a pixel for each band of rows. Where either is large, each strip
/// or tile is first decoded here, so that a file that cannot fill them is refused before.
void checkStrilesDecode(const TiffFile& file, int width) {
  TIFF* tiff = file.tiff();
  const bool tiled = TIFFIsTiled(tiff);
  std::uint16_t across = 1, down = 1;  // the pixels of a YCbCr sample of each chroma
  if (file.field(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_YCBCR) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
  }
  const std::uint64_t whole = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff),
                      row = tiled ? TIFFVTileSize64(tiff, down) : TIFFVStripSize64(tiff, down),
                      raster = std::uint64_t{4} * width * rowsOfABand(file, width);
  const bool inTheFile = file.field(TIFFTAG_COMPRESSION) == COMPRESSION_NONE;
  if ((whole <= mostConversionRoomUnchecked && raster <= mostConversionRoomUnchecked) ||
      inTheFile || row == 0) {
    return;
  }
  TiffRoom room;
  for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
    room.clear();
    decodeInto(file, strile, file.decodedSize(strile), row, room);
  }
}

constexpr std::array placings{
    Placing{ORIENTATION_TOPLEFT, false, false, false},
    Placing{ORIENTATION_TOPRIGHT, false, false, true},
    Placing{ORIENTATION_BOTRIGHT, false, true, true},
    Placing{ORIENTATION_BOTLEFT, false, true, false},
    Placing{ORIENTATION_LEFTTOP, true, false, false},
    Placing{ORIENTATION_RIGHTTOP, true, true, false},
    Placing{ORIENTATION_RIGHTBOT, true, true, true},
    Placing{ORIENTATION_LEFTBOT, true, false, true},
};

}  // namespace

const Placing& placingOf(int orientation) {
  const auto placing = std::ranges::find(placings, orientation, &Placing::orientation);
  if (placing == placings.end()) throw BadSlice("its header is damaged");
  return *placing;
}

void place(Slice& stored, const Placing& placing, Slice& picture) {
  stored.finish();  // refuses what is missing or out of range, and puts the bottom row first
  const std::int64_t storedWidth = stored.width(), storedHeight = stored.height();
  const std::int64_t width = picture.width(), height = picture.height();
  std::vector<unsigned char> bytes(3 * width);
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      auto [row, sample] = placing.rowsAreColumns ? std::pair(x, y) : std::pair(y, x);
      if (placing.rowsReversed) row = storedHeight - 1 - row;
      if (placing.samplesReversed) sample = storedWidth - 1 - sample;
      const Pixel& pixel = stored.pixels()[(storedHeight - 1 - row) * storedWidth + sample];
      std::ranges::copy(pixel, bytes.begin() + 3 * x);
    }
    picture.addRowFromBytes(3, 255, bytes.data());
  }
}

void readTiffSamples(const TiffFile& file, Slice& slice, Colours& colours) {
  const bool together = file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
  const std::uint32_t width = slice.width(), height = slice.height();
  const auto [across, down] = strileShape(file, width, height);
  const int perPixel = file.field(TIFFTAG_SAMPLESPERPIXEL),
            bits = file.field(TIFFTAG_BITSPERSAMPLE);
  const std::uint64_t pieceBits = std::uint64_t{together ? std::uint32_t(perPixel) : 1} * bits;
  BandDecoder decoder(file);
  RowSamples samples;
  samples.step = together ? perPixel : 1;
  for (int c = 0; c < 3; ++c) samples.first[c] = together ? colours.sampleOf(c) : 0;
  std::vector<Band> bands(together ? 1 : colours.samples());
  for (std::uint32_t top = 0; top < height; top += down) {
    const std::uint32_t rows = std::min(down, height - top);
    for (std::size_t plane = 0; plane < bands.size(); ++plane) {
      decoder.decode(top, rows, width, across, plane, bands[plane]);
    }
    for (std::uint32_t row = 0; row < rows; ++row) {
      const auto rowOf = [&](Band& band) {
        return band.starts.size() == 1 ? band.starts[0] + row * band.strides[0]
                                       : rowOfTiles(band, row, width, across, pieceBits);
      };
      std::array<const unsigned char*, 3> planeRows{};
      for (std::size_t plane = 0; plane < bands.size(); ++plane) {
        planeRows[plane] = rowOf(bands[plane]);
      }
      for (int c = 0; c < 3; ++c) samples.rows[c] = planeRows[together ? 0 : colours.sampleOf(c)];
      colours.addRow(slice, samples, width);
    }
  }
}

void readTiffConverted(TiffFile& file, Slice& slice, int format, int bits) {
  const int photometric = file.field(TIFFTAG_PHOTOMETRIC);
  const bool inPlanes = file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
  const std::string colours = coloursOfKind(photometric) + (inPlanes ? " in planes" : "");
  const BadSlice unread = unreadableSamples(concat(bits, "-bit ", typeOf(format), " of ", colours));
  if (format != SAMPLEFORMAT_UINT) throw unread;
  if (photometric == PHOTOMETRIC_YCBCR) {
    std::uint16_t across = 1, down = 1;
    TIFFGetFieldDefaulted(file.tiff(), TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    if (across == 4 && down == 4) throw unreadableSamples("YCbCr colours subsampled 4 x 4");
  }
  // Libtiff converts the kinds that it has a routine for, and refuses the others in its words.
  TIFFRGBAImage image;
  char refusal[1024] = "";
  if (!TIFFRGBAImageOK(file.tiff(), refusal)) {
    file.check(true);
    throw unread;
  }
  if (!TIFFRGBAImageBegin(&image, file.tiff(), /*stopOnError=*/1, refusal)) {
    file.check(true);
    if (tiffComplaintTellsOfShortMemory(refusal)) throw std::bad_alloc();
    throw unread;
  }
  const ScopeExit end([&] { TIFFRGBAImageEnd(&image); });
  if (image.bitspersample != 8) throw unread;  // which libtiff would round its own way
  image.req_orientation = image.orientation;   // the rows as stored, which placed() turns
  // Tiles are handed to the conversion as they are decoded here, by libtiff's codecs too, as far
  // as the picture holds them; libtiff's own reading would decode each whole.
  if (BandDecoder decoder(file);
      decoder.decodedHere() ||
      (file.tiled() && file.field(TIFFTAG_COMPRESSION) != COMPRESSION_OJPEG)) {
    return convertDecoded(file, decoder, image, slice);
  }
  checkStrilesDecode(file, slice.width());
  const int width = slice.width(), band = rowsOfABand(file, width);
  std::vector<std::uint32_t> raster;
  for (int first = 0; first < slice.height(); first += band) {
    const int rows = std::min(band, slice.height() - first);
    raster.resize(std::size_t(width) * rows);
    image.row_offset = first;
    file.check(TIFFRGBAImageGet(&image, raster.data(), width, rows));
    addRasterRows(slice, raster, width, rows);
  }
}

}  // namespace zem
