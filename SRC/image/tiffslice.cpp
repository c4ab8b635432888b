// TIFF files. Libtiff decodes their strips and tiles, from which their rows are put together here;
// its own conversion to RGBA is left the kinds of colour other than grey, palette and RGB. VTK's
// reader gives wrong pixels, without a word, for files that have one bit or 48 to the pixel, grey
// with alpha, separate planes or JPEG compression, or rows and columns swapped.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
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

/// The kinds of colour, other than grey, palette and RGB, that libtiff converts.
struct ColourKind {
  int photometric;
  const char* name;
};
constexpr ColourKind colourKinds[] = {
    {PHOTOMETRIC_SEPARATED, "CMYK"},    {PHOTOMETRIC_YCBCR, "YCbCr"},
    {PHOTOMETRIC_CIELAB, "CIE L*a*b*"}, {PHOTOMETRIC_ICCLAB, "ICC L*a*b*"},
    {PHOTOMETRIC_ITULAB, "ITU L*a*b*"}, {PHOTOMETRIC_LOGL, "LogL"},
    {PHOTOMETRIC_LOGLUV, "LogLuv"},
};

/// Room that a strip or tile, or a band of libtiff's raster, may take before the file has shown,
/// by decoding, that it holds what fills it.
constexpr std::uint64_t much = std::uint64_t{1} << 24;

/// Where the samples of one row lie, as libtiff decodes them, for each channel of a colour, grey
/// or red, green and blue: that of pixel x is sample `first + x * step` of its row.
struct RowSamples {
  std::array<const unsigned char*, 3> rows{};
  std::array<std::size_t, 3> first{};
  std::size_t step = 1;
};

// Sample i of a row. Libtiff leaves samples of whole bytes in this machine's order, and packs
// those of other sizes from the high bit of each byte down, each row from a byte of its own.

template <class T>
struct WholeBytes {
  T operator()(const unsigned char* row, std::size_t i) const {
    T sample;
    std::memcpy(&sample, row + i * sizeof(T), sizeof(T));
    return sample;
  }
};

struct ThreeBytes {
  std::uint32_t operator()(const unsigned char* row, std::size_t i) const {
    const unsigned char* at = row + 3 * i;
    return std::endian::native == std::endian::little ? at[0] | at[1] << 8 | at[2] << 16
                                                      : at[0] << 16 | at[1] << 8 | at[2];
  }
};

struct PackedBits {
  int bits;  // 1 to 31
  std::uint32_t operator()(const unsigned char* row, std::size_t i) const {
    const std::uint64_t first = i * bits;
    const unsigned char* at = row + first / 8;
    const int before = static_cast<int>(first % 8), end = before + bits;
    std::uint64_t word = 0;
    int read = 0;
    for (; read < end; read += 8) word = word << 8 | *at++;  // no byte past the sample's last
    return static_cast<std::uint32_t>(word >> (read - end) & ((std::uint64_t{1} << bits) - 1));
  }
};

/// What a sample means.
enum class Meaning { grey, greyFromWhite, paletteIndex, rgb };

/// How a pixel's samples give its colour: a grey from its first, counted up from black or down
/// from white, a colour of a palette that its first indexes, or red, green and blue from its first
/// three. The others, such as alpha, are dropped, never multiplied in. Integers are scaled from
/// their range by 255 / m and rounded down, as the slice's own rows are, whatever their size, and
/// floating-point numbers run from 0 to 1.
class Colours {
public:
  /// For indices, `palette` holds the red, green and blue of each, as bytes. Samples `together`
  /// are all those of a pixel side by side; otherwise each is in a plane of its own.
  Colours(Meaning meaning, int format, int bits, int perPixel, bool together,
          const std::array<std::vector<unsigned char>, 3>& palette = {})
      : samples_(meaning == Meaning::rgb ? 3 : 1),
        channels_(meaning == Meaning::grey || meaning == Meaning::greyFromWhite ? 1 : 3),
        format_(format),
        bits_(bits),
        perPixel_(perPixel) {
    asTheyAre_ = format == SAMPLEFORMAT_UINT && bits == 8 && (together || perPixel == 1) &&
                 ((meaning == Meaning::grey && perPixel <= 2) || meaning == Meaning::rgb);
    inverted_ = meaning == Meaning::greyFromWhite;
    const bool indices = meaning == Meaning::paletteIndex;
    if (format != SAMPLEFORMAT_UINT || bits > 16 || (bits == 16 && !indices)) return;
    // The byte of each value, or, for a palette, of each value of each channel in turn.
    const std::uint32_t values = std::uint32_t{1} << bits, white = values - 1;
    if (indices) {
      for (const std::vector<unsigned char>& channel : palette) {
        table_.insert(table_.end(), channel.begin(), channel.end());
      }
      channelStride_ = values;
      return;
    }
    table_.resize(values);
    for (std::uint32_t value = 0; value < values; ++value) {
      table_[value] = static_cast<unsigned char>((inverted_ ? white - value : value) * 255 / white);
    }
  }

