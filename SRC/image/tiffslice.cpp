// TIFF files, by libtiff. VTK's reader gives wrong pixels, without a word, for files that have one
// bit or 48 to the pixel, grey with alpha, separate planes or JPEG compression, or rows and
// columns swapped.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include <tiffio.h>
#include <zlib.h>

#include "common/runtime/printing.h"
#include "common/runtime/scopeexit.h"
#include "image/slice.h"

namespace zem {
namespace {

/// How an orientation tag places the rows that the file stores, the first from a corner of the
/// picture: whether they are the picture's columns, and whether the stored rows, and the samples
/// along each, run against the picture's left-to-right and top-to-bottom.
struct Placing {
  int orientation;
  bool rowsAreColumns, rowsReversed, samplesReversed;
};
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

const Placing& placingOf(int orientation) {
  const auto placing = std::ranges::find(placings, orientation, &Placing::orientation);
  if (placing == placings.end()) throw BadSlice("its header is damaged");
  return *placing;
}

/// Puts the picture that the stored rows show into `picture`, whose size is known already, from
/// its top row down.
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

/// Libtiff's conversion of 16-bit greys, but for the end of each row of a tile that stands out of
/// the picture, whose samples libtiff skips as if they were bytes, so that the tile's later rows
/// shift. `skipped` pixels follow the `width` given on each row of the tile, and `rasterSkip`
/// pixels those of the raster.
void put16BitGreys(TIFFRGBAImage* image, std::uint32_t* raster, std::uint32_t, std::uint32_t,
                   std::uint32_t width, std::uint32_t height, std::int32_t skipped,
                   std::int32_t rasterSkip, unsigned char* samples) {
  const std::size_t step = 2 * image->samplesperpixel;
  for (std::uint32_t row = 0; row < height; ++row) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint16_t grey;
      std::memcpy(&grey, samples + x * step, sizeof grey);
      *raster++ = image->BWmap[grey / 257][0];  // 255 / 65535, rounded down, as in rows
    }
    samples += (width + skipped) * step;
    raster += rasterSkip;
  }
}

/// A file's bytes, which libtiff reads as a mapped file: it decodes strips and tiles from them
/// in place, and its reading of uncompressed tiles through its conversion is sound only so.
struct InMemory {
  std::string_view file;
  toff_t at = 0;

  static InMemory& of(thandle_t handle) { return *static_cast<InMemory*>(handle); }
  static tmsize_t read(thandle_t handle, void* into, tmsize_t size) {
    InMemory& bytes = of(handle);
    const std::uint64_t left =
        bytes.file.size() - std::min<std::uint64_t>(bytes.at, bytes.file.size());
    const std::size_t count = std::min<std::uint64_t>(std::max<tmsize_t>(size, 0), left);
    if (count == 0) return 0;
    std::copy_n(bytes.file.data() + bytes.at, count, static_cast<char*>(into));
    bytes.at += count;
    return static_cast<tmsize_t>(count);
  }
  static tmsize_t write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t seek(thandle_t handle, toff_t offset, int whence) {
    InMemory& bytes = of(handle);
    const toff_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? bytes.at : bytes.file.size();
    // Past the end is allowed, as in a file; reading there gives nothing.
    if (offset > std::numeric_limits<toff_t>::max() - from) return static_cast<toff_t>(-1);
    return bytes.at = from + offset;
  }
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t handle) { return of(handle).file.size(); }
  static int map(thandle_t handle, void** base, toff_t* size) {
    *base = const_cast<char*>(of(handle).file.data());  // libtiff does not write to a read file
    *size = of(handle).file.size();
    return 1;
  }
  static void unmap(thandle_t, void*, toff_t) {}
};

/// An open file, which keeps libtiff's first complaint.
class TiffFile {
public:
  explicit TiffFile(std::string_view file) : bytes_{file} {
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, this);
    tiff_.reset(TIFFClientOpenExt("file", "r", &bytes_, InMemory::read, InMemory::write,
                                  InMemory::seek, InMemory::close, InMemory::size, InMemory::map,
                                  InMemory::unmap, options.get()));
    check(tiff_ != nullptr);
  }

  void read(Slice& picture) {
    choosePage();
    decoding_ = true;
    const std::int64_t width = field<std::uint32_t>(TIFFTAG_IMAGEWIDTH),
                       height = field<std::uint32_t>(TIFFTAG_IMAGELENGTH);
    const Placing& placing = placingOf(field(TIFFTAG_ORIENTATION));
    if (placing.rowsAreColumns) {
      picture.begin(height, width, Slice::Rows::fromTop);
    } else {
      picture.begin(width, height, Slice::Rows::fromTop);
    }
    // Rows as they are stored, which, unless they are the picture's from the top, are placed.
    Slice turned;
    const bool asStored = placing.orientation == ORIENTATION_TOPLEFT;
    Slice& stored = asStored ? picture : turned;
    if (!asStored) stored.begin(width, height, Slice::Rows::fromTop);
    const int bits = field(TIFFTAG_BITSPERSAMPLE), format = field(TIFFTAG_SAMPLEFORMAT);
    checkSampleType(format, bits);
    checkStrilesAreInTheFile();
    checkDeflatedStrilesEnd();
    if (!hasPlainRows() ||
        !readRowsOfAny<std::uint8_t, std::uint16_t, std::uint32_t, std::int8_t, std::int16_t,
                       std::int32_t, float, double>(stored, format, bits)) {
      if (format != SAMPLEFORMAT_UINT) {
        throw BadSlice(
            "its samples are signed or floating-point, but not in strips of grey or RGB "
            "pixels");
      }
      checkStrilesDecode();
      readConverted(stored);
    }
    if (!asStored) place(stored, placing, picture);
  }

