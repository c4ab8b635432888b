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
#include <unordered_set>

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

/// The most bytes that the samples of a file may decode to: four 16-bit samples, or one 64-bit
/// one, for each of the most pixels that a slice may have (three floats, for 179M of them).
/// Inflating takes about a second for each 2 GB, so a file that is refused once all its samples
/// are decoded has cost seconds.
constexpr std::uint64_t mostDecodedBytes = std::uint64_t{8} << 28;

/// The scans (SOS segments) of a JPEG stream, counted past mostJpegScans no further. Its markers
/// are walked, and the coded data after each scan's header byte by byte: there a 0xff byte is
/// followed by 0 or by a restart marker, which have no length, or else begins the next marker.
int scansOf(std::string_view stream) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(stream[at]); };
  int scans = 0;
  for (std::size_t at = 0; at + 1 < stream.size() && scans <= mostJpegScans;) {
    if (byte(at) != 0xff || byte(at + 1) == 0xff) {  // coded data, or fill before a marker
      ++at;
      continue;
    }
    const unsigned marker = byte(at + 1);
    at += 2;
    constexpr unsigned stuffed = 0x00, temporary = 0x01, firstRestart = 0xd0, lastRestart = 0xd7,
                       start = 0xd8, end = 0xd9, scan = 0xda;
    if (marker == end) break;
    const bool alone = marker == stuffed || marker == temporary || marker == start ||
                       (firstRestart <= marker && marker <= lastRestart);
    if (alone || at + 1 >= stream.size()) continue;
    if (marker == scan) ++scans;
    at += byte(at) << 8 | byte(at + 1);  // the segment's length counts its own two bytes
  }
  return scans;
}

/// The bytes of a value of an unsigned integer type of TIFF, or 0 for any other type.
int sizeOfUnsigned(std::uint64_t type) {
  switch (type) {
    case TIFF_BYTE: return 1;
    case TIFF_SHORT: return 2;
    case TIFF_LONG:
    case TIFF_IFD: return 4;
    case TIFF_LONG8:
    case TIFF_IFD8: return 8;
    default: return 0;
  }
}

/// What the chain of a file's directories holds: the pages that are not reduced copies of
/// another, and the first of them, or the first directory if all are.
struct Directories {
  std::int64_t pages = 0;
  tdir_t first = 0;
};

