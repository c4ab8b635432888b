// Stacks of large slices, as a scanner or a microscope writes them, read as a user waits for them:
// each read is a fresh process, which reads the whole folder once. The readers, in turn:
//
//   project1  the project's reader on one thread
//   project8  the same on --threads threads (8)
//   vtk       VTK's reader of the format alone, given all the files, on one thread
//   vtkrgb    the same as the project once read a stack: VTK's reader, its deeper samples scaled to
//             bytes and its greys mapped to RGB, on one thread
//   floor     what any reader must pay: each file's bytes decoded once, by the plain library, and
//             written once into the volume, on one thread
//
// Each stack is written once into a folder of the system's temporary folder, named after its
// format and size, and kept for later runs. The table gives, for each reader, the best and the
// median of --runs reads and the most memory that one held, and whether the project's voxels are
// VTK's.
//
//   bench_stacks [--formats NAME,...] [--readers NAME,...] [--size WIDTHxHEIGHTxSLICES | --quick]
//                [--runs N] [--threads N] [--one-core CPU] [--cores CPUS] [--write-only]
//   bench_stacks --read READER FORMAT [--size ...]   one read in this process, for a profiler
//   bench_stacks --compare FORMAT [--size ...]       the project's voxels against VTK's, in detail
//   bench_stacks --list                              the formats and the readers, one a line
//
// A name of --formats may be the start of several (tiff, png). --one-core pins the one-thread
// readers to that CPU and --cores the others to those (as 0-7), as taskset would.

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <oneapi/tbb/global_control.h>
#include <png.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vtkBMPReader.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImageReader2Factory.h>
#include <vtkImageShiftScale.h>
#include <vtkJPEGReader.h>
#include <vtkMetaImageReader.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPNMReader.h>
#include <vtkScalarsToColors.h>
#include <vtkStringArray.h>
#include <vtkTIFFReader.h>
#include <vtkTrivialProducer.h>

#include "common/runtime/printing.h"
#include "image/stackfiles.h"
#include "image/zemimage3d.h"
#include "jpegfiles.h"

extern char** environ;

namespace zem {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// Changes whenever the pictures or the way they are written change, so that no older stack in the
/// cache is taken for a new one.
constexpr int picturesVersion = 1;

struct Shape {
  int width = 2000, height = 2000, slices = 100;
};

// ---- The pictures: a disc that moves and grows with z, over a background, with noise.

/// One slice, rows from the top, `components` samples a pixel of 16 bits; the 8-bit formats keep
/// the high byte.
struct Picture {
  int width, height, components;
  std::vector<std::uint16_t> samples;

  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> high(samples.size());
    std::ranges::transform(samples, high.begin(), [](std::uint16_t s) { return s >> 8; });
    return high;
  }
  std::size_t rowSamples() const { return std::size_t(width) * components; }
};

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = state += 0x9e3779b97f4a7c15;
  z = (z ^ z >> 30) * 0xbf58476d1ce4e5b9;
  z = (z ^ z >> 27) * 0x94d049bb133111eb;
  return z ^ z >> 31;
}

/// Each sample has noise of a standard deviation of some 2,400 in 65,535 (9 in 255), a sum of four
/// uniform numbers, which is near enough to a normal one: a detector's noise, which compression
/// cannot squeeze away.
Picture pictureOf(const Shape& shape, int z, int components) {
  Picture picture{shape.width, shape.height, components, {}};
  picture.samples.resize(picture.rowSamples() * shape.height);
  const double phase = 2 * std::numbers::pi * z / shape.slices;
  const double cx = shape.width * (0.5 + 0.1 * std::sin(phase));
  const double cy = shape.height * (0.5 + 0.1 * std::cos(phase));
  const double radius = std::min(shape.width, shape.height) * (0.25 + 0.1 * std::sin(phase / 2));
  constexpr std::array disc{46000, 30000, 12000}, background{14000, 20000, 34000};
  std::uint64_t state = 1000003 * std::uint64_t(z + 1) + components;
  std::size_t i = 0;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const bool inside = std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius;
      for (int c = 0; c < components; ++c) {
        const std::uint64_t r = splitmix(state);
        const int sum =
            int(r & 0xffff) + int(r >> 16 & 0xffff) + int(r >> 32 & 0xffff) + int(r >> 48);
        const int level = (inside ? disc : background)[c];
        picture.samples[i++] = std::clamp(level + (sum - 2 * 65535) / 16, 0, 65535);
      }
    }
  }
  return picture;
}

// ---- Writing the files, with the plain libraries, or by hand where the format is that simple.

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), std::ssize(bytes));
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

/// Uncompressed, in strips of libtiff's default size (8 KB), with no orientation tag, as most
/// writers do.
void writeTIFF(const std::string& path, const Picture& picture, int bits,
               int compression = COMPRESSION_NONE, int predictor = PREDICTOR_NONE) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, picture.components);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               picture.components == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  if (predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  const std::vector<unsigned char> high =
      bits == 8 ? picture.bytes() : std::vector<unsigned char>();
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t at = y * picture.rowSamples();
    const void* row = bits == 8 ? static_cast<const void*>(high.data() + at)
                                : static_cast<const void*>(picture.samples.data() + at);
    if (TIFFWriteScanline(tiff, const_cast<void*>(row), y, 0) < 0) {
      TIFFClose(tiff);
      throw std::runtime_error("cannot write " + path);
    }
  }
  TIFFClose(tiff);
}