  /// How many of a pixel's samples make its colour, 1 or 3, and which of them gives each channel
  /// of the colour.
  int samples() const { return samples_; }
  int sampleOf(int channel) const { return samples_ == 1 ? 0 : channel; }

  void addRow(Slice& slice, const RowSamples& row, std::size_t width) {
    if (asTheyAre_) return slice.addRowFromBytes(perPixel_, 255, row.rows[0]);
    if (format_ == SAMPLEFORMAT_IEEEFP) {
      if (bits_ == 32) return addFractions(slice, row, WholeBytes<float>());
      return addFractions(slice, row, WholeBytes<double>());
    }
    bytes_.resize(channels_ * width);
    withIntegers([&](const auto& read, const auto& colour) {
      if (channels_ == 1) return fillBytes<1>(row, width, read, colour);
      fillBytes<3>(row, width, read, colour);
    });
    slice.addRowFromBytes(channels_, 255, bytes_.data());
  }

private:
  /// Calls `use` with the reading of a sample and the byte of its value in a channel.
  template <class Use>
  void withIntegers(const Use& use) const {
    if (format_ == SAMPLEFORMAT_INT) {
      const auto scaled = []<class T>(int, T value) {
        return static_cast<unsigned char>(
            value > 0 ? std::int64_t{value} * 255 / std::numeric_limits<T>::max() : 0);
      };
      if (bits_ == 8) return use(WholeBytes<std::int8_t>(), scaled);
      if (bits_ == 16) return use(WholeBytes<std::int16_t>(), scaled);
      return use(WholeBytes<std::int32_t>(), scaled);
    }
    if (bits_ == 16 && table_.empty()) {  // a division by 257, quicker than a table
      const auto scaled = [inverted = inverted_](int, std::uint32_t value) {
        return static_cast<unsigned char>((inverted ? 0xffff - value : value) / 257);
      };
      return use(WholeBytes<std::uint16_t>(), scaled);
    }
    if (bits_ <= 16) {
      const auto fromTable = [table = table_.data(), stride = channelStride_](int channel,
                                                                              std::uint32_t value) {
        return table[channel * stride + value];
      };
      if (bits_ == 8) return use(WholeBytes<std::uint8_t>(), fromTable);
      if (bits_ == 16) return use(WholeBytes<std::uint16_t>(), fromTable);
      return use(PackedBits{bits_}, fromTable);
    }
    const std::uint64_t white = (std::uint64_t{1} << bits_) - 1;
    const auto scaled = [white, inverted = inverted_](int, std::uint32_t value) {
      return static_cast<unsigned char>((inverted ? white - value : value) * 255 / white);
    };
    if (bits_ == 32) return use(WholeBytes<std::uint32_t>(), scaled);
    if (bits_ == 24) return use(ThreeBytes(), scaled);
    use(PackedBits{bits_}, scaled);
  }

  template <int channels, class Read, class Colour>
  void fillBytes(const RowSamples& row, std::size_t width, const Read& read, const Colour& colour) {
    unsigned char* out = bytes_.data();
    // Samples of a grey, or of red, green and blue, and no others, one after the other.
    const bool inTurn =
        row.step == channels && row.first[0] == 0 &&
        (channels == 1 || (row.first[1] == 1 && row.first[2] == 2 && row.rows[1] == row.rows[0] &&
                           row.rows[2] == row.rows[0]));
    if (inTurn) {
      for (std::size_t i = 0; i < channels * width; ++i) out[i] = colour(0, read(row.rows[0], i));
      return;
    }
    for (std::size_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        *out++ = colour(c, read(row.rows[c], row.first[c] + x * row.step));
      }
    }
  }

  template <class Read>
  void addFractions(Slice& slice, const RowSamples& row, const Read& read) const {
    const auto sample = [&](std::size_t i) -> double {
      const std::size_t c = i % channels_, x = i / channels_;
      return read(row.rows[c], row.first[c] + x * row.step);
    };
    slice.addRowFromFractions(channels_, sample);
  }

  int samples_, channels_, format_, bits_, perPixel_;
  bool asTheyAre_, inverted_;
  std::vector<unsigned char> table_;  // for integers of up to 16 bits
  std::uint32_t channelStride_ = 0;   // of the table
  std::vector<unsigned char> bytes_;  // the colours of a row
};

