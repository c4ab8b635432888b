// PNG files, by libpng, a row at a time. VTK's reader crashes on the errors that libpng reports to
// it, and libpng's own expansion of a palette makes an index beyond it black, with a warning only.

#include <array>
#include <csetjmp>
#include <utility>

#include <png.h>

#include "common/runtime/printing.h"
#include "common/runtime/scopeexit.h"
#include "image/slice.h"

namespace zem {
namespace {

/// libpng's first complaint, in the words of the other decoders where they have them.
struct Complaints {
  std::string reason;
  /// Whether the pixels are being read, when a warning about them refuses the file.
  bool aboutPixels = false;
};

void takeBytes(png_structp png, png_bytep bytes, std::size_t count) {
  auto& rest = *static_cast<std::string_view*>(png_get_io_ptr(png));
  if (count > rest.size()) png_error(png, "it ends too soon");
  rest.remove_prefix(rest.copy(reinterpret_cast<char*>(bytes), count));
}

/// libpng's words, and ours where the other decoders have their own.
std::string reasonFor(std::string_view message) {
  // The compressed pixels, or the chunks that hold them, end before the rows; or go on after.
  constexpr std::pair<std::string_view, const char*> ours[] = {
      {"Not enough image data", "some of its samples are missing"},
      {"IDAT: Too much image data", "it has more samples than its header says"},
  };
  for (const auto& [words, reason] : ours) {
    if (message == words) return reason;
  }
  return std::string(message);
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  static_cast<Complaints*>(png_get_error_ptr(png))->reason = reasonFor(message);
  png_longjmp(png, 1);
}

/// While the pixels are read, a warning means that libpng has dropped or made up some of them,
/// unless it is about an ancillary chunk (whose name, which begins the warning as in "tEXt: CRC
/// error", begins in lower case), about bytes after the end of the compressed pixels, or about data
/// in the chunk that ends the file, which has none.
void warn(png_structp png, png_const_charp message) {
  const std::string_view words(message);
  const bool aboutAncillaryChunk =
      words.size() > 5 && words.substr(4, 2) == ": " && 'a' <= words[0] && words[0] <= 'z';
  const bool harmless =
      aboutAncillaryChunk || words == "IDAT: Extra compressed data" || words == "IEND: invalid";
  if (static_cast<Complaints*>(png_get_error_ptr(png))->aboutPixels && !harmless) {
    png_error(png, message);
  }
}

/// Refuses the size that the header gives before libpng asks for memory for a row of it. The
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
/// memory that grows with them, then places their pixels. libpng's own placing would ask for the
/// whole picture first.
template <class Check>
void readPasses(png_structp png, Slice& slice, const Layout& layout, const Check& check) {
  constexpr int passes = 7;
  std::vector<unsigned char> samples;  // the rows of each pass in turn
  std::array<std::size_t, passes> start{}, rowBytes{};
  std::vector<unsigned char> row(layout.rowBytes(slice.width()));
  for (int pass = 0; pass < passes; ++pass) {
    start[pass] = samples.size();
    const std::size_t columns = PNG_PASS_COLS(std::size_t(slice.width()), pass);
    rowBytes[pass] = layout.rowBytes(columns);
    if (columns == 0) continue;  // libpng skips a pass that has no pixels
    for (std::size_t y = 0; y < PNG_PASS_ROWS(std::size_t(slice.height()), pass); ++y) {
      check(survives<png_read_row>(png, row.data(), nullptr));
      samples.insert(samples.end(), row.begin(), row.begin() + rowBytes[pass]);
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

void decodePNG(std::string_view file, Slice& slice) {
  checkSize(file);
  Complaints complaints;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &complaints, fail, warn);
  png_infop info = png_create_info_struct(png);
  const ScopeExit release([&] { png_destroy_read_struct(&png, &info, nullptr); });
  if (!info) throw std::bad_alloc();
  png_set_read_fn(png, &file, takeBytes);
  // The ancillary chunks tell nothing that a slice keeps (text, colour spaces, suggested palettes),
  // and libpng takes room for one as long as its length says, and zeroes it, before it reads a
  // byte of it: over its limit on that room, it only warns. They are skipped unread, but for their
  // checksums. libpng's limit on the width stands, since it takes room for a row before any
  // compressed pixels; the height is bound by the slice's size, since rows come as they decode.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png, png_get_user_width_max(png), PNG_UINT_31_MAX);
  const auto check = [&](bool survived) {
    if (!survived) throw BadSlice(complaints.reason);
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
  complaints.aboutPixels = true;
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    std::vector<unsigned char> row(layout.rowBytes(slice.width()));
    for (int y = 0; y < slice.height(); ++y) {
      check(survives<png_read_row>(png, row.data(), nullptr));
      if (layout.palette.empty() && layout.bits >= 8) {  // the common case, and the quick one
        slice.addRowFromBytes(layout.channels, (1 << layout.bits) - 1, row.data());
      } else {
        addRow(slice, layout, [&](std::size_t x) { return std::pair{row.data(), x}; });
      }
    }
  } else {
    readPasses(png, slice, layout, check);
  }
  // The chunks after the pixels must be sound too, and the compressed pixels must end there.
  check(survives<png_read_end>(png, info));
}

}  // namespace zem
