// PNG files: the header and the chunks before the pixels by libpng, the pixels by zlib, a few
// hundred kilobytes at a time, and unfiltered here. VTK's reader crashes on the errors that libpng
// reports to it, and libpng's own expansion of a palette makes an index beyond it black, with a
// warning only. libpng's unfiltering carries each byte to the next through memory, which made it a
// quarter of the time of a grey picture; and it inflates a row at a time, whose last few hundred
// bytes zlib decodes on its slow path.

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>

#include <png.h>
#include <zlib.h>

#include "common/runtime/printing.h"
#include "common/runtime/scopeexit.h"
#include "image/slice.h"

namespace zem {
namespace {

/// libpng's first complaint.
struct Complaints {
  std::string reason;
  /// It was of memory that could not be had, which says nothing of the file.
  bool shortOfMemory = false;
};

void takeBytes(png_structp png, png_bytep bytes, std::size_t count) {
  auto& rest = *static_cast<std::string_view*>(png_get_io_ptr(png));
  if (count > rest.size()) png_error(png, "it ends too soon");
  rest.remove_prefix(rest.copy(reinterpret_cast<char*>(bytes), count));
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  auto& complaints = *static_cast<Complaints*>(png_get_error_ptr(png));
  // libpng's words for an allocation that failed. Nothing may unwind through libpng.
  const std::string_view words = message;
  complaints.shortOfMemory = std::ranges::any_of(
      std::initializer_list<std::string_view>{"Out of memory", "Out of Memory",
                                              "Insufficient memory", "insufficient memory"},
      [&](std::string_view start) { return words.starts_with(start); });
  try {
    complaints.reason = words;
  } catch (const std::bad_alloc&) {
    complaints.shortOfMemory = true;
  }
  png_longjmp(png, 1);
}

/// Before the pixels, libpng warns only of the ancillary chunks, which the slice does not keep.
void warn(png_structp, png_const_charp) {}

const BadSlice missing("some of its samples are missing");

std::uint32_t bigEndian(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

/// A chunk of the file: its name and its data.
struct Chunk {
  std::string_view name;
  const unsigned char* data;
  std::uint32_t length;

  bool critical() const { return 'A' <= name[0] && name[0] <= 'Z'; }
};

/// Takes the chunk at `at`, whose CRC must be right if it is critical. A damaged ancillary chunk
/// is passed over, as libpng and the file's other readers pass it.
Chunk takeChunk(std::string_view file, std::size_t& at) {
  const unsigned char* header = bytesAt(file, at, 8);
  const Chunk chunk{file.substr(at + 4, 4), header + 8, bigEndian(header)};
  if (chunk.length > PNG_UINT_31_MAX) throw BadSlice("PNG unsigned integer out of range");
  for (const char c : chunk.name) {
    if (!std::isalpha(static_cast<unsigned char>(c))) throw BadSlice("invalid chunk type");
  }
  bytesAt(file, at + 8, std::size_t{chunk.length} + 4);
  const uLong crc = crc32(crc32(0, header + 4, 4), chunk.data, chunk.length);
  if (chunk.critical() && crc != bigEndian(chunk.data + chunk.length)) {
    throw BadSlice(concat(chunk.name, ": CRC error"));
  }
  at += std::size_t{12} + chunk.length;
  return chunk;
}

/// The compressed pixels: one zlib stream in the data of the IDAT chunks that follow one another.
class CompressedPixels {
public:
  /// From the first IDAT chunk, at `at`.
  CompressedPixels(std::string_view file, std::size_t at) : file_(file), at_(at) {
    if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
  }
  CompressedPixels(const CompressedPixels&) = delete;
  CompressedPixels& operator=(const CompressedPixels&) = delete;
  ~CompressedPixels() { inflateEnd(&stream_); }

  /// The next `count` bytes of the stream.
  void inflateInto(unsigned char* out, std::size_t count) {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(count);
    while (stream_.avail_out > 0) {
      if (ended_ || !inflateSome()) throw missing;
    }
  }

  /// After the last row: the stream must end there, and the chunks after it must be sound, up to
  /// the one that ends the file. Compressed bytes after the end of the stream are ignored, as
  /// libpng ignores them.
  void finish() {
    unsigned char extra = 0;
    while (!ended_) {
      stream_.next_out = &extra;
      stream_.avail_out = 1;
      if (!inflateSome()) throw missing;
      if (stream_.avail_out == 0) throw BadSlice("it has more samples than its header says");
    }
    for (bool pixels = true;;) {
      const Chunk chunk = takeChunk(file_, at_);
      if (chunk.name == "IEND") return;
      if (chunk.name == "IDAT" && !pixels) throw BadSlice("Too many IDATs found");
      pixels = chunk.name == "IDAT";
      if (chunk.critical() && !pixels) {
        const bool known = chunk.name == "IHDR" || chunk.name == "PLTE";
        throw BadSlice(concat(chunk.name, known ? ": out of place" : ": unknown critical chunk"));
      }
    }
  }

private:
  /// Inflates from the bytes at hand, or from the next IDAT chunk's; false if there are none.
  bool inflateSome() {
    while (stream_.avail_in == 0) {
      std::size_t at = at_;
      const Chunk chunk = takeChunk(file_, at);
      if (chunk.name != "IDAT") return false;
      at_ = at;
      stream_.next_in = const_cast<Bytef*>(chunk.data);
      stream_.avail_in = chunk.length;
    }
    switch (inflate(&stream_, Z_NO_FLUSH)) {
      case Z_OK: return true;
      case Z_STREAM_END: ended_ = true; return true;
      case Z_MEM_ERROR: throw std::bad_alloc();
      default:
        throw BadSlice(concat("its compressed samples are damaged (",
                              stream_.msg ? stream_.msg : "of an unknown kind", ")"));
    }
  }

  std::string_view file_;
  std::size_t at_;  // the next chunk
  z_stream stream_{};
  bool ended_ = false;
};

/// Undoes the filter of a row, whose first byte names it, from the row above, of zeros for the
/// first; `step` is the bytes of a pixel, or 1 if it has fewer. Each byte depends on the one a
/// pixel to its left, which the compiler keeps in a register when it knows the step.
template <std::size_t step>
void unfilter(unsigned char* __restrict row, const unsigned char* __restrict above,
              std::size_t bytes, int filter) {
  const auto each = [&](std::size_t first, const auto& predictor) {
    for (std::size_t i = first; i < bytes; ++i)
      row[i] = static_cast<unsigned char>(row[i] + predictor(i));
  };
  switch (filter) {
    case 0: return;
    case 1: return each(step, [&](std::size_t i) { return row[i - step]; });
    case 2: return each(0, [&](std::size_t i) { return above[i]; });
    case 3:
      for (std::size_t i = 0; i < std::min(step, bytes); ++i) row[i] += above[i] >> 1;
      return each(step, [&](std::size_t i) { return (row[i - step] + above[i]) >> 1; });
    case 4:
      for (std::size_t i = 0; i < std::min(step, bytes); ++i) row[i] += above[i];
      return each(step, [&](std::size_t i) {
        const int left = row[i - step], up = above[i], corner = above[i - step];
        const int toLeft = std::abs(up - corner), toUp = std::abs(left - corner),
                  toCorner = std::abs(left + up - 2 * corner);
        return toLeft <= toUp && toLeft <= toCorner ? left : toUp <= toCorner ? up : corner;
      });
    default: throw BadSlice("bad adaptive filter value");
  }
}

/// The rows of the picture, or of one pass of an interlaced one, unfiltered.
class Rows {
public:
  Rows(CompressedPixels& pixels, std::size_t rowBytes, std::size_t step, std::size_t count)
      : pixels_(pixels),
        stride_(rowBytes + 1),
        step_(step),
        left_(count),
        perFill_(std::max<std::size_t>(1, std::min(count, (256 << 10) / stride_))),
        filled_(perFill_ * stride_),
        above_(rowBytes) {}

  const unsigned char* next() {
    if (row_ == filledRows_) {
      if (filledRows_ > 0) {
        std::memcpy(above_.data(), filled_.data() + (filledRows_ - 1) * stride_ + 1, stride_ - 1);
      }
      filledRows_ = std::min(perFill_, left_);
      pixels_.inflateInto(filled_.data(), filledRows_ * stride_);
      row_ = 0;
    }
    unsigned char* row = filled_.data() + row_ * stride_;
    const unsigned char* above = row_ == 0 ? above_.data() : row - stride_ + 1;
    const std::size_t bytes = stride_ - 1;
    switch (step_) {
      case 1: unfilter<1>(row + 1, above, bytes, row[0]); break;
      case 2: unfilter<2>(row + 1, above, bytes, row[0]); break;
      case 3: unfilter<3>(row + 1, above, bytes, row[0]); break;
      case 4: unfilter<4>(row + 1, above, bytes, row[0]); break;
      case 6: unfilter<6>(row + 1, above, bytes, row[0]); break;
      default: unfilter<8>(row + 1, above, bytes, row[0]); break;
    }
    ++row_, --left_;
    return row + 1;
  }

private:
  CompressedPixels& pixels_;
  std::size_t stride_, step_, left_, perFill_;
  std::vector<unsigned char> filled_, above_;
  std::size_t filledRows_ = 0, row_ = 0;
};

/// Refuses the size that the header gives before libpng reads the rest of the header. The
/// header is the first chunk, after the eight bytes of the signature: its length, "IHDR", then the
/// width and the height, big-endian. Any other damage is libpng's to tell.
void checkSize(std::string_view file) {
  if (file.size() < 24 || file.substr(12, 4) != "IHDR") return;
  const auto number = [&](std::size_t at) {
    std::int64_t value = 0;
    for (const char byte : file.substr(at, 4))
      value = value << 8 | static_cast<unsigned char>(byte);
    return value;
  };
  Slice::checkSize(number(16), number(20));
}

/// Runs a step of libpng's, and tells whether it ended without an error. The jump back to here
/// must not pass any object with a destructor.
template <auto step, class... Arguments>
bool survives(png_structp png, Arguments... arguments) {
  if (setjmp(png_jmpbuf(png))) return false;
  step(png, arguments...);
  return true;
}

/// How a row of the file holds its pixels, as libpng gives it untransformed.
struct Layout {
  int bits;                            // of a sample: 1, 2, 4, 8 or 16
  int channels;                        // samples of a pixel: 1 for an index into the palette
  std::span<const png_color> palette;  // empty unless the samples are its indices

  std::size_t rowBytes(std::size_t width) const { return (width * channels * bits + 7) / 8; }
  /// Samples of fewer than 8 bits are packed from the high bit of each byte, those of 16 are
  /// big-endian.
  unsigned sample(const unsigned char* row, std::size_t k) const {
    if (bits == 16) return row[2 * k] << 8 | row[2 * k + 1];
    const std::size_t bit = k * bits;
    return row[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
  }
};

/// Adds the next row to the slice, whose pixel x is pixel `at(x).second` of the file's row
/// `at(x).first`. Palette indices become their colours. Alpha is dropped.
template <class Locate>
void addRow(Slice& slice, const Layout& layout, const Locate& at) {
  if (layout.palette.empty()) {
    slice.addRow(layout.channels, (1 << layout.bits) - 1, [&](std::size_t i) {
      const auto [row, x] = at(i / layout.channels);
      return layout.sample(row, x * layout.channels + i % layout.channels);
    });
    return;
  }
  slice.addRow(3, 255, [&](std::size_t i) {
    const auto [row, x] = at(i / 3);
    const unsigned index = layout.sample(row, x);
    if (index >= layout.palette.size()) {
      throw BadSlice(concat("a pixel's palette index is ", index, ", but its palette has ",
                            layout.palette.size(), " colours"));
    }
    const png_color& color = layout.palette[index];
    return std::array{color.red, color.green, color.blue}[i % 3];
  });
}

/// Reads an interlaced file's seven sub-images (passes), each of every few rows and columns, into
/// memory that grows with them, then places their pixels.
void readPasses(CompressedPixels& pixels, Slice& slice, const Layout& layout, std::size_t step) {
  constexpr int passes = 7;
  std::vector<unsigned char> samples;  // the rows of each pass in turn
  std::array<std::size_t, passes> start{}, rowBytes{};
  for (int pass = 0; pass < passes; ++pass) {
    start[pass] = samples.size();
    const std::size_t columns = PNG_PASS_COLS(std::size_t(slice.width()), pass),
                      rows = PNG_PASS_ROWS(std::size_t(slice.height()), pass);
    rowBytes[pass] = layout.rowBytes(columns);
    if (columns == 0 || rows == 0) continue;  // a pass without pixels has no rows in the file
    Rows file(pixels, rowBytes[pass], step, rows);
    for (std::size_t y = 0; y < rows; ++y) {
      const unsigned char* row = file.next();
      samples.insert(samples.end(), row, row + rowBytes[pass]);
    }
  }
  for (std::size_t y = 0; y < std::size_t(slice.height()); ++y) {
    addRow(slice, layout, [&](std::size_t x) {
      int pass = 0;
      while (!PNG_ROW_IN_INTERLACE_PASS(y, pass) || !PNG_COL_IN_INTERLACE_PASS(x, pass)) ++pass;
      const std::size_t rowOfPass = y >> PNG_PASS_ROW_SHIFT(pass);
      return std::pair{samples.data() + start[pass] + rowOfPass * rowBytes[pass],
                       x >> PNG_PASS_COL_SHIFT(pass)};
    });
  }
}

}  // namespace

void decodePNG(const std::string_view whole, Slice& slice) {
  checkSize(whole);
  std::string_view file = whole;  // what libpng has yet to read
  Complaints complaints;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &complaints, fail, warn);
  png_infop info = png_create_info_struct(png);
  const ScopeExit release([&] { png_destroy_read_struct(&png, &info, nullptr); });
  if (!info) throw std::bad_alloc();
  png_set_read_fn(png, &file, takeBytes);
  // The ancillary chunks tell nothing that a slice keeps (text, colour spaces, suggested palettes),
  // and libpng takes room for one as long as its length says, and zeroes it, before it reads a
  // byte of it: over its limit on that room, it only warns. They are skipped unread. libpng's limit
  // on the width stands, since room for a row is taken before its compressed pixels; the height
  // is bound by the slice's size, since rows come as they decode.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png, png_get_user_width_max(png), PNG_UINT_31_MAX);
  const auto check = [&](bool survived) {
    if (survived) return;
    if (complaints.shortOfMemory) throw std::bad_alloc();
    throw BadSlice(complaints.reason);
  };

  check(survives<png_read_info>(png, info));
  slice.begin(png_get_image_width(png, info), png_get_image_height(png, info),
              Slice::Rows::fromTop);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    png_get_PLTE(png, info, &colors, &count);
  }
  const Layout layout{png_get_bit_depth(png, info),
                      png_get_channels(png, info),
                      {colors, static_cast<std::size_t>(count)}};
  // libpng has read the first IDAT chunk's length and name, and no further.
  CompressedPixels pixels(whole, whole.size() - file.size() - 8);
  const std::size_t step = std::max(1, layout.channels * layout.bits / 8);
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    Rows rows(pixels, layout.rowBytes(slice.width()), step, slice.height());
    for (int y = 0; y < slice.height(); ++y) {
      const unsigned char* row = rows.next();
      if (layout.palette.empty() && layout.bits >= 8) {  // the common case, and the quick one
        slice.addRowFromBytes(layout.channels, (1 << layout.bits) - 1, row);
      } else {
        addRow(slice, layout, [&](std::size_t x) { return std::pair{row, x}; });
      }
    }
  } else {
    readPasses(pixels, slice, layout, step);
  }
  pixels.finish();
}

}  // namespace zem