/// Of libpng's default compression and filters; 16-bit samples big-endian, as the format has them.
void writePNG(const std::string& path, const Picture& picture, int bits) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row(picture.rowSamples() * bits / 8);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, bits,
               picture.components == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint16_t* samples = picture.samples.data() + y * picture.rowSamples();
    for (std::size_t i = 0; i < picture.rowSamples(); ++i) {
      if (bits == 8) {
        row[i] = samples[i] >> 8;
      } else {
        row[2 * i] = samples[i] >> 8, row[2 * i + 1] = samples[i] & 0xff;
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

/// Baseline, with libjpeg's default subsampling of the hues, at quality 90.
void writeJPEG(const std::string& path, const Picture& picture) {
  writeBytes(path,
             jpegOf(picture.width, picture.components, picture.bytes(), JpegCoding::baseline, 90));
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> 8 * i & 0xff);
}

/// 8 bits a pixel through a grey palette, rows from the bottom, as the format stores them.
void writeBMP(const std::string& path, const Picture& picture) {
  const std::uint32_t stride = (picture.width + 3) / 4 * 4, pixelsAt = 14 + 40 + 4 * 256;
  std::string file = "BM";
  for (const auto& [value, count] : {std::pair{pixelsAt + stride * picture.height, 4},
                                     {0, 4},
                                     {pixelsAt, 4},
                                     {40, 4},
                                     {picture.width, 4},
                                     {picture.height, 4},
                                     {1, 2},
                                     {8, 2},
                                     {0, 4},
                                     {stride * picture.height, 4},
                                     {2835, 4},
                                     {2835, 4},
                                     {256, 4},
                                     {0, 4}}) {
    appendLittleEndian(file, value, count);
  }
  for (std::uint32_t grey = 0; grey < 256; ++grey) appendLittleEndian(file, grey * 0x010101, 4);
  const std::vector<unsigned char> high = picture.bytes();
  for (int y = picture.height - 1; y >= 0; --y) {
    file.append(reinterpret_cast<const char*>(high.data()) + std::size_t(y) * picture.width,
                picture.width);
    file.append(stride - picture.width, '\0');
  }
  writeBytes(path, file);
}

void writePGM(const std::string& path, const Picture& picture) {
  const std::vector<unsigned char> high = picture.bytes();
  writeBytes(path,
             concat("P5\n", picture.width, " ", picture.height, "\n255\n",
                    std::string_view(reinterpret_cast<const char*>(high.data()), high.size())));
}

/// One plane of bytes after its header, in the order of the rows given.
void writeMetaImage(const std::string& path, const Picture& picture) {
  const std::vector<unsigned char> high = picture.bytes();
  writeBytes(path,
             concat("ObjectType = Image\nNDims = 2\nBinaryData = True\n"
                    "BinaryDataByteOrderMSB = False\nCompressedData = False\nDimSize = ",
                    picture.width, " ", picture.height,
                    "\nElementSpacing = 1 1\nElementType = MET_UCHAR\n"
                    "ElementDataFile = LOCAL\n",
                    std::string_view(reinterpret_cast<const char*>(high.data()), high.size())));
}

// ---- The floor: each file's bytes decoded once by the plain library and written once into its
// plane of the volume, x fastest, from the bottom row, as the project stores it. Sound files only:
// it checks nothing that the library does not.

std::string bytesOfFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path);
  std::string bytes(static_cast<std::size_t>(lseek(descriptor, 0, SEEK_END)), '\0');
  const bool whole = pread(descriptor, bytes.data(), bytes.size(), 0) == std::ssize(bytes);
  close(descriptor);
  if (!whole) throw std::runtime_error("cannot read " + path);
  return bytes;
}

/// Writes a row of the picture, given by sample(i), to row `y` of the plane, from the bottom.
template <class Sample>
void putRow(std::span<Pixel> plane, int width, int y, int components, int white,
            const Sample& sample) {
  Pixel* out = plane.data() + std::size_t(y) * width;
  const auto scaled = [&](std::size_t i) -> unsigned char {
    return white == 255 ? sample(i) : sample(i) * 255 / white;
  };
  if (components == 1) {
    for (int x = 0; x < width; ++x) {
      const unsigned char grey = scaled(x);
      out[x] = {grey, grey, grey};
    }
  } else {
    for (int x = 0; x < width; ++x) out[x] = {scaled(3 * x), scaled(3 * x + 1), scaled(3 * x + 2)};
  }
}

void floorTIFF(const std::string& path, std::span<Pixel> plane) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) throw std::runtime_error("cannot read " + path);
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  std::uint16_t bits = 0, components = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &components);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  std::vector<unsigned char> strip(TIFFStripSize(tiff));
  const std::size_t rowBytes = std::size_t(width) * components * bits / 8;
  for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
    if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), strip.data(), -1) < 0) {
      TIFFClose(tiff);
      throw std::runtime_error("cannot read " + path);
    }
    for (std::uint32_t r = 0; r < rowsPerStrip && top + r < height; ++r) {
      const unsigned char* row = strip.data() + r * rowBytes;
      const int y = static_cast<int>(height - 1 - top - r);
      if (bits == 8) {
        putRow(plane, width, y, components, 255, [&](std::size_t i) { return row[i]; });
      } else {
        const auto* samples = reinterpret_cast<const std::uint16_t*>(row);
        putRow(plane, width, y, components, 65535, [&](std::size_t i) { return samples[i]; });
      }
    }
  }
  TIFFClose(tiff);
}

