// PNM and BMP files, which are a header and then the pixels as they are. VTK's readers trust the
// header: they hang on some, and take compressed or 16-bit pixels for plain bytes.

#include <charconv>
#include <cstdlib>

#include "image/slice.h"

namespace zem {
namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

/// Takes the next number of a PNM header, with the blanks and comments before it and the one blank
/// after it. A comment runs from "#" to the end of its line, and may follow a number at once: the
/// line's end is then the blank.
int takeNumber(std::string_view& text) {
  const auto skipTo = [&](std::size_t at) { text.remove_prefix(std::min(at, text.size())); };
  const auto skipComment = [&] {
    if (text.starts_with('#')) skipTo(text.find_first_of("\r\n"));
  };
  while (skipTo(text.find_first_not_of(blanks)), text.starts_with('#')) skipComment();
  int number = 0;
  skipTo(std::from_chars(text.begin(), text.end(), number).ptr - text.begin());
  skipComment();
  if (number <= 0 || text.find_first_of(blanks) != 0) throw BadSlice("its header is damaged");
  skipTo(1);
  return number;
}

/// The header of a binary PGM or PPM picture.
struct PnmPicture {
  int width, height, white, components;
  std::size_t rowBytes;
};

/// Takes the header of the picture that `file` begins with.
PnmPicture takeHeader(std::string_view& file) {
  const bool grey = file.starts_with("P5");
  if (!grey && !file.starts_with("P6")) throw BadSlice("it is not a binary PGM or PPM file");
  file.remove_prefix(2);
  PnmPicture picture{};
  picture.width = takeNumber(file), picture.height = takeNumber(file);
  picture.white = takeNumber(file);
  if (picture.white > 65535) throw BadSlice("its header is damaged");
  Slice::checkSize(picture.width, picture.height);
  picture.components = grey ? 1 : 3;
  picture.rowBytes =
      std::size_t{picture.white > 255 ? 2U : 1U} * picture.components * picture.width;
  return picture;
}

/// Takes the rows of the picture whose header `file` began with.
const unsigned char* takeRows(std::string_view& file, const PnmPicture& picture) {
  const std::size_t bytes = picture.height * picture.rowBytes;
  const unsigned char* rows = bytesAt(file, 0, bytes);
  file.remove_prefix(bytes);
  return rows;
}

std::int32_t littleEndian(std::string_view file, std::size_t offset, int count) {
  const unsigned char* bytes = bytesAt(file, offset, count);
  std::uint32_t number = 0;
  for (int i = count - 1; i >= 0; --i) number = number << 8 | bytes[i];
  return static_cast<std::int32_t>(number);
}

}  // namespace

void decodePNM(std::string_view file, Slice& slice) {
  const PnmPicture picture = takeHeader(file);
  slice.begin(picture.width, picture.height, Slice::Rows::fromTop);
  const unsigned char* rows = takeRows(file, picture);
  // Netpbm puts the pictures of one file one after another, but a file of a stack holds one z
  // slice. Bytes of another kind after the pixels mean a header that says too few of them. A blank
  // at the end, which some writers leave, is harmless.
  std::int64_t pictures = 1;
  while (!(file = file.substr(std::min(file.find_first_not_of(blanks), file.size()))).empty()) {
    if (!file.starts_with("P5") && !file.starts_with("P6")) {
      throw BadSlice("it has more samples than its header says");
    }
    takeRows(file, takeHeader(file));
    ++pictures;
  }
  if (pictures > 1) throw severalPictures(pictures, "pictures");

  for (int row = 0; row < picture.height; ++row) {
    slice.addRowFromBytes(picture.components, picture.white, rows + row * picture.rowBytes);
  }
}

void decodeBMP(std::string_view file, Slice& slice) {
  const std::uint32_t start = littleEndian(file, 10, 4), headerBytes = littleEndian(file, 14, 4);
  const bool oldHeader = headerBytes == 12;
  if (start < 14 + std::size_t{headerBytes} || (!oldHeader && headerBytes < 40)) {
    throw BadSlice("its header is damaged");
  }
  const int sideBytes = oldHeader ? 2 : 4;
  const std::int64_t width = littleEndian(file, 18, sideBytes);
  const std::int64_t height = littleEndian(file, 18 + sideBytes, sideBytes);  // < 0: top row first
  const int bits = littleEndian(file, 20 + 2 * sideBytes, 2);
  const bool compressed = !oldHeader && littleEndian(file, 30, 4) != 0;
  if (compressed || (bits != 8 && bits != 24)) {
    throw BadSlice("it is not an uncompressed BMP file of 8 or 24 bits");
  }

  slice.begin(width, std::abs(height), height > 0 ? Slice::Rows::fromBottom : Slice::Rows::fromTop);
  const std::size_t rowBytes = (width * bits + 31) / 32 * 4;
  const unsigned char* rows = bytesAt(file, start, std::abs(height) * rowBytes);
  std::vector<unsigned char> rgb(3 * width);
  for (int row = 0; row < slice.height(); ++row) {
    const unsigned char* bytes = rows + row * rowBytes;
    if (bits == 24) {  // the file has blue first
      for (std::int64_t x = 0; x < width; ++x) {
        rgb[3 * x] = bytes[3 * x + 2], rgb[3 * x + 1] = bytes[3 * x + 1],
                rgb[3 * x + 2] = bytes[3 * x];
      }
      bytes = rgb.data();
    }
    slice.addRowFromBytes(bits / 8, 255, bytes);
  }
}

}  // namespace zem