/// The samples of a band of rows, of all of a pixel's samples or of those of one plane: its strip,
/// or its row of tiles.
struct Band {
  std::vector<const unsigned char*> starts;  // of each strip or tile across the band
  std::vector<std::size_t> offsets;          // of those decoded, in `room`
  std::vector<unsigned char> room;           // those decoded, one after the other
  std::vector<unsigned char> row;            // a row of the band, put together from its tiles
};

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
    if (const auto depth = field<std::uint32_t>(TIFFTAG_IMAGEDEPTH); depth > 1) {
      throw severalPictures(depth, "planes");
    }
    checkStrilesAreInTheFile();
    checkCodecRoom();
    checkDeflatedStrilesEnd();
    checkLzwStrilesEnd();
    if (std::optional<Colours> colours = coloursOf(format, bits)) {
      readSamples(stored, *colours);
    } else {
      readConverted(stored, format, bits);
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

  /// Refuses the samples that are not read: integers of no bits or of more than 32, or of other
  /// sizes than 8, 16 and 32 bits if signed; floating-point numbers of other sizes than 32 and 64
  /// bits; untyped and complex ones.
  static void checkSampleType(int format, int bits) {
    const char* unread = nullptr;
    switch (format) {
      case SAMPLEFORMAT_UINT:
        if (bits < 1 || bits > 32) unread = "unsigned integers";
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

  /// The rows of a strip or tile; the last strip may have fewer than the others.
  std::uint32_t rowsOf(std::uint32_t strile) const {
    if (TIFFIsTiled(tiff_.get())) return field<std::uint32_t>(TIFFTAG_TILELENGTH);
    const std::uint32_t height = field<std::uint32_t>(TIFFTAG_IMAGELENGTH),
                        rows = std::min(field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP), height),
                        first = strile % ((height + rows - 1) / rows) * rows;
    return std::min(rows, height - first);
  }

  /// The bytes of a strip or tile's samples.
  std::uint64_t decodedSize(std::uint32_t strile) const {
    TIFF* tiff = tiff_.get();
    return TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rowsOf(strile));
  }

  /// The pixels of a strip or tile.
  std::uint64_t pixelsOf(std::uint32_t strile) const {
    const std::uint64_t across = TIFFIsTiled(tiff_.get())
                                     ? field<std::uint32_t>(TIFFTAG_TILEWIDTH)
                                     : field<std::uint32_t>(TIFFTAG_IMAGEWIDTH);
    return across * rowsOf(strile);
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

  /// Libjpeg passes over all the blocks of a picture for each scan of it, and takes room for the
  /// coefficients of them all first where it has several; libtiff's codec keeps libjpeg to itself.
  /// So the scans are counted here from the markers of each strip or tile and of the tables that
  /// they share, and each stream's header read with those tables, as the codec reads it, to hold
  /// it to the rule of JPEG files.
  void checkJpegScans() const {
    if (field(TIFFTAG_COMPRESSION) != COMPRESSION_JPEG) return;
    TIFF* tiff = tiff_.get();
    std::uint32_t tablesBytes = 0;
    const void* tables = nullptr;
    const std::string_view shared =
        TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tablesBytes, &tables)
            ? std::string_view(static_cast<const char*>(tables), tablesBytes)
            : std::string_view();
    const int sharedScans = shared.empty() ? 0 : jpegScansOf(shared);
    std::vector<std::string_view> streams;
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      const std::string_view stream = bytes_.file.substr(TIFFGetStrileOffset(tiff, strile),
                                                         TIFFGetStrileByteCount(tiff, strile));
      if (sharedScans + jpegScansOf(stream) > mostJpegScans) {
        throw BadSlice(concat("the JPEG stream of a ", TIFFIsTiled(tiff) ? "tile" : "strip",
                              " has more than ", mostJpegScans, " scans"));
      }
      streams.push_back(stream);
    }
    checkJpegScansFit(streams, shared);
  }

  /// Some codecs take room inside libtiff before they decode a strip or tile, from the header's
  /// sizes alone: LERC and WebP for all its samples; SGILog for a 16-bit LogL or 32-bit LogLuv
  /// number for each pixel; the fax codecs for 2 or 4 numbers of 32 bits for each pixel of a row,
  /// the changes of colour along it and along the row above. (PixarLog's streams are inflated
  /// first.) So each is refused first where its stream cannot fill that room, or, for the codecs
  /// that code any number of pixels of one value in a few bytes, where the room is more than sound
  /// files of that codec take.
  void checkCodecRoom() const {
    TIFF* tiff = tiff_.get();
    const int compression = field(TIFFTAG_COMPRESSION), photometric = field(TIFFTAG_PHOTOMETRIC);
    const bool tiled = TIFFIsTiled(tiff);
    switch (compression) {
      case COMPRESSION_LERC:
      case COMPRESSION_WEBP: {
        // LERC codes a block of one value, and WebP's lossless coding a run of one colour, in a
        // few bytes whatever its size, so no count of bytes vouches for the room. Their writers
        // make tiles, or strips of a few rows, of far less; WebP's own pictures are at most
        // 16383 pixels square.
        const std::uint64_t whole = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
        if (whole <= much) return;
        throw BadSlice(concat("its ", compression == COMPRESSION_LERC ? "LERC" : "WebP", " ",
                              tiled ? "tiles" : "strips", " decode to more than ", much,
                              " bytes each, more than are read: their codec takes room for a "
                              "whole one before it decodes any"));
      }
      case COMPRESSION_CCITTRLE:
      case COMPRESSION_CCITTRLEW:
      case COMPRESSION_CCITTFAX3:
      case COMPRESSION_CCITTFAX4: {
        // Group 4 codes a row like the one above in one bit, whatever its width. Fax pages, and
        // drawings scanned at 1200 dpi, are tens of thousands of pixels wide at most.
        constexpr std::uint32_t mostFaxPixels = 1 << 20;
        const auto across = field<std::uint32_t>(tiled ? TIFFTAG_TILEWIDTH : TIFFTAG_IMAGEWIDTH);
        if (across <= mostFaxPixels) return;
        throw BadSlice(
            concat("its fax-coded rows are wider than ", mostFaxPixels,
                   " pixels, more than are read: their codec takes up to 16 bytes a pixel "
                   "before it decodes any"));
      }
      case COMPRESSION_SGILOG:
      case COMPRESSION_SGILOG24: {
        if (photometric != PHOTOMETRIC_LOGL && photometric != PHOTOMETRIC_LOGLUV) return;
        // 24-bit LogLuv keeps 3 bytes of each pixel as they are. Otherwise each byte of the
        // numbers is coded apart, as it is or in runs of up to 129 pixels in 2 bytes.
        const bool packed =
            compression == COMPRESSION_SGILOG24 && photometric == PHOTOMETRIC_LOGLUV;
        const std::uint64_t numberBytes = photometric == PHOTOMETRIC_LOGL ? 2 : 4;
        for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
          const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, strile),
                              pixels = pixelsOf(strile);
          if (packed ? bytes < 3 * pixels : 129 * bytes < 2 * numberBytes * pixels) {
            throw BadSlice("some of its samples are missing");
          }
        }
        return;
      }
      default: return;
    }
  }

  /// Libtiff's LZW decoder stops at the samples that it was asked for and passes over the codes
  /// after them, so a stream that codes more, which is damage, would be read as its start. Each
  /// stream's codes are walked here to its end, counting the bytes that they stand for, which only
  /// needs the length of each entry of the code table; as with Deflate, a stream may hold a whole
  /// strip where the last has fewer rows, but no more. A stream that is damaged otherwise is left
  /// to libtiff to refuse, and so are the old-style codes of the first writers, bits in the other
  /// order.
  void checkLzwStrilesEnd() const {
    if (field(TIFFTAG_COMPRESSION) != COMPRESSION_LZW) return;
    TIFF* tiff = tiff_.get();
    const std::uint64_t most = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    constexpr int clear = 256, end = 257, first = 258, mostCodes = 4096;
    std::vector<std::uint32_t> lengths(mostCodes);
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      const std::string_view data = bytes_.file.substr(TIFFGetStrileOffset(tiff, strile),
                                                       TIFFGetStrileByteCount(tiff, strile));
      const bool oldStyle = data.size() >= 2 && data[0] == 0 && (data[1] & 1);
      if (oldStyle) continue;
      const auto byte = [&](std::uint64_t at) -> std::uint32_t {
        return at < data.size() ? static_cast<unsigned char>(data[at]) : 0;
      };
      std::uint64_t coded = 0, bits = 0;  // bytes coded so far, and bits of the stream read
      int width = 9, next = first, previous = -1;
      while (bits + width <= 8 * data.size()) {
        // Codes of up to 12 bits, from the high bit of each byte: within three bytes.
        const std::uint64_t at = bits / 8;
        const std::uint32_t window = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
        const int code = window >> (24 - width - bits % 8) & ((1 << width) - 1);
        bits += width;
        if (code == end) break;
        if (code == clear) {
          width = 9, next = first, previous = -1;
          continue;
        }
        if (code > next || (code >= first && previous < 0)) break;  // libtiff's to refuse
        if (previous >= 0 && next < mostCodes) {
          lengths[next] = (previous < clear ? 1 : lengths[previous]) + 1;
          // The code after the one that fills a width is one bit wider, one code early.
          if (++next + 1 >= 1 << width && width < 12) ++width;
        }
        coded += code < clear ? 1 : lengths[code];
        if (coded > most) throw BadSlice("it has more samples than its header says");
        previous = code;
      }
    }
  }

  /// Deflate's checksum follows the stream of a strip or tile, and libtiff, which stops inflating
  /// once it has the samples it asked for, does not reach it when it reads a row at a time. So
  /// each stream is inflated here to its end first, into room that is used again and again. A
  /// stream may hold a whole strip where the last has fewer rows, but no more. PixarLog deflates a
  /// 16-bit number for each sample, and its codec takes room for those of a whole strip or tile
  /// before it inflates any, so its streams too must show here that they hold them.
  void checkDeflatedStrilesEnd() const {
    const int compression = field(TIFFTAG_COMPRESSION);
    const bool pixarLog = compression == COMPRESSION_PIXARLOG;
    if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE &&
        !pixarLog) {
      return;
    }
    TIFF* tiff = tiff_.get();
    const std::uint64_t perPixel =
        field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG ? field(TIFFTAG_SAMPLESPERPIXEL) : 1;
    const auto inflatedSize = [&](std::uint32_t strile) {
      return pixarLog ? 2 * perPixel * pixelsOf(strile) : decodedSize(strile);
    };
    const std::uint64_t most = inflatedSize(0);  // the first strip has all the rows of one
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
      if ((result == Z_STREAM_END || cut) && inflated < inflatedSize(strile)) {
        throw BadSlice("some of its samples are missing");
      }
      if (cut) throw BadSlice("its compressed samples are damaged (their stream is cut short)");
      if (result != Z_STREAM_END) {
        throw BadSlice(concat("its compressed samples are damaged (",
                              stream.msg ? stream.msg : "of an unknown kind", ")"));
      }
    }
  }

  /// How the samples give colours, if they are greys, indices of a palette or RGB, which are read
  /// here; nothing for the other kinds of colour, which libtiff converts. Refuses what neither
  /// reads.
  std::optional<Colours> coloursOf(int format, int bits) {
    TIFF* tiff = tiff_.get();
    const int perPixel = field(TIFFTAG_SAMPLESPERPIXEL);
    const bool together = field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
    int photometric = field(TIFFTAG_PHOTOMETRIC);
    // Libtiff takes indices of a palette whose ColorMap it drops for greys, or for RGB.
    const std::optional<Entry> stored = entryOf(TIFFTAG_PHOTOMETRIC);
    if (stored && stored->value == PHOTOMETRIC_PALETTE) photometric = PHOTOMETRIC_PALETTE;
    if (photometric == PHOTOMETRIC_YCBCR && together &&
        field(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG) {
      check(TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB));  // libjpeg converts
      photometric = PHOTOMETRIC_RGB;
    }
    const auto colours = [&](Meaning meaning,
                             const std::array<std::vector<unsigned char>, 3>& palette = {}) {
      return Colours(meaning, format, bits, perPixel, together, palette);
    };
    switch (photometric) {
      case PHOTOMETRIC_MINISBLACK: return colours(Meaning::grey);
      case PHOTOMETRIC_MINISWHITE:
        if (format != SAMPLEFORMAT_UINT) {
          throw unreadableSamples(concat(bits, "-bit ", typeOf(format), " of greys from white"));
        }
        return colours(Meaning::greyFromWhite);
      case PHOTOMETRIC_RGB:
        if (perPixel < 3) {
          throw BadSlice(concat("its RGB pixels have ", perPixel, " samples each, not 3 or more"));
        }
        return colours(Meaning::rgb);
      case PHOTOMETRIC_PALETTE:
        if (format != SAMPLEFORMAT_UINT || bits > 16) {
          throw unreadableSamples(concat(bits, "-bit ", typeOf(format), " indexing a palette"));
        }
        return colours(Meaning::paletteIndex, paletteOf(bits));
      default: return {};
    }
  }

  static const char* typeOf(int format) {
    return format == SAMPLEFORMAT_UINT  ? "unsigned integers"
           : format == SAMPLEFORMAT_INT ? "signed integers"
                                        : "floating-point numbers";
  }

  /// The red, green and blue of each index, as bytes. Libtiff drops a ColorMap of another count
  /// than 3 x 2^bits, with no more than a warning, so its count is read from the directory.
  std::array<std::vector<unsigned char>, 3> paletteOf(int bits) const {
    const std::uint16_t* channels[3] = {};
    if (!TIFFGetField(tiff_.get(), TIFFTAG_COLORMAP, &channels[0], &channels[1], &channels[2])) {
      const std::optional<Entry> entry = entryOf(TIFFTAG_COLORMAP);
      if (!entry) throw BadSlice("its pixels index a palette, but it has no ColorMap");
      const std::uint64_t count = entry->count, needed = std::uint64_t{3} << bits;
      if (count != needed) {
        throw BadSlice(concat("its ColorMap holds ", count, " values, but a palette of ", bits,
                              "-bit indices has ", needed));
      }
      throw BadSlice("its ColorMap is damaged");
    }
    // Old writers wrote entries of 8 bits, which a palette whose entries all lie below 256 has;
    // those of 16 give their high byte, as 256 b and 257 b both mean b.
    const std::size_t size = std::size_t{1} << bits;
    const bool bytes = std::ranges::all_of(channels, [&](const std::uint16_t* channel) {
      return std::all_of(channel, channel + size, [](std::uint16_t entry) { return entry < 256; });
    });
    std::array<std::vector<unsigned char>, 3> palette;
    for (int c = 0; c < 3; ++c) {
      palette[c].resize(size);
      std::transform(channels[c], channels[c] + size, palette[c].begin(), [&](std::uint16_t entry) {
        return static_cast<unsigned char>(bytes ? entry : entry >> 8);
      });
    }
    return palette;
  }

  /// A tag of the current directory as the file gives it, for what libtiff mends or drops with
  /// no more than a warning: its count of values, and its first if it is a SHORT or a LONG.
  struct Entry {
    std::uint64_t count, value;
  };
  std::optional<Entry> entryOf(std::uint16_t tag) const {
    const bool big = TIFFIsBigTIFF(tiff_.get()), little = bytes_.file.starts_with("II");
    const auto number = [&](std::uint64_t at, int size) {
      const unsigned char* bytes = bytesAt(bytes_.file, at, size);
      std::uint64_t n = 0;
      for (int i = 0; i < size; ++i) n |= std::uint64_t{bytes[little ? i : size - 1 - i]} << 8 * i;
      return n;
    };
    const std::uint64_t directory = TIFFCurrentDirOffset(tiff_.get());
    const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
    const std::uint64_t entries = number(directory, countSize);
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t entry = directory + countSize + i * entrySize;
      if (number(entry, 2) != tag) continue;
      const std::uint64_t type = number(entry + 2, 2), values = entry + (big ? 12 : 8);
      const int size = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : 0;
      return Entry{number(entry + 4, big ? 8 : 4), size ? number(values, size) : 0};
    }
    return {};
  }

  /// The rows a band at a time: those of a strip, or of a row of tiles. Each strip or tile of a
  /// band is decoded once, of all samples of a pixel or of each plane that holds a sample of a
  /// colour, then each row is put together from them and handed to the slice.
  void readSamples(Slice& slice, Colours& colours) {
    TIFF* tiff = tiff_.get();
    const bool tiled = TIFFIsTiled(tiff),
               together = field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
    const std::uint32_t width = slice.width(), height = slice.height();
    const std::uint32_t across = tiled ? field<std::uint32_t>(TIFFTAG_TILEWIDTH) : width,
                        down = tiled ? field<std::uint32_t>(TIFFTAG_TILELENGTH)
                                     : std::min(field<std::uint32_t>(TIFFTAG_ROWSPERSTRIP), height);
    if (across == 0 || down == 0) throw BadSlice("its header is damaged");
    const int perPixel = field(TIFFTAG_SAMPLESPERPIXEL), bits = field(TIFFTAG_BITSPERSAMPLE);
    const int compression = field(TIFFTAG_COMPRESSION);
    // Stored as they decode: as they are, in the order of the bits and bytes that libtiff keeps.
    const bool swapped = TIFFIsByteSwapped(tiff) && bits % 8 == 0 && bits > 8;
    storedAsDecoded_ = compression == COMPRESSION_NONE && !swapped &&
                       field(TIFFTAG_FILLORDER) == FILLORDER_MSB2LSB;
    const std::uint64_t rowBytes = tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
    const std::uint64_t pieceBits = std::uint64_t{together ? std::uint32_t(perPixel) : 1} * bits;

    RowSamples samples;
    samples.step = together ? perPixel : 1;
    for (int c = 0; c < 3; ++c) samples.first[c] = together ? colours.sampleOf(c) : 0;
    std::vector<Band> bands(together ? 1 : colours.samples());
    for (std::uint32_t top = 0; top < height; top += down) {
      const std::uint32_t rows = std::min(down, height - top);
      const std::uint64_t whole = tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rows);
      for (std::size_t plane = 0; plane < bands.size(); ++plane) {
        Band& band = bands[plane];
        band.starts.clear(), band.offsets.clear(), band.room.clear();
        for (std::uint32_t left = 0; left < width; left += across) {
          const std::uint32_t strile = tiled ? TIFFComputeTile(tiff, left, top, 0, plane)
                                             : TIFFComputeStrip(tiff, top, plane);
          band.starts.push_back(storedSamples(strile, whole));
          band.offsets.push_back(band.room.size());
          if (!band.starts.back()) {
            const StripStart start{top, static_cast<std::uint16_t>(plane)};
            decodeInto(strile, whole, rowBytes, band.room,
                       tiled ? std::nullopt : std::optional(start));
          }
        }
        for (std::size_t piece = 0; piece < band.starts.size(); ++piece) {
          if (!band.starts[piece]) band.starts[piece] = band.room.data() + band.offsets[piece];
        }
      }
      for (std::uint32_t row = 0; row < rows; ++row) {
        const auto rowOf = [&](Band& band) {
          return band.starts.size() == 1
                     ? band.starts[0] + row * rowBytes
                     : rowOfTiles(band, row * rowBytes, width, across, pieceBits);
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

  /// A row of a band of tiles, `at` bytes into each, whose pixels have `pixelBits` bits.
  static const unsigned char* rowOfTiles(Band& band, std::uint64_t at, std::uint32_t width,
                                         std::uint32_t across, std::uint64_t pixelBits) {
    band.row.resize((width * pixelBits + 7) / 8);
    for (std::size_t piece = 0; piece < band.starts.size(); ++piece) {
      const std::uint64_t left = piece * across,
                          count = std::min<std::uint64_t>(across, width - left);
      const unsigned char* from = band.starts[piece] + at;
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

  /// A strip or tile's samples as the file stores them, if libtiff would decode them to the same
  /// bytes; otherwise null.
  const unsigned char* storedSamples(std::uint32_t strile, std::uint64_t whole) const {
    if (!storedAsDecoded_) return nullptr;
    return bytesAt(bytes_.file, TIFFGetStrileOffset(tiff_.get(), strile), whole);
  }

  /// The first row of a strip, and its plane.
  struct StripStart {
    std::uint32_t row;
    std::uint16_t plane;
  };

  /// Decodes a strip or tile of `whole` bytes, in rows of `row`, after those that `room` holds,
  /// into room that grows as its samples come. Where the file vouches for them all, since it holds
  /// them as they are or its Deflate or PixarLog stream has been inflated to its end, or where they
  /// are few, it is decoded at once. Otherwise a strip that starts at `strip` is decoded a row at a
  /// time, once; another strip or a tile first into 16 MB, then into twice as much, from its start
  /// each time, so that a stream that ends early costs at most twice what it held.
  void decodeInto(std::uint32_t strile, std::uint64_t whole, std::uint64_t row,
                  std::vector<unsigned char>& room,
                  std::optional<StripStart> strip = std::nullopt) const {
    TIFF* tiff = tiff_.get();
    const int compression = field(TIFFTAG_COMPRESSION);
    const bool vouched = compression == COMPRESSION_NONE ||
                         compression == COMPRESSION_ADOBE_DEFLATE ||
                         compression == COMPRESSION_DEFLATE || compression == COMPRESSION_PIXARLOG;
    // Predictors, and most codecs, decode whole rows at a time; these codecs, any bytes.
    const bool predicted = (compression == COMPRESSION_LZW || compression == COMPRESSION_LZMA ||
                            compression == COMPRESSION_ZSTD) &&
                           field(TIFFTAG_PREDICTOR) != PREDICTOR_NONE;
    const bool inBytes = (compression == COMPRESSION_LZW || compression == COMPRESSION_LZMA ||
                          compression == COMPRESSION_ZSTD || compression == COMPRESSION_PACKBITS) &&
                         !predicted;
    std::uint64_t part = whole;
    if (!vouched && whole > much && strip && row <= much) {
      const std::size_t at = room.size();
      for (std::uint64_t first = 0; first < whole; first += row) {
        room.resize(at + first + row);
        check(TIFFReadScanline(tiff, room.data() + at + first,
                               strip->row + static_cast<std::uint32_t>(first / row),
                               strip->plane) == 1);
      }
      return;
    }
    if (!vouched && whole > much) {
      if (inBytes) {
        part = much;
      } else if (row <= much) {
        part = much / row * row;
      } else if (compression == COMPRESSION_JPEG) {
        throw BadSlice("its rows are longer than JPEG can code them");
      } else if (predicted) {
        checkCodecGivesAll(strile, whole);
      } else {
        part = row;
      }
    }
    const std::size_t at = room.size();
    const auto decode = TIFFIsTiled(tiff) ? TIFFReadEncodedTile : TIFFReadEncodedStrip;
    for (;;) {
      room.resize(at + part);
      const tmsize_t size = static_cast<tmsize_t>(part);
      check(decode(tiff, strile, room.data() + at, size) == size);
      if (part == whole) return;
      part = std::min(whole, 2 * part);  // whole rows, if the part was
    }
  }

  /// Whether the codec gives all `whole` bytes of a strip or tile whose rows are too long for
  /// room to grow by one at a time, as its predictor takes them. They are decoded without the
  /// predictor, in parts, by a handle of their own. Throws if not.
  void checkCodecGivesAll(std::uint32_t strile, std::uint64_t whole) const {
    TiffFile probe(bytes_.file);
    TIFF* tiff = probe.tiff_.get();
    probe.check(TIFFSetSubDirectory(tiff, TIFFCurrentDirOffset(tiff_.get())));
    probe.decoding_ = true;
    probe.check(TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_NONE));
    std::vector<unsigned char> room;
    probe.decodeInto(strile, whole, whole, room);
  }

  /// Libtiff's conversion decodes a strip or tile whole, into room for all of it, and fills a
  /// raster of 4 bytes a pixel for each band of rows. Where either is much, each strip or tile is
  /// first decoded here, so that a file that cannot fill them is refused before.
  void checkStrilesDecode(int width) {
    TIFF* tiff = tiff_.get();
    const bool tiled = TIFFIsTiled(tiff);
    std::uint16_t across = 1, down = 1;  // the pixels of a YCbCr sample of each chroma
    if (field(TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_YCBCR) {
      TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    }
    const std::uint64_t whole = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff),
                        row = tiled ? TIFFVTileSize64(tiff, down) : TIFFVStripSize64(tiff, down),
                        raster = std::uint64_t{4} * width * rowsOfABand(width);
    const bool inTheFile = field(TIFFTAG_COMPRESSION) == COMPRESSION_NONE;
    if ((whole <= much && raster <= much) || inTheFile || row == 0) return;
    std::vector<unsigned char> room;
    for (std::uint32_t strile = 0, count = striles(); strile < count; ++strile) {
      room.clear();
      decodeInto(strile, decodedSize(strile), row, room);
    }
  }

  /// Colours of other kinds than grey, palette or RGB, which libtiff brings to 8-bit RGBA, a band
  /// of rows at a time, so that memory grows with what is decoded. It does so as the rows of a
  /// slice are read, from 8-bit samples only, but for its YCbCr subsampled 4 x 4, whose right and
  /// bottom pixels it gets wrong.
  void readConverted(Slice& slice, int format, int bits) {
    const int photometric = field(TIFFTAG_PHOTOMETRIC);
    const auto kind = std::ranges::find(colourKinds, photometric, &ColourKind::photometric);
    const std::string colours = kind == std::end(colourKinds)
                                    ? concat("colours of the photometric kind ", photometric)
                                    : concat(kind->name, " colours");
    const BadSlice unread =
        unreadableSamples(concat(bits, "-bit ", typeOf(format), " of ", colours));
    if (format != SAMPLEFORMAT_UINT) throw unread;
    if (photometric == PHOTOMETRIC_YCBCR) {
      std::uint16_t across = 1, down = 1;
      TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
      if (across == 4 && down == 4) throw unreadableSamples("YCbCr colours subsampled 4 x 4");
    }
    checkStrilesDecode(slice.width());
    TIFFRGBAImage image;
    char refusal[1024] = "";
    if (!TIFFRGBAImageBegin(&image, tiff_.get(), /*stopOnError=*/1, refusal)) {
      check(true);
      throw BadSlice(refusal);
    }
    const ScopeExit end([&] { TIFFRGBAImageEnd(&image); });
    if (image.bitspersample != 8) throw unread;  // which libtiff would round its own way
    image.req_orientation = image.orientation;   // the rows as stored, which placed() turns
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
  /// LZW's complaint names a strip even in a tiled file, and there a strip that is not one. A
  /// fax's codec tells of a row cut short by the code of a row's end, or by the stream's.
  static std::string reasonFor(const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    if (text.starts_with("Not enough data") || text.starts_with("Premature EOL") ||
        text.starts_with("Premature EOF")) {
      return "some of its samples are missing";
    }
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
  bool storedAsDecoded_ = false;  // strips or tiles, which libtiff decodes as the file has them
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff_{nullptr, TIFFClose};
};

}  // namespace

void decodeTIFF(std::string_view file, Slice& slice) { TiffFile(file).read(slice); }

}  // namespace zem