void floorPNG(const std::string& path, std::span<Pixel> plane) {
  const std::string file = bytesOfFile(path);
  std::string_view rest = file;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("cannot read " + path);
  }
  png_set_read_fn(png, &rest, [](png_structp png, png_bytep bytes, std::size_t count) {
    auto& rest = *static_cast<std::string_view*>(png_get_io_ptr(png));
    if (count > rest.size()) png_error(png, "it ends too soon");
    rest.remove_prefix(rest.copy(reinterpret_cast<char*>(bytes), count));
  });
  png_read_info(png, info);
  const int width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int components = png_get_channels(png, info), bits = png_get_bit_depth(png, info);
  row.resize(png_get_rowbytes(png, info));
  for (int r = 0; r < height; ++r) {
    png_read_row(png, row.data(), nullptr);
    if (bits == 8) {
      putRow(plane, width, height - 1 - r, components, 255, [&](std::size_t i) { return row[i]; });
    } else {
      putRow(plane, width, height - 1 - r, components, 65535,
             [&](std::size_t i) { return row[2 * i] << 8 | row[2 * i + 1]; });
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void floorJPEG(const std::string& path, std::span<Pixel> plane) {
  const std::string file = bytesOfFile(path);
  jpeg_decompress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);  // which ends the process on an error
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg_start_decompress(&jpeg);
  const int width = jpeg.output_width, height = jpeg.output_height;
  const int components = jpeg.output_components;
  std::vector<unsigned char> row(std::size_t(width) * components);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW rows[] = {row.data()};
    const int r = jpeg.output_scanline;
    jpeg_read_scanlines(&jpeg, rows, 1);
    putRow(plane, width, height - 1 - r, components, 255, [&](std::size_t i) { return row[i]; });
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
}

std::uint32_t littleEndianAt(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// The palette is grey, so its indices are the greys.
void floorBMP(const std::string& path, std::span<Pixel> plane) {
  const std::string file = bytesOfFile(path);
  const int width = static_cast<int>(littleEndianAt(file, 18));
  const int height = static_cast<int>(littleEndianAt(file, 22));
  const auto* pixels =
      reinterpret_cast<const unsigned char*>(file.data()) + littleEndianAt(file, 10);
  const std::size_t stride = (width + 3) / 4 * 4;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pixels + y * stride;
    putRow(plane, width, y, 1, 255, [&](std::size_t i) { return row[i]; });
  }
}

/// Samples of bytes that follow a header of text, from the top row (PGM) or the bottom one
/// (MetaImage, whose first row has the least y).
void floorRawBytes(std::string_view file, std::size_t pixelsAt, int width, int height, bool fromTop,
                   std::span<Pixel> plane) {
  const auto* pixels = reinterpret_cast<const unsigned char*>(file.data()) + pixelsAt;
  for (int r = 0; r < height; ++r) {
    const unsigned char* row = pixels + std::size_t(r) * width;
    putRow(plane, width, fromTop ? height - 1 - r : r, 1, 255,
           [&](std::size_t i) { return row[i]; });
  }
}

void floorPGM(const std::string& path, std::span<Pixel> plane) {
  const std::string file = bytesOfFile(path);
  int width = 0, height = 0, white = 0, consumed = 0;
  if (std::sscanf(file.c_str(), "P5 %d %d %d%n", &width, &height, &white, &consumed) != 3) {
    throw std::runtime_error("cannot read " + path);
  }
  floorRawBytes(file, consumed + 1, width, height, true, plane);
}

void floorMetaImage(const std::string& path, std::span<Pixel> plane) {
  const std::string file = bytesOfFile(path);
  constexpr std::string_view last = "ElementDataFile = LOCAL\n";
  const std::size_t dims = file.find("DimSize = "), end = file.find(last);
  int width = 0, height = 0;
  if (dims == std::string::npos || end == std::string::npos ||
      std::sscanf(file.c_str() + dims, "DimSize = %d %d", &width, &height) != 2) {
    throw std::runtime_error("cannot read " + path);
  }
  floorRawBytes(file, end + last.size(), width, height, false, plane);
}

// ---- The formats.

enum class Family { tiff, png, jpeg, bmp, pnm, metaImage };

struct Format {
  std::string_view name, title, suffix;
  Family family;
  int components;
  void (*write)(const std::string& path, const Picture& picture);
  void (*floor)(const std::string& path, std::span<Pixel> plane);
};

constexpr Format formats[] = {
    {"tiff8", "8-bit grey TIFF", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8); }, floorTIFF},
    {"tiff16", "16-bit grey TIFF", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 16); }, floorTIFF},
    {"tiffrgb", "RGB TIFF", ".tif", Family::tiff, 3,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8); }, floorTIFF},
    {"tiffdeflate8", "8-bit grey TIFF, Deflate", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8, COMPRESSION_ADOBE_DEFLATE); },
     floorTIFF},
    {"tifflzw8", "8-bit grey TIFF, LZW", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8, COMPRESSION_LZW); },
     floorTIFF},
    {"tifflzwpredicted8", "8-bit grey TIFF, LZW of differences", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) {
       writeTIFF(p, s, 8, COMPRESSION_LZW, PREDICTOR_HORIZONTAL);
     },
     floorTIFF},
    {"tifflzma8", "8-bit grey TIFF, LZMA", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8, COMPRESSION_LZMA); },
     floorTIFF},
    {"tifflzmargb", "RGB TIFF, LZMA", ".tif", Family::tiff, 3,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8, COMPRESSION_LZMA); },
     floorTIFF},
    {"tiffzstd8", "8-bit grey TIFF, ZSTD", ".tif", Family::tiff, 1,
     [](const std::string& p, const Picture& s) { writeTIFF(p, s, 8, COMPRESSION_ZSTD); },
     floorTIFF},
    {"bmp8", "8-bit grey BMP", ".bmp", Family::bmp, 1, writeBMP, floorBMP},
    {"png8", "8-bit grey PNG", ".png", Family::png, 1,
     [](const std::string& p, const Picture& s) { writePNG(p, s, 8); }, floorPNG},
    {"png16", "16-bit grey PNG", ".png", Family::png, 1,
     [](const std::string& p, const Picture& s) { writePNG(p, s, 16); }, floorPNG},
    {"pngrgb", "RGB PNG", ".png", Family::png, 3,
     [](const std::string& p, const Picture& s) { writePNG(p, s, 8); }, floorPNG},
    {"jpeg8", "8-bit grey JPEG, quality 90", ".jpg", Family::jpeg, 1, writeJPEG, floorJPEG},
    {"jpegrgb", "RGB JPEG, quality 90", ".jpg", Family::jpeg, 3, writeJPEG, floorJPEG},
    {"pgm8", "8-bit binary PGM", ".pgm", Family::pnm, 1, writePGM, floorPGM},
    {"mha8", "8-bit MetaImage (.mha)", ".mha", Family::metaImage, 1, writeMetaImage,
     floorMetaImage},
};