private:
  template <class T = std::uint16_t>
  T field(std::uint32_t tag) const {
    T value = 0;
    TIFFGetFieldDefaulted(tiff_.get(), tag, &value);
    return value;
  }

  /// Makes the file's one picture the current directory. A reduced-resolution copy of it, such as
  /// a thumbnail, is not another page. Libtiff's walk ends at a directory it has seen before.
  void choosePage() {
    TIFF* tiff = tiff_.get();
    const tdir_t directories = TIFFNumberOfDirectories(tiff);
    check(directories > 0);
    if (directories == 1) return;
    std::int64_t pages = 0;
    tdir_t first = 0;
    for (tdir_t directory = 0; directory < directories; ++directory) {
      check(TIFFSetDirectory(tiff, directory));
      if (field<std::uint32_t>(TIFFTAG_SUBFILETYPE) & FILETYPE_REDUCEDIMAGE) continue;
      if (pages++ == 0) first = directory;
    }
    if (pages > 1) throw severalPictures(pages, "pages");
    check(TIFFSetDirectory(tiff, first));
  }

  /// Refuses the samples that neither reading takes: integers of more than 32 bits, or of other
  /// sizes than 8, 16 and 32 bits if signed; floating-point numbers of other sizes than 32 and 64
  /// bits; untyped and complex ones.
  static void checkSampleType(int format, int bits) {
    const char* unread = nullptr;
    switch (format) {
      case SAMPLEFORMAT_UINT:
        if (bits > 32) unread = "unsigned integers";
        break;
      case SAMPLEFORMAT_INT:
        if (bits != 8 && bits != 16 && bits != 32) unread = "signed integers";
        break;
      case SAMPLEFORMAT_IEEEFP:
        if (bits != 32 && bits != 64) unread = "floating-point numbers";
        break;
      case SAMPLEFORMAT_VOID: unread = "untyped data"; break;
      case SAMPLEFORMAT_COMPLEXINT: unread = "complex integers"; break;
      case SAMPLEFORMAT_COMPLEXIEEEFP: unread = "complex floating-point numbers"; break;
      default: throw unreadableSamples(concat("of the unknown format ", format));
    }
    if (unread) throw unreadableSamples(concat(bits, "-bit ", unread));
  }

  std::uint32_t striles() const {
    return TIFFIsTiled(tiff_.get()) ? TIFFNumberOfTiles(tiff_.get())
                                    : TIFFNumberOfStrips(tiff_.get());
  }

  /// The bytes of a strip or tile's samples; the last strip may have fewer rows than the others.
  std::uint64_t decodedSize(std::uint32_t strile) const {
    TIFF* tiff = tiff_.get();
    if (TIFFIsTiled(tiff)) return TIFFTileSize64(tiff);
    const std::uint32_t height = field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                        rows = std::min(field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP), height),
                        first = strile % ((height + rows - 1) / rows) * rows;
    return TIFFVStripSize64(tiff, std::min(rows, height - first));
  }

  /// Libtiff makes room for a strip or tile by its byte count, so a header that claims more bytes
  /// than the file has is refused first. So is a strip or tile of no bytes, which libtiff would
  /// give as samples of 0.
  void checkStrilesAreInTheFile() const {
    TIFF* tiff = tiff_.get();
    const std::uint64_t size = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const bool uncompressed = field(TIFFTAG_COMPRESSION) == COMPRESSION_NONE;
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      const std::uint64_t offset = TIFFGetStrileOffset(tiff, strile),
                          bytes = TIFFGetStrileByteCount(tiff, strile);
      if (bytes == 0) throw BadSlice("some of its samples are missing");
      if (offset > size || bytes > size - offset) throw BadSlice("it ends too soon");
      if (uncompressed && bytes < decodedSize(strile)) {
        throw BadSlice("some of its samples are missing");
      }
    }
    check(true);
  }

  /// Deflate's checksum follows the stream of a strip or tile, and libtiff, which stops inflating
  /// once it has the samples it asked for, does not reach it when it reads a row at a time. So
  /// each stream is inflated here to its end first, into room that is used again and again. A
  /// stream may hold a whole strip where the last has fewer rows, but no more.
  void checkDeflatedStrilesEnd() const {
    const int compression = field(TIFFTAG_COMPRESSION);
    if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE) return;
    TIFF* tiff = tiff_.get();
    const std::uint64_t most = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
    const ScopeExit end([&] { inflateEnd(&stream); });
    std::vector<unsigned char> room(std::size_t{1} << 16);
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      inflateReset(&stream);
      std::string_view data = bytes_.file.substr(TIFFGetStrileOffset(tiff, strile),
                                                 TIFFGetStrileByteCount(tiff, strile));
      std::uint64_t inflated = 0;
      int result = Z_OK;
      while (result == Z_OK) {
        if (stream.avail_in == 0) {
          stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
          stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
          data.remove_prefix(stream.avail_in);
        }
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(room.size());
        result = inflate(&stream, Z_NO_FLUSH);
        inflated += room.size() - stream.avail_out;
        if (inflated > most) throw BadSlice("it has more samples than its header says");
      }
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      const bool cut = result == Z_BUF_ERROR;  // it has used all its bytes, and can go no further
      if ((result == Z_STREAM_END || cut) && inflated < decodedSize(strile)) {
        throw BadSlice("some of its samples are missing");
      }
      if (cut) throw BadSlice("its compressed samples are damaged (their stream is cut short)");
      if (result != Z_STREAM_END) {
        throw BadSlice(concat("its compressed samples are damaged (",
                              stream.msg ? stream.msg : "of an unknown kind", ")"));
      }
    }
  }

  /// Whether the file is rows of grey or RGB pixels.
  bool hasPlainRows() const {
    const int colors =
        field(TIFFTAG_SAMPLESPERPIXEL) < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    return field(TIFFTAG_PHOTOMETRIC) == colors && !TIFFIsTiled(tiff_.get()) &&
           field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
  }

  template <class Sample>
  static constexpr int sampleFormat = std::floating_point<Sample>    ? SAMPLEFORMAT_IEEEFP
                                      : std::signed_integral<Sample> ? SAMPLEFORMAT_INT
                                                                     : SAMPLEFORMAT_UINT;

  /// Whether the samples are of one of these types, whose rows it has then read.
  template <class... Samples>
  bool readRowsOfAny(Slice& slice, int format, int bits) {
    const auto readIfOf = [&]<class Sample>(std::type_identity<Sample>) {
      const bool fits = format == sampleFormat<Sample> && bits == 8 * int{sizeof(Sample)};
      if (fits) readRows<Sample>(slice);
      return fits;
    };
    return (readIfOf(std::type_identity<Samples>()) || ...);
  }

  /// Row by row, so that memory grows with what the strips decode to.
  template <class Sample>
  void readRows(Slice& slice) {
    const int components = field(TIFFTAG_SAMPLESPERPIXEL);
    std::vector<Sample> samples(static_cast<std::size_t>(slice.width()) * components);
    const auto sample = [&](std::size_t i) { return samples[i]; };
    for (int row = 0; row < slice.height(); ++row) {
      check(TIFFReadScanline(tiff_.get(), samples.data(), row) == 1);
      if constexpr (std::same_as<Sample, std::uint8_t>) {
        slice.addRowFromBytes(components, 255, samples.data());
      } else if constexpr (std::floating_point<Sample>) {
        slice.addRowFromFractions(components, sample);
      } else {
        slice.addRow(components, std::numeric_limits<Sample>::max(), sample);
      }
    }
  }

  /// Libtiff's conversion decodes a strip or tile whole, into room for all of it. Where that is
  /// much, each must first decode into room that doubles as its samples come.
  void checkStrilesDecode() {
    TIFF* tiff = tiff_.get();
    const bool tiled = TIFFIsTiled(tiff);
    const tmsize_t whole = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff),
                   row = tiled ? TIFFTileRowSize(tiff) : TIFFScanlineSize(tiff);
    constexpr tmsize_t much = tmsize_t{1} << 24;
    if (whole <= much || row <= 0) return;
    const auto decode = tiled ? TIFFReadEncodedTile : TIFFReadEncodedStrip;
    std::vector<unsigned char> samples;
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      // Whole rows at a time; the last strip may have fewer than the others.
      for (tmsize_t room = std::max(row, much / row * row);; room *= 2) {
        samples.resize(std::min(room, whole));
        const tmsize_t decoded = decode(tiff, strile, samples.data(), std::ssize(samples));
        check(decoded >= 0);
        if (decoded < std::ssize(samples) || std::ssize(samples) == whole) break;
      }
    }
  }

  /// Any other layout, which libtiff brings to 8-bit RGBA by its own rounding, a band of rows at a
  /// time, so that memory grows with what is decoded.
  void readConverted(Slice& slice) {
    TIFFRGBAImage image;
    char refusal[1024] = "";
    if (!TIFFRGBAImageBegin(&image, tiff_.get(), /*stopOnError=*/1, refusal)) {
      check(true);
      throw BadSlice(refusal);
    }
    const ScopeExit end([&] { TIFFRGBAImageEnd(&image); });
    image.req_orientation = image.orientation;  // the rows as stored, which placed() turns
    const bool greys =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    if (image.isContig && greys && image.bitspersample == 16) image.put.contig = put16BitGreys;
    keepSamplesAsRowsHaveThem(image);
    const int width = slice.width(), band = rowsOfABand(width);
    std::vector<std::uint32_t> raster;
    for (int first = 0; first < slice.height(); first += band) {
      const int rows = std::min(band, slice.height() - first);
      raster.resize(std::size_t(width) * rows);
      image.row_offset = first;
      check(TIFFRGBAImageGet(&image, raster.data(), width, rows));
      for (int row = 0; row < rows; ++row) {
        const std::uint32_t* abgr = raster.data() + std::size_t(row) * width;
        slice.addRow(3, 255, [&](std::size_t i) { return abgr[i / 3] >> 8 * (i % 3) & 0xff; });
      }
    }
  }

  /// Libtiff's conversion rounds 16-bit samples to 8 bits and multiplies colours by an alpha that
  /// is not already in them. The same picture must not depend on how the file lays it out, so its
  /// tables are made to do as the plain rows do: scale by 255 / 65535, rounded down, and drop the
  /// alpha.
  static void keepSamplesAsRowsHaveThem(TIFFRGBAImage& image) {
    if (image.Bitdepth16To8) {
      for (int deep = 0; deep <= 0xffff; ++deep) {
        image.Bitdepth16To8[deep] = static_cast<std::uint8_t>(deep / 257);
      }
    }
    if (image.UaToAa) {
      for (int alpha = 0; alpha < 256; ++alpha) {
        for (int value = 0; value < 256; ++value) {
          image.UaToAa[alpha << 8 | value] = static_cast<std::uint8_t>(value);
        }
      }
    }
  }

  /// Whole strips or rows of tiles, as many as make about 4M pixels, since libtiff decodes a strip
  /// or tile again for each band that it meets.
  int rowsOfABand(int width) const {
    constexpr std::int64_t pixels = 1 << 22;
    const std::int64_t unit = TIFFIsTiled(tiff_.get())
                                  ? field<std::uint32_t>(TIFFTAG_TILELENGTH)
                                  : std::min(field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP),
                                             field<std::uint32_t>(TIFFTAG_IMAGELENGTH));
    const std::int64_t units = std::max<std::int64_t>(1, pixels / (unit * width));
    return static_cast<int>(std::min<std::int64_t>(units * unit, std::numeric_limits<int>::max()));
  }

  void check(bool succeeded) const {
    if (!complaint_.empty()) throw BadSlice(complaint_);
    if (!succeeded) throw BadSlice("it is damaged");
  }

  // A decompressor's "Not enough data ..." is a strip or tile cut short.
  static int onError(TIFF*, void* self, const char*, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string& first = static_cast<TiffFile*>(self)->complaint_;
    if (first.empty()) {
      first = std::string_view(text).starts_with("Not enough data")
                  ? "some of its samples are missing"
                  : text;
    }
    return 1;
  }

  // While the directories are read, warnings are about odd tags, which sound files have too.
  // Afterwards they are about pixels that a decompressor had to make up, but for a palette of
  // entries below 256, which old writers wrote as 8-bit, and which libtiff then takes as such.
  static int onWarning(TIFF* tiff, void* self, const char* module, const char* format,
                       va_list arguments) {
    const std::string_view warning = format;
    const bool decoding =
        static_cast<TiffFile*>(self)->decoding_ && !warning.starts_with("Assuming 8-bit colormap");
    const bool cutShort = warning.starts_with("IO error");
    return decoding || cutShort ? onError(tiff, self, module, format, arguments) : 1;
  }

  InMemory bytes_;
  std::string complaint_;
  bool decoding_ = false;
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff_{nullptr, TIFFClose};
};

}  // namespace

void decodeTIFF(std::string_view file, Slice& slice) { TiffFile(file).read(slice); }

}  // namespace zem
