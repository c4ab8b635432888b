#include "image/tiffcolours.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

#include <tiffio.h>

#include "common/runtime/printing.h"
#include "image/tifffile.h"

namespace zem {
namespace {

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

/// The red, green and blue of each index, as bytes. Libtiff drops a ColorMap of another count
/// than 3 x 2^bits, with no more than a warning, so its count is read from the directory.
std::array<std::vector<unsigned char>, 3> paletteOf(const TiffFile& file, int bits) {
  const std::uint16_t* channels[3] = {};
  if (!TIFFGetField(file.tiff(), TIFFTAG_COLORMAP, &channels[0], &channels[1], &channels[2])) {
    const std::optional<TiffEntry> entry = file.entryOf(TIFFTAG_COLORMAP);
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

}  // namespace

void checkSampleType(int format, int bits) {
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

const char* typeOf(int format) {
  return format == SAMPLEFORMAT_UINT  ? "unsigned integers"
         : format == SAMPLEFORMAT_INT ? "signed integers"
                                      : "floating-point numbers";
}

std::string coloursOfKind(int photometric) {
  const auto kind = std::ranges::find(colourKinds, photometric, &ColourKind::photometric);
  return kind == std::end(colourKinds) ? concat("colours of the photometric kind ", photometric)
                                       : concat(kind->name, " colours");
}

int chooseDecodedColours(TiffFile& file) {
  const int photometric = file.field(TIFFTAG_PHOTOMETRIC);
  if (photometric == PHOTOMETRIC_YCBCR && file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG &&
      file.field(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG) {
    file.check(TIFFSetField(file.tiff(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB));
    return PHOTOMETRIC_RGB;  // libjpeg converts
  }
  return photometric;
}

Colours::Colours(Meaning meaning, int format, int bits, int perPixel, bool together,
                 const std::array<std::vector<unsigned char>, 3>& palette)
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

/// Calls `use` with the reading of a sample and the byte of its value in a channel.
template <class Use>
void Colours::withIntegers(const Use& use) const {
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
    // Counted down from white by flipping the bits, which keeps the loop free of branches.
    const auto scaled = [flip = inverted_ ? 0xffffu : 0u](int, std::uint32_t value) {
      return static_cast<unsigned char>((value ^ flip) / 257);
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
  const auto scaled = [white, flip = inverted_ ? white : 0](int, std::uint32_t value) {
    return static_cast<unsigned char>((value ^ flip) * 255 / white);
  };
  if (bits_ == 32) return use(WholeBytes<std::uint32_t>(), scaled);
  if (bits_ == 24) return use(ThreeBytes(), scaled);
  use(PackedBits{bits_}, scaled);
}

template <int channels, class Read, class Colour>
void Colours::fillBytes(const RowSamples& row, std::size_t width, const Read& read,
                        const Colour& colour) {
  // The row's places, and the reading and colouring, in locals of their own: a byte written may
  // be any other, so the loops would load those again for each sample, and not be vectorized.
  const RowSamples at = row;
  const Read reader = read;
  const Colour colourer = colour;
  unsigned char* out = bytes_.data();
  // Samples of a grey, or of red, green and blue, and no others, one after the other.
  const bool inTurn = at.step == channels && at.first[0] == 0 &&
                      (channels == 1 || (at.first[1] == 1 && at.first[2] == 2 &&
                                         at.rows[1] == at.rows[0] && at.rows[2] == at.rows[0]));
  if (inTurn) {
    const unsigned char* from = at.rows[0];
    const std::size_t count = channels * width;
    for (std::size_t i = 0; i < count; ++i) out[i] = colourer(0, reader(from, i));
    return;
  }
  for (std::size_t x = 0; x < width; ++x) {
    for (int c = 0; c < channels; ++c) {
      *out++ = colourer(c, reader(at.rows[c], at.first[c] + x * at.step));
    }
  }
}

template <class Read>
void Colours::addFractions(Slice& slice, const RowSamples& row, const Read& read) const {
  const auto sample = [&](std::size_t i) -> double {
    const std::size_t c = i % channels_, x = i / channels_;
    return read(row.rows[c], row.first[c] + x * row.step);
  };
  slice.addRowFromFractions(channels_, sample);
}

void Colours::addRow(Slice& slice, const RowSamples& row, std::size_t width) {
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

std::optional<Colours> coloursOf(const TiffFile& file, int photometric, int format, int bits) {
  const int perPixel = file.field(TIFFTAG_SAMPLESPERPIXEL);
  const bool together = file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG;
  // Libtiff takes indices of a palette whose ColorMap it drops for greys, or for RGB.
  const std::optional<TiffEntry> stored = file.entryOf(TIFFTAG_PHOTOMETRIC);
  if (stored && stored->value == PHOTOMETRIC_PALETTE) photometric = PHOTOMETRIC_PALETTE;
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
      return colours(Meaning::paletteIndex, paletteOf(file, bits));
    default: return {};
  }
}

}  // namespace zem