const Format& formatNamed(std::string_view name) {
  for (const Format& format : formats) {
    if (format.name == name) return format;
  }
  throw std::runtime_error(concat("no format ", name));
}

fs::path folderOf(const Format& format, const Shape& shape) {
  return fs::temp_directory_path() / "zem-stacks" /
         concat(format.name, "-", shape.width, "x", shape.height, "x", shape.slices, "-v",
                picturesVersion);
}

std::vector<std::string> filesOf(const Format& format, const Shape& shape) {
  std::vector<std::string> files;
  for (int z = 0; z < shape.slices; ++z) {
    char name[32];
    std::snprintf(name, sizeof name, "slice%04d", z);
    files.push_back(folderOf(format, shape) / concat(name, format.suffix));
  }
  return files;
}

/// Writes the stack unless a whole one is there, on up to three threads.
void ensureStack(const Format& format, const Shape& shape) {
  const fs::path folder = folderOf(format, shape), complete = folder / "complete";
  if (fs::exists(complete)) return;
  std::cerr << "writing " << folder.string() << "\n";
  const auto start = Clock::now();
  fs::create_directories(folder);
  const std::vector<std::string> files = filesOf(format, shape);
  std::atomic<int> next = 0;
  std::string failure;
  std::mutex failureLock;
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < 3; ++w) {
      writers.emplace_back([&] {
        for (int z; (z = next++) < shape.slices;) {
          try {
            format.write(files[z], pictureOf(shape, z, format.components));
          } catch (const std::exception& error) {
            const std::scoped_lock lock(failureLock);
            failure = error.what();
          }
        }
      });
    }
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  writeBytes(complete, "");
  std::uintmax_t bytes = 0;
  for (const std::string& file : files) bytes += fs::file_size(file);
  std::cerr << "  " << bytes / 1000000 << " MB in "
            << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
}

// ---- The readers, each in a process of its own.

constexpr std::string_view readerNames[] = {"project1", "project8", "vtk", "vtkrgb", "floor"};

/// FNV-1a over 8 bytes at a time. Not inlined, so that a profile of a read names it apart.
[[gnu::noinline]] std::uint64_t checksumOf(std::span<const unsigned char> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 0x100000001b3;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3;
  return hash;
}

/// The first error that VTK reports on an algorithm, which would otherwise go to its output window.
class VTKComplaints : public vtkCommand {
public:
  static VTKComplaints* New() { return new VTKComplaints; }
  void Execute(vtkObject*, unsigned long, void* message) override {
    if (first.empty()) first = static_cast<const char*>(message);
  }
  void watch(vtkObject& object) { object.AddObserver(vtkCommand::ErrorEvent, this); }
  /// VTK's message, without the source file and the object's address that begin it.
  void check() const {
    if (first.empty()) return;
    std::string words = first;
    if (const std::size_t at = words.find("): "); at != std::string::npos) words.erase(0, at + 3);
    std::ranges::replace(words, '\n', ' ');
    while (!words.empty() && words.back() == ' ') words.pop_back();
    throw std::runtime_error("VTK: " + words);
  }
  std::string first;
};

vtkSmartPointer<vtkStringArray> namesOf(std::span<const std::string> files) {
  auto names = vtkSmartPointer<vtkStringArray>::New();
  for (const std::string& file : files) names->InsertNextValue(file);
  return names;
}

/// The settings that the project gave VTK's readers: the TIFF reader places the file's first row
/// at the bottom, whatever the file says, and the BMP reader gives an 8-bit file's palette indices.
void configure(vtkImageReader2& reader) {
  if (auto* tiff = vtkTIFFReader::SafeDownCast(&reader)) tiff->SetOrientationType(4);
  if (auto* bmp = vtkBMPReader::SafeDownCast(&reader)) bmp->Allow8BitBMPOn();
}

/// VTK's MetaImage reader reads one file, which may hold a volume, and refuses a list of them: it
/// reads each file here in turn, into its plane of one volume.
vtkSmartPointer<vtkImageData> readEachByVTK(vtkImageReader2& reader,
                                            std::span<const std::string> files) {
  vtkNew<VTKComplaints> complaints;
  complaints->watch(reader);
  vtkSmartPointer<vtkImageData> volume;
  std::size_t planeBytes = 0;
  for (std::size_t z = 0; z < files.size(); ++z) {
    reader.SetFileName(files[z].c_str());
    reader.Update();
    complaints->check();
    vtkImageData& plane = *reader.GetOutput();
    if (volume == nullptr) {
      volume = vtkSmartPointer<vtkImageData>::New();
      const int* counts = plane.GetDimensions();
      volume->SetDimensions(counts[0], counts[1], static_cast<int>(files.size()));
      volume->AllocateScalars(plane.GetScalarType(), plane.GetNumberOfScalarComponents());
      planeBytes = static_cast<std::size_t>(plane.GetNumberOfPoints()) *
                   plane.GetNumberOfScalarComponents() * plane.GetScalarSize();
    }
    if (static_cast<std::size_t>(plane.GetNumberOfPoints()) * plane.GetNumberOfScalarComponents() *
            plane.GetScalarSize() !=
        planeBytes) {
      throw std::runtime_error("VTK: " + files[z] + " differs in size from the first");
    }
    std::memcpy(static_cast<unsigned char*>(volume->GetScalarPointer()) + z * planeBytes,
                plane.GetScalarPointer(), planeBytes);
  }
  return volume;
}