/// Walks the chain of directories from the header's link to the first, as libtiff does: a
/// directory that has been seen before ends it, and more than libtiff's most are refused. Each
/// directory of a sound file has bytes of its own, so directories that together hold more than
/// the file overlap, and would make the walk cost more than the file: they are refused too. Of
/// each, only NewSubfileType is read, whose lowest bit marks a reduced copy.
Directories walkDirectories(std::string_view file) {
  constexpr std::size_t mostDirectories = 1 << 20;
  const bool bigEndian = file[0] == 'M';  // libtiff has read the header
  const auto number = [&](std::uint64_t at, int bytes) {
    const unsigned char* start = bytesAt(file, at, bytes);
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= std::uint64_t{start[i]} << 8 * (bigEndian ? bytes - 1 - i : i);
    return value;
  };
  const bool big = number(2, 2) == 43;
  const int linkBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  Directories directories;
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t walked = 0;  // bytes of the directories so far
  for (std::uint64_t at = number(big ? 8 : 4, linkBytes); at != 0 && seen.insert(at).second;) {
    if (seen.size() > mostDirectories) {
      throw BadSlice(concat("it has more than ", mostDirectories, " directories"));
    }
    const std::uint64_t entries = number(at, countBytes);
    if (entries > file.size() / entryBytes) throw BadSlice("it ends too soon");
    const std::uint64_t bytes = countBytes + entries * entryBytes + linkBytes;
    bytesAt(file, at, bytes);
    walked += bytes;
    if (walked > file.size()) throw BadSlice("its directories overlap");
    bool reduced = false;
    for (std::uint64_t entry = at + countBytes; entry < at + bytes - linkBytes;
         entry += entryBytes) {
      if (number(entry, 2) != TIFFTAG_SUBFILETYPE) continue;
      // An unsigned integer, in the entry's value field, whose lowest bit is in its last byte if
      // the file is big-endian. Libtiff takes the first entry of a tag.
      const int size = sizeOfUnsigned(number(entry + 2, 2));
      if (size > 0 && size <= linkBytes && number(entry + 4, linkBytes) == 1) {
        reduced = number(entry + 4 + linkBytes, size) & FILETYPE_REDUCEDIMAGE;
      }
      break;
    }
    if (!reduced && directories.pages++ == 0) directories.first = seen.size() - 1;
    at = number(at + bytes - linkBytes, linkBytes);
  }
  return directories;
}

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
  /// a thumbnail, is not another page. The directories are walked once, in order, over the file's
  /// bytes; libtiff reads only the chosen one, since reading each in turn would cost time out of
  /// proportion to the file.
  void choosePage() {
    const Directories directories = walkDirectories(bytes_.file);
    if (directories.pages > 1) throw severalPictures(directories.pages, "pages");
    if (directories.first > 0) check(TIFFSetDirectory(tiff_.get(), directories.first));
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
  /// give as samples of 0. Libtiff decodes each from its own bytes, so strips or tiles that share
  /// theirs could make a small file cost hours: together they may hold no more bytes than the
  /// file, as those of a sound file do, each having its own. A JPEG stream of too many scans is
  /// refused before any is decoded.
  void checkStrilesAreInTheFile() const {
    checkDecodedSize();
    TIFF* tiff = tiff_.get();
    const std::uint64_t size = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const bool uncompressed = field(TIFFTAG_COMPRESSION) == COMPRESSION_NONE;
    std::uint64_t held = 0;  // the bytes of the strips or tiles so far, at most `size`
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      const std::uint64_t offset = TIFFGetStrileOffset(tiff, strile),
                          bytes = TIFFGetStrileByteCount(tiff, strile);
      if (bytes == 0) throw BadSlice("some of its samples are missing");
      if (offset > size || bytes > size - offset) throw BadSlice("it ends too soon");
      if (uncompressed && bytes < decodedSize(strile)) {
        throw BadSlice("some of its samples are missing");
      }
      if (bytes > size - held) {
        throw BadSlice(concat("its ", TIFFIsTiled(tiff) ? "tiles" : "strips",
                              " hold more bytes than the file, so some share theirs"));
      }
      held += bytes;
    }
    check(true);
    checkJpegScans();
  }

  /// Decoding costs time in proportion to the bytes that the strips or tiles decode to, which a
  /// small file can make huge, whatever its pixels, with many samples to the pixel, or with tiles
  /// that stand far out of the picture.
  void checkDecodedSize() const {
    TIFF* tiff = tiff_.get();
    const std::uint64_t pixels = std::uint64_t{field<std::uint32_t>(TIFFTAG_IMAGEWIDTH)} *
                                 field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                        bits = std::uint64_t{field(TIFFTAG_SAMPLESPERPIXEL)} *
                               field(TIFFTAG_BITSPERSAMPLE);
    bool fits = pixels * bits / 8 <= mostDecodedBytes;  // which strips decode to
    if (TIFFIsTiled(tiff)) {
      const std::uint64_t tile = TIFFTileSize64(tiff), tiles = TIFFNumberOfTiles(tiff);
      check(tile > 0);
      fits = fits && tiles <= mostDecodedBytes / tile;
    }
    if (!fits) {
      throw BadSlice(concat("its samples decode to more than ", mostDecodedBytes,
                            " bytes, the most that a slice may have"));
    }
  }

  /// Libjpeg passes over all the blocks of a picture for each scan of it, and libtiff's codec
  /// keeps libjpeg to itself, so the scans are counted here from the markers of each strip or
  /// tile and of the tables that they share.
  void checkJpegScans() const {
    if (field(TIFFTAG_COMPRESSION) != COMPRESSION_JPEG) return;
    TIFF* tiff = tiff_.get();
    std::uint32_t tablesBytes = 0;
    const void* tables = nullptr;
    const int sharedScans = TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tablesBytes, &tables)
                                ? scansOf({static_cast<const char*>(tables), tablesBytes})
                                : 0;
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      const std::string_view stream = bytes_.file.substr(TIFFGetStrileOffset(tiff, strile),
                                                         TIFFGetStrileByteCount(tiff, strile));
      if (sharedScans + scansOf(stream) > mostJpegScans) {
        throw BadSlice(concat("the JPEG stream of a ", TIFFIsTiled(tiff) ? "tile" : "strip",
                              " has more than ", mostJpegScans, " scans"));
      }
    }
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

  /// Libtiff's words, whole and on one line, or ours where they tell of a strip or tile cut short.
  /// LZW's complaint names a strip even in a tiled file, and there a strip that is not one.
  static std::string reasonFor(const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    if (text.starts_with("Not enough data")) return "some of its samples are missing";
    if (text.ends_with("not terminated with EOI code")) {
      return "its compressed samples are damaged (their stream is cut short)";
    }
    // A line break, and the indent of the line after it, become a space.
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '\n') {
        line += text[at];
        continue;
      }
      while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
      if (!line.empty() && !line.ends_with(' ') && at + 1 < text.size()) line += ' ';
    }
    return line;
  }

  static int onError(TIFF*, void* self, const char*, const char* format, va_list arguments) {
    std::string& first = static_cast<TiffFile*>(self)->complaint_;
    if (first.empty()) first = reasonFor(format, arguments);
    return 1;
  }

  // While the directories are read, warnings are about odd tags, which sound files have too.
  // Afterwards they are about pixels that a decompressor had to make up, but for a palette of
  // entries below 256, which old writers wrote as 8-bit, and which libtiff then takes as such, and
  // for JPEG streams of several scans, which it decodes as libjpeg does any other.
  static int onWarning(TIFF* tiff, void* self, const char* module, const char* format,
                       va_list arguments) {
    const std::string_view warning = format;
    const bool harmless = warning.starts_with("Assuming 8-bit colormap") ||
                          warning.starts_with("The JPEG strip/tile is encoded with progressive");
    const bool decoding = static_cast<TiffFile*>(self)->decoding_ && !harmless;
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
