// PNG files, by libpng. VTK's reader crashes on the errors that libpng reports to it.

#include <csetjmp>

#include <png.h>

#include "common/runtime/scopeexit.h"
#include "image/slice.h"

namespace zem {
namespace {

void takeBytes(png_structp png, png_bytep bytes, std::size_t count) {
  auto& rest = *static_cast<std::string_view*>(png_get_io_ptr(png));
  if (count > rest.size()) png_error(png, "it ends too soon");
  rest.remove_prefix(rest.copy(reinterpret_cast<char*>(bytes), count));
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

/// Refuses the size that the header gives before libpng asks for memory for every row of it. The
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

/// False after an error. The jump back to here must not pass any object with a destructor.
bool decode(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
  return true;
}

}  // namespace

Slice decodePNG(std::string_view file) {
  checkSize(file);
  std::string complaint;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &complaint, fail,
                                           [](png_structp, png_const_charp /*warning*/) {});
  png_infop info = png_create_info_struct(png);
  const ScopeExit release([&] { png_destroy_read_struct(&png, &info, nullptr); });
  if (!info) throw std::bad_alloc();
  png_set_read_fn(png, &file, takeBytes);
  if (!decode(png, info)) throw BadSlice(complaint);

  Slice slice(png_get_image_width(png, info), png_get_image_height(png, info),
              Slice::Rows::fromTop);
  const int white = (1 << png_get_bit_depth(png, info)) - 1;
  for (int row = 0; row < slice.height(); ++row) {
    slice.addRowFromBytes(png_get_channels(png, info), white, png_get_rows(png, info)[row]);
  }
  return slice;
}

}  // namespace zem