/// VTK's reader of the format alone, set as the project set it, given all the files.
vtkSmartPointer<vtkImageData> readByVTK(const Format& format, std::span<const std::string> files) {
  vtkSmartPointer<vtkImageReader2> reader;
  switch (format.family) {
    case Family::tiff: reader = vtkSmartPointer<vtkTIFFReader>::New(); break;
    case Family::png: reader = vtkSmartPointer<vtkPNGReader>::New(); break;
    case Family::jpeg: reader = vtkSmartPointer<vtkJPEGReader>::New(); break;
    case Family::bmp: reader = vtkSmartPointer<vtkBMPReader>::New(); break;
    case Family::pnm: reader = vtkSmartPointer<vtkPNMReader>::New(); break;
    case Family::metaImage:
      return readEachByVTK(*vtkSmartPointer<vtkMetaImageReader>::New(), files);
  }
  vtkNew<VTKComplaints> complaints;
  complaints->watch(*reader);
  configure(*reader);
  reader->SetFileNames(namesOf(files));
  reader->Update();
  complaints->check();
  return reader->GetOutput();
}

/// The conversion that followed VTK's reader: samples deeper than bytes scaled by 255 over their
/// type's largest, then greys mapped to RGB through a plain lookup table, on the algorithm's first
/// output, of this type and these components.
vtkSmartPointer<vtkImageData> convertAsBefore(vtkAlgorithm& source, int type, int components,
                                              VTKComplaints& complaints) {
  vtkSmartPointer<vtkAlgorithm> last = &source;
  if (type != VTK_UNSIGNED_CHAR) {
    auto scale = vtkSmartPointer<vtkImageShiftScale>::New();
    scale->SetShift(0);
    vtkNew<vtkImageData> ofType;
    ofType->AllocateScalars(type, 1);
    scale->SetScale(255 / ofType->GetScalarTypeMax());
    scale->SetOutputScalarTypeToUnsignedChar();
    scale->SetInputConnection(last->GetOutputPort());
    complaints.watch(*scale);
    last = scale;
  }
  if (components == 1) {
    auto toRGB = vtkSmartPointer<vtkImageMapToColors>::New();
    toRGB->SetOutputFormatToRGB();
    toRGB->SetLookupTable(vtkNew<vtkScalarsToColors>());
    toRGB->SetInputConnection(last->GetOutputPort());
    complaints.watch(*toRGB);
    last = toRGB;
  }
  last->Update();
  complaints.check();
  return vtkImageData::SafeDownCast(last->GetOutputDataObject(0));
}

/// What the project did before its decoders were its own: the reader that VTK's factory chooses by
/// the first file, which it reads alone for its extent, then all of them, followed by the
/// conversion. Which conversion is decided from what the reader says of the whole stack: the BMP
/// reader reads the first file alone as RGB, before it is told to give palette indices.
vtkSmartPointer<vtkImageData> readByVTKAsBefore(std::span<const std::string> files) {
  vtkNew<vtkImageReader2Factory> factory;
  vtkSmartPointer<vtkImageReader2> reader;
  reader.TakeReference(factory->CreateImageReader2(files[0].c_str()));
  if (reader == nullptr) throw std::runtime_error("VTK has no reader for " + files[0]);
  vtkNew<VTKComplaints> complaints;
  complaints->watch(*reader);
  reader->SetFileName(files[0].c_str());
  reader->ReleaseDataFlagOn();
  reader->Update();
  complaints->check();
  int extent[6];
  reader->GetDataExtent(extent);
  extent[4] = 0, extent[5] = static_cast<int>(files.size()) - 1;
  reader->SetDataExtent(extent);
  reader->SetDataSpacing(1, 1, 1);
  configure(*reader);
  reader->SetFileNames(namesOf(files));
  reader->SetDataScalarTypeToUnsignedChar();
  reader->UpdateInformation();
  complaints->check();
  vtkInformation* stack = reader->GetOutputInformation(0);
  return convertAsBefore(*reader, vtkImageData::GetScalarType(stack),
                         vtkImageData::GetNumberOfScalarComponents(stack), *complaints);
}

/// The same, but VTK's MetaImage reader refuses a list of files, as the project's reading did
/// before: there its reader reads them one at a time, and the same conversion follows.
vtkSmartPointer<vtkImageData> readByVTKAndConvert(const Format& format,
                                                  std::span<const std::string> files) {
  if (format.family != Family::metaImage) return readByVTKAsBefore(files);
  const vtkSmartPointer<vtkImageData> data = readByVTK(format, files);
  vtkNew<vtkTrivialProducer> source;
  source->SetOutput(data);
  vtkNew<VTKComplaints> complaints;
  return convertAsBefore(*source, data->GetScalarType(), data->GetNumberOfScalarComponents(),
                         *complaints);
}

/// The bytes of VTK's data, and its counts.
struct Volume {
  std::span<const unsigned char> bytes;
  std::array<int, 3> counts;
  int components, scalarType;
};

Volume volumeOf(vtkImageData& data) {
  Volume volume{};
  const int* dimensions = data.GetDimensions();
  volume.counts = {dimensions[0], dimensions[1], dimensions[2]};
  volume.components = data.GetNumberOfScalarComponents();
  volume.scalarType = data.GetScalarType();
  volume.bytes = {static_cast<const unsigned char*>(data.GetScalarPointer()),
                  static_cast<std::size_t>(data.GetNumberOfPoints()) * volume.components *
                      data.GetScalarSize()};
  return volume;
}

/// The CPUs of a list such as 3 or 0-7 or 0,2,4.
cpu_set_t cpusOf(std::string_view cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t at = 0; at < cpus.size();) {
    const std::size_t end = std::min(cpus.find(',', at), cpus.size());
    const std::string_view range = cpus.substr(at, end - at);
    const std::size_t dash = std::min(range.find('-'), range.size());
    int first = -1, last = -1;
    std::from_chars(range.data(), range.data() + dash, first);
    last = first;
    if (dash < range.size()) {
      std::from_chars(range.data() + dash + 1, range.data() + range.size(), last);
    }
    if (first < 0 || last < first || last >= CPU_SETSIZE) {
      throw std::runtime_error(concat("no CPUs ", cpus));
    }
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    at = end + 1;
  }
  return set;
}

/// One read of the whole stack; prints its seconds and a checksum of the volume that it made, or
/// why it was refused.
int readOnce(std::string_view readerName, const Format& format, const Shape& shape, int threads) {
  const bool many = readerName == "project8";
  tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, many ? threads : 1);
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  ensureStack(format, shape);
  const std::vector<std::string> files = filesOf(format, shape);
  try {
    const auto start = Clock::now();
    std::optional<ZEMImage3D> image;
    vtkSmartPointer<vtkImageData> data;
    if (readerName.starts_with("project")) {
      image.emplace("stack", files, Coord3D(-1, -1, -1));
    } else if (readerName == "vtk") {
      data = readByVTK(format, files);
    } else if (readerName == "vtkrgb") {
      data = readByVTKAndConvert(format, files);
    } else if (readerName == "floor") {
      data = newRGBData({shape.width, shape.height, shape.slices});
      const std::span<Pixel> pixels = pixelsOf(*data);
      const std::size_t plane = std::size_t(shape.width) * shape.height;
      for (int z = 0; z < shape.slices; ++z) {
        format.floor(files[z], pixels.subspan(z * plane, plane));
      }
    } else {
      throw std::runtime_error(concat("no reader ", readerName));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Volume volume =
        image
            ? Volume{image->getPixels(),
                     {image->sizeInPixels()[0], image->sizeInPixels()[1], image->sizeInPixels()[2]},
                     3,
                     VTK_UNSIGNED_CHAR}
            : volumeOf(*data);
    std::printf("seconds=%.4f checksum=%016llx counts=%dx%dx%d components=%d type=%d\n", seconds,
                static_cast<unsigned long long>(checksumOf(volume.bytes)), volume.counts[0],
                volume.counts[1], volume.counts[2], volume.components, volume.scalarType);
  } catch (const std::exception& error) {
    std::string reason = error.what();
    std::ranges::replace(reason, '\n', ' ');
    std::printf("refused=%s\n", reason.c_str());
  }
  return 0;
}

/// Compares the project's voxels with those of VTK as the project read before, voxel by voxel;
/// prints "equal", or how they differ.
int compareOnce(const Format& format, const Shape& shape) {
  ensureStack(format, shape);
  const std::vector<std::string> files = filesOf(format, shape);
  const auto describe = [&]() -> std::string {
    vtkSmartPointer<vtkImageData> ours, theirs;
    try {
      ours = readStack(files);
    } catch (const std::exception& error) {
      return concat("the project refuses the stack: ", error.what());
    }
    try {
      theirs = readByVTKAndConvert(format, files);
    } catch (const std::exception& error) {
      return concat("VTK refuses the stack: ", error.what());
    }
    const Volume a = volumeOf(*ours), b = volumeOf(*theirs);
    if (b.counts != a.counts || b.components != 3 || b.scalarType != VTK_UNSIGNED_CHAR) {
      return concat("VTK gives ", b.counts[0], " x ", b.counts[1], " x ", b.counts[2], " of ",
                    b.components, " components of VTK type ", b.scalarType, ", the project ",
                    a.counts[0], " x ", a.counts[1], " x ", a.counts[2], " RGB");
    }
    const auto pixel = [](const Volume& v, std::size_t i) {
      return concat("(", int(v.bytes[3 * i]), ", ", int(v.bytes[3 * i + 1]), ", ",
                    int(v.bytes[3 * i + 2]), ")");
    };
    const std::size_t width = a.counts[0], height = a.counts[1], voxels = a.bytes.size() / 3;
    std::size_t differing = 0, flippedDiffering = 0, firstDiffering = voxels;
    int most = 0;
    for (std::size_t i = 0; i < voxels; ++i) {
      const std::size_t x = i % width, y = i / width % height, z = i / width / height;
      const std::size_t flipped = (z * height + height - 1 - y) * width + x;
      bool same = true, sameFlipped = true;
      for (int c = 0; c < 3; ++c) {
        const int difference = std::abs(a.bytes[3 * i + c] - b.bytes[3 * i + c]);
        most = std::max(most, difference);
        same = same && difference == 0;
        sameFlipped = sameFlipped && a.bytes[3 * i + c] == b.bytes[3 * flipped + c];
      }
      if (!same && differing++ == 0) firstDiffering = i;
      flippedDiffering += !sameFlipped;
    }
    if (differing == 0) return "equal";
    if (flippedDiffering == 0) {
      return "equal but upside down: VTK's first row is the project's last";
    }
    const std::size_t x = firstDiffering % width, y = firstDiffering / width % height,
                      z = firstDiffering / width / height;
    return concat(differing, " of ", voxels, " voxels differ, by at most ", most,
                  "; the first at (", x, ", ", y, ", ", z, "): the project ",
                  pixel(a, firstDiffering), ", VTK ", pixel(b, firstDiffering));
  };
  std::printf("%s\n", describe().c_str());
  return 0;
}

// ---- The harness.

struct Options {
  Shape shape;
  std::vector<const Format*> formats;
  std::vector<std::string> readers{std::begin(readerNames), std::end(readerNames)};
  int runs = 3, threads = 8;
  std::string oneCore, cores;
  bool writeOnly = false;
};

/// How one read ended.
struct Outcome {
  double seconds = 0, peakMB = 0;
  std::string checksum, refusal;
};

std::string selfPath() { return fs::read_symlink("/proc/self/exe"); }

/// Runs this program with these arguments, on those CPUs if any are named, and gives what it
/// printed, its status and its peak memory. posix_spawn starts it without copying this process's
/// pages, which would count in its peak; it takes this process's CPUs, to which every thread that
/// it starts is held.
std::pair<std::string, double> runChild(const std::vector<std::string>& arguments, int& status,
                                        std::string_view cpus = {}) {
  const std::string program = selfPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  cpu_set_t own;
  sched_getaffinity(0, sizeof own, &own);
  if (!cpus.empty()) {
    const cpu_set_t set = cpusOf(cpus);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
      throw std::runtime_error(concat("cannot run on CPUs ", cpus));
    }
  }
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  pid_t child = 0;
  const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  sched_setaffinity(0, sizeof own, &own);
  close(pipe[1]);
  if (failed != 0) {
    close(pipe[0]);
    throw std::runtime_error("cannot start " + program);
  }
  std::string output;
  char buffer[4096];
  for (ssize_t count; (count = read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (count > 0) output.append(buffer, count);
    if (count < 0 && errno != EINTR) break;
  }
  close(pipe[0]);
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return {output, static_cast<double>(usage.ru_maxrss) / 1024};  // ru_maxrss is in KiB
}

std::string fieldOf(const std::string& line, std::string_view key) {
  const std::size_t at = line.find(concat(key, "="));
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 1;
  if (key == "refused") return line.substr(start, line.find('\n', start) - start);
  return line.substr(start, line.find_first_of(" \n", start) - start);
}

std::vector<std::string> shapeArguments(const Shape& shape) {
  return {"--size", concat(shape.width, "x", shape.height, "x", shape.slices)};
}

Outcome measure(const Options& options, const std::string& reader, const Format& format) {
  std::vector<std::string> arguments{"--read", reader, std::string(format.name), "--threads",
                                     std::to_string(options.threads)};
  for (std::string& argument : shapeArguments(options.shape)) arguments.push_back(argument);
  const std::string& cpus = reader == "project8" ? options.cores : options.oneCore;
  int status = 0;
  const auto [output, peakMB] = runChild(arguments, status, cpus);
  Outcome outcome;
  outcome.peakMB = peakMB;
  outcome.refusal = fieldOf(output, "refused");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.refusal = WIFSIGNALED(status) ? concat("killed by signal ", WTERMSIG(status))
                                          : concat("ended with status ", WEXITSTATUS(status));
  } else if (outcome.refusal.empty()) {
    outcome.seconds = std::stod(fieldOf(output, "seconds"));
    outcome.checksum = concat(fieldOf(output, "checksum"), " ", fieldOf(output, "counts"), " ",
                              fieldOf(output, "components"), " ", fieldOf(output, "type"));
  }
  return outcome;
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return concat(one, " ", five, " ", fifteen);
}

std::string fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

/// The best and the median of the reads, and the most memory that one took; or why they failed.
struct Summary {
  double best = 0, median = 0, peakMB = 0;
  std::string refusal, checksum;
  bool steady = true;  // whether every read made the same voxels

  std::string cell() const {
    if (!refusal.empty()) return "refused: " + refusal;
    return concat(fixed(best, 2), " / ", fixed(median, 2), " s, ", fixed(peakMB, 0), " MB");
  }
};

Summary summarize(const std::vector<Outcome>& outcomes) {
  Summary summary;
  std::vector<double> seconds;
  for (const Outcome& outcome : outcomes) {
    summary.peakMB = std::max(summary.peakMB, outcome.peakMB);
    if (!outcome.refusal.empty()) {
      summary.refusal = outcome.refusal;
      continue;
    }
    if (!summary.checksum.empty() && summary.checksum != outcome.checksum) summary.steady = false;
    summary.checksum = outcome.checksum;
    seconds.push_back(outcome.seconds);
  }
  if (!summary.refusal.empty() || seconds.empty()) return summary;
  std::ranges::sort(seconds);
  summary.best = seconds.front();
  summary.median = seconds.size() % 2 == 1
                       ? seconds[seconds.size() / 2]
                       : (seconds[seconds.size() / 2 - 1] + seconds[seconds.size() / 2]) / 2;
  return summary;
}

/// Whether the project's voxels are VTK's, and the others the project's on one thread.
std::string voxelsCell(const Options& options, const Format& format,
                       const std::vector<std::string>& readers,
                       const std::vector<Summary>& summaries) {
  const auto of = [&](std::string_view name) -> const Summary* {
    const auto at = std::ranges::find(readers, name);
    return at == readers.end() ? nullptr : &summaries[at - readers.begin()];
  };
  const Summary *one = of("project1"), *many = of("project8"), *before = of("vtkrgb"),
                *floor = of("floor");
  std::vector<std::string> notes;
  for (const Summary* summary : {one, many, before, floor}) {
    if (summary != nullptr && !summary->steady) notes.push_back("reads of one reader differ");
  }
  const Summary* ours = one != nullptr ? one : many;
  const auto same = [&](const Summary* a, const Summary* b) {
    return a->refusal.empty() && b->refusal.empty() && !a->checksum.empty() &&
           a->checksum == b->checksum;
  };
  if (ours != nullptr && before != nullptr) {
    if (!ours->refusal.empty() || !before->refusal.empty()) {
      notes.push_back(!before->refusal.empty() ? "VTK refuses the stack" : "not compared");
    } else if (same(ours, before)) {
      notes.push_back("equal");
    } else {
      std::vector<std::string> arguments{"--compare", std::string(format.name)};
      for (std::string& argument : shapeArguments(options.shape)) arguments.push_back(argument);
      int status = 0;
      std::string output = runChild(arguments, status).first;
      if (!output.empty() && output.back() == '\n') output.pop_back();
      notes.push_back(output.empty() ? "differ (the comparison failed)" : output);
    }
  }
  if (one != nullptr && many != nullptr && one->refusal.empty() && !same(one, many)) {
    notes.push_back(concat(options.threads, " threads differ from 1"));
  }
  if (ours != nullptr && floor != nullptr && ours->refusal.empty() && !same(ours, floor)) {
    notes.push_back("the floor's differ");
  }
  if (before == nullptr) notes.insert(notes.begin(), "not compared with VTK's");
  std::string cell;
  for (const std::string& note : notes) cell += (cell.empty() ? "" : "; ") + note;
  return cell;
}

std::string ratio(const Summary* a, const Summary* b) {
  if (a == nullptr || b == nullptr || !a->refusal.empty() || !b->refusal.empty() || b->best == 0) {
    return "";
  }
  return fixed(a->best / b->best, 2);
}

std::string readerTitle(const std::string& name, int threads) {
  if (name == "project1") return "project, 1 thread";
  if (name == "project8") return concat("project, ", threads, " threads");
  if (name == "vtk") return "VTK's reader";
  if (name == "vtkrgb") return "VTK's reader and conversion";
  if (name == "floor") return "floor";
  return name;
}

int harness(const Options& options) {
  const std::vector<std::string>& readers = options.readers;
  std::cout << "Stacks of " << options.shape.slices << " slices of " << options.shape.width << " x "
            << options.shape.height << ", in "
            << (fs::temp_directory_path() / "zem-stacks").string()
            << "; the best and the median of " << options.runs
            << " reads, each in a fresh process, and its peak memory\n";
  for (const Format* format : options.formats) ensureStack(*format, options.shape);
  if (options.writeOnly) return 0;
  const std::string loadBefore = loadAverage();
  std::vector<std::string> rows;
  for (const Format* format : options.formats) {
    std::vector<std::vector<Outcome>> outcomes(readers.size());
    for (int run = 1; run <= options.runs; ++run) {
      for (std::size_t r = 0; r < readers.size(); ++r) {
        outcomes[r].push_back(measure(options, readers[r], *format));
        const Outcome& outcome = outcomes[r].back();
        std::cerr << format->name << " " << readers[r] << " run " << run << ": "
                  << (outcome.refusal.empty() ? concat(fixed(outcome.seconds, 3), " s")
                                              : "refused: " + outcome.refusal)
                  << ", " << fixed(outcome.peakMB, 0) << " MB (load "
                  << loadAverage().substr(0, loadAverage().find(' ')) << ")\n";
      }
    }
    std::vector<Summary> summaries;
    for (const auto& of : outcomes) summaries.push_back(summarize(of));
    const auto of = [&](std::string_view name) -> const Summary* {
      const auto at = std::ranges::find(readers, name);
      return at == readers.end() ? nullptr : &summaries[at - readers.begin()];
    };
    std::string row = concat("| ", format->title, " |");
    for (const Summary& summary : summaries) row += concat(" ", summary.cell(), " |");
    row += concat(" ", ratio(of("project1"), of("vtk")), " | ", ratio(of("project8"), of("vtk")),
                  " | ", voxelsCell(options, *format, readers, summaries), " |");
    rows.push_back(row);
  }
  std::cout << "\nLoad average (1, 5, 15 minutes) before: " << loadBefore
            << "; after: " << loadAverage() << "\n\n| slices |";
  for (const std::string& reader : readers) {
    std::cout << " " << readerTitle(reader, options.threads) << " |";
  }
  std::cout << " 1 thread over VTK's | " << options.threads
            << " threads over VTK's | voxels |\n|---|";
  for (std::size_t r = 0; r < readers.size() + 3; ++r) std::cout << "---|";
  std::cout << "\n";
  for (const std::string& row : rows) std::cout << row << "\n";
  return 0;
}

Shape shapeOf(std::string_view text) {
  Shape shape;
  if (std::sscanf(std::string(text).c_str(), "%dx%dx%d", &shape.width, &shape.height,
                  &shape.slices) != 3 ||
      shape.width < 1 || shape.height < 1 || shape.slices < 1) {
    throw std::runtime_error(concat("a size is WIDTHxHEIGHTxSLICES, not ", text));
  }
  return shape;
}

std::vector<std::string> wordsOf(std::string_view list) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    if (end > at) words.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

int run(int argc, char** argv) {
  Options options;
  std::string read, readFormat, compare;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 == argc) throw std::runtime_error(concat(option, " needs a value"));
      return argv[++i];
    };
    if (option == "--size") {
      options.shape = shapeOf(value());
    } else if (option == "--quick") {
      options.shape = {500, 500, 20};
    } else if (option == "--formats") {
      for (const std::string& word : wordsOf(value())) {
        const auto before = options.formats.size();
        for (const Format& format : formats) {
          if (format.name.starts_with(word) &&
              std::ranges::find(options.formats, &format) == options.formats.end()) {
            options.formats.push_back(&format);
          }
        }
        if (options.formats.size() == before) throw std::runtime_error("no format " + word);
      }
    } else if (option == "--readers") {
      options.readers = wordsOf(value());
      for (const std::string& reader : options.readers) {
        if (std::ranges::find(readerNames, reader) == std::end(readerNames)) {
          throw std::runtime_error("no reader " + reader);
        }
      }
    } else if (option == "--runs") {
      options.runs = std::stoi(value());
      if (options.runs < 1) throw std::runtime_error("--runs must be at least 1");
    } else if (option == "--write-only") {
      options.writeOnly = true;
    } else if (option == "--threads") {
      options.threads = std::stoi(value());
    } else if (option == "--one-core") {
      options.oneCore = value();
    } else if (option == "--cores") {
      options.cores = value();
    } else if (option == "--read") {
      read = value();
      readFormat = value();
    } else if (option == "--compare") {
      compare = value();
    } else if (option == "--list") {
      for (const Format& format : formats) std::cout << "format " << format.name << "\n";
      for (const auto& reader : readerNames) std::cout << "reader " << reader << "\n";
      return 0;
    } else {
      throw std::runtime_error(
          concat("unknown option ", option, "; see the top of benchmarks/stacks.cpp"));
    }
  }
  if (!read.empty()) return readOnce(read, formatNamed(readFormat), options.shape, options.threads);
  if (!compare.empty()) return compareOnce(formatNamed(compare), options.shape);
  if (options.formats.empty()) {
    for (const Format& format : formats) options.formats.push_back(&format);
  }
  return harness(options);
}

}  // namespace
}  // namespace zem

int main(int argc, char** argv) {
  try {
    return zem::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "bench_stacks: " << error.what() << "\n";
    return 2;
  }
}
