#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <ranges>

#include <lzma.h>
#include <oneapi/tbb/global_control.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include "common/progress/progress.h"
#include "common/runtime/scopeexit.h"
#include "jpegfiles.h"
#include "support/expecterror.h"
#include "support/worker.h"
#include "testimages.h"

namespace zem {
namespace {

using Bytes = std::vector<unsigned char>;
using namespace std::string_literals;

/// A PNG chunk: its length, its name and data, and their CRC-32.
std::string pngChunk(const std::string& name, const std::string& data) {
  const auto bigEndian = [](std::uint32_t n) {
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  };
  std::uint32_t crc = 0xffffffff;
  for (const char byte : name + data) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xedb88320 : 0);
  }
  return bigEndian(data.size()) + name + data + bigEndian(~crc);
}

/// A PNG file of these rows, each after its filter byte, in one chunk of compressed data, and of
/// these chunks (a palette) before it.
std::string pngFile(std::uint32_t width, std::uint32_t height, int bits, int colorType,
                    const std::string& rows, const std::string& chunks = "",
                    bool interlaced = false) {
  std::string header;
  for (const std::uint32_t n : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += char(n >> shift);
  }
  header += {char(bits), char(colorType), 0, 0, char(interlaced)};
  uLongf size = compressBound(rows.size());
  std::string data(size, '\0');
  compress(reinterpret_cast<Bytef*>(data.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  data.resize(size);
  return "\x89PNG\r\n\x1a\n"s + pngChunk("IHDR", header) + chunks + pngChunk("IDAT", data) +
         pngChunk("IEND", "");
}

/// The rows of the first slice of an image, from the top, of one channel or all three.
Bytes rowsOf(const ZEMImage3D& image, int channels) {
  const int width = image.sizeInPixels()[0], height = image.sizeInPixels()[1];
  const Bytes pixels = bytesOf(image);
  Bytes rows;
  for (int y = height - 1; y >= 0; --y) {
    for (int i = 0; i < 3 * width; ++i) {
      if (i % 3 < channels) rows.push_back(pixels[3 * width * y + i]);
    }
  }
  return rows;
}

/// The rows of an interlaced PNG file of an image's RGB pixels: those of each of the seven passes
/// in turn, from the top, each after its filter byte.
std::string adam7RowsOf(const ZEMImage3D& image) {
  // The pass of each pixel of a tile of 8 x 8.
  constexpr std::string_view tile[] = {"16462646", "77777777", "56565656", "77777777",
                                       "36463646", "77777777", "56565656", "77777777"};
  const int width = image.sizeInPixels()[0], height = image.sizeInPixels()[1];
  const Bytes pixels = rowsOf(image, 3);
  std::string rows;
  for (char pass = '1'; pass <= '7'; ++pass) {
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) {
        const auto pixel = pixels.begin() + 3 * (width * y + x);
        if (tile[y % 8][x % 8] == pass) row.append(pixel, pixel + 3);
      }
      if (!row.empty()) rows += '\0' + row;
    }
  }
  return rows;
}

class StackFiles : public testing::Test {
protected:
  StackFiles() { std::filesystem::create_directory(folder); }
  ~StackFiles() override { std::filesystem::remove_all(folder); }

  static ZEMImage3D read(const std::vector<std::string>& files) {
    return {"read", files, {-1, -1, -1}};
  }

  std::string fileOf(const std::string& contents, const std::string& name = "file") const {
    std::ofstream(folder + name, std::ios::binary) << contents;
    return folder + name;
  }

  /// The file's pixels, or nothing if it is refused by name.
  std::optional<Bytes> tryReading(const std::string& contents) const {
    try {
      return bytesOf(read({fileOf(contents)}));
    } catch (const ErrUserError& error) {
      EXPECT_NE(error.summary().find(folder + "file"), std::string::npos);
      return {};
    }
  }

  static std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator(file), {}};
  }

  /// A TIFF file that is one pixel wide and has these two rows, the top one first.
  std::string tiffOf(int bits, int components, int compression, Bytes rows,
                     int sampleFormat = SAMPLEFORMAT_UINT) const {
    TIFF* tiff = TIFFOpen((folder + "file").c_str(), "wl");
    const int colors = components < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, 1},
                                     {TIFFTAG_IMAGELENGTH, 2},
                                     {TIFFTAG_BITSPERSAMPLE, bits},
                                     {TIFFTAG_SAMPLESPERPIXEL, components},
                                     {TIFFTAG_COMPRESSION, compression},
                                     {TIFFTAG_PHOTOMETRIC, colors}}) {
      TIFFSetField(tiff, tag, value);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFWriteEncodedStrip(tiff, 0, rows.data(), std::ssize(rows));
    TIFFClose(tiff);
    return contentsOf(folder + "file");
  }

  /// A TIFF file of 8-bit grey pages, each of one strip or tile of these bytes,
  /// with these fields besides, written in libtiff's `mode`.
  struct TiffPage {
    int width, height;
    Bytes samples;
    std::vector<std::pair<ttag_t, int>> fields = {};
  };
  std::string tiffOfPages(const std::string& name, const std::vector<TiffPage>& pages,
                          const char* mode = "w") const {
    TIFF* tiff = TIFFOpen((folder + name).c_str(), mode);
    for (const auto& [width, height, samples, fields] : pages) {
      for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                       {TIFFTAG_IMAGELENGTH, height},
                                       {TIFFTAG_BITSPERSAMPLE, 8},
                                       {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK}}) {
        TIFFSetField(tiff, tag, value);
      }
      for (const auto& [tag, value] : fields) TIFFSetField(tiff, tag, value);
      const auto write = TIFFIsTiled(tiff) ? TIFFWriteRawTile : TIFFWriteRawStrip;
      write(tiff, 0, const_cast<unsigned char*>(samples.data()), std::ssize(samples));
      TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return folder + name;
  }

  /// The same as a PNG file.
  std::string pngOf(png_uint_32 format, const void* rows) const {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 1;
    png.height = 2;
    png.format = format;
    png_image_write_to_file(&png, (folder + "file").c_str(), 0, rows, 0, nullptr);
    return contentsOf(folder + "file");
  }

  /// A MetaImage file, one pixel wide and two high, of these samples from the bottom row up: a
  /// header with the samples after it (.mha), or a header that names a file of them (.mhd).
  std::string metaImageOf(const std::string& name, const char* type, const Bytes& samples) const {
    const bool local = name.ends_with(".mha");
    const std::string data = local ? "LOCAL" : name + ".raw";
    std::ofstream(folder + name, std::ios::binary)
        << "ObjectType = Image\nNDims = 2\nDimSize = 1 2\nElementType = " << type
        << "\nBinaryDataByteOrderMSB = " << (std::endian::native == std::endian::big)
        << "\nElementDataFile = " << data << '\n';
    std::ofstream(local ? folder + name : folder + data, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(samples.data()), std::ssize(samples));
    return folder + name;
  }

  /// An SLC file, one pixel wide and two high, with `planes` planes of these bytes: the two
  /// samples of each, from the bottom row up, or, if `coded`, the size and the runs of each.
  std::string slcOf(const std::string& name, int planes, bool coded, const std::string& data,
                    int bits = 8) const {
    std::ofstream(folder + name, std::ios::binary)
        << "11111 1 2 " << planes << ' ' << bits << "\n1.0 1.0 1.0\n0 0 0 " << coded
        << "\n1 1 X\7\7\7" << data;
    return folder + name;
  }

  /// A GE Signa file of these pixels, from the top row down, after a header of 4096 bytes: 16-bit
  /// words, or coded ones (`compression` 3). Packed rows (2) have their left edge and width in
  /// `spans`.
  std::string geSignaOf(const std::string& name, int width, int height, int compression,
                        const Bytes& pixels, const std::vector<std::int16_t>& spans = {}) const {
    std::string header(4096, '\0');
    const auto put = [&](std::size_t at, std::uint32_t n, int bytes) {
      for (int i = 0; i < bytes; ++i) header[at + i] = char(n >> 8 * (bytes - 1 - i));
    };
    header.replace(0, 4, "IMGF");
    for (const auto& [at, n] :
         {std::pair{4, 4096}, {8, width}, {12, height}, {16, 16}, {20, compression}, {64, 1024}}) {
      put(at, n, 4);
    }
    for (std::size_t i = 0; i < spans.size(); ++i) put(1024 + 2 * i, spans[i], 2);
    std::ofstream(folder + name, std::ios::binary)
        << header << std::string(pixels.begin(), pixels.end());
    return folder + name;
  }

  /// A Radiance HDR file: the header's lines after the first, up to the resolution line, and the
  /// scanlines.
  std::string hdrOf(const std::string& name, const std::string& header,
                    const std::string& scanlines) const {
    std::ofstream(folder + name, std::ios::binary) << "#?RADIANCE\n" << header << scanlines;
    return folder + name;
  }

  const std::string folder = concat(testing::TempDir(), "zem-stack-", getpid(), '/');
};

TEST_F(StackFiles, ImagesComeBackFromEachFormat) {
  const auto image = randomImage({13, 6, 2});
  const auto savedAs = [&](const std::string& format) {
    image->save(folder + "100%%_%02d." + format, format);
    return read({folder + "100%_00." + format, folder + "100%_01." + format});
  };
  for (const char* format : {"bmp", "png", "pnm", "tiff"}) {
    EXPECT_TRUE(savedAs(format).compare(*image, 0)) << format;
  }
  // Interlaced, as seven sub-images of every few rows and columns, which fill the odd size
  // unevenly.
  const auto slice = randomImage({13, 6, 1});
  EXPECT_EQ(tryReading(pngFile(13, 6, 8, PNG_COLOR_TYPE_RGB, adam7RowsOf(*slice), "", true)),
            bytesOf(*slice));
  image->gray();  // JPEG keeps the luminance of noise, but not its hues
  EXPECT_TRUE(savedAs("jpg").compare(*image, 0.05));
  image->save(folder + "%d.ps", "ps");
  EXPECT_TRUE(contentsOf(folder + "1.ps").starts_with("%!PS"));
}

TEST_F(StackFiles, GreysBecomeRGBWhateverTheWidth) {
  // Greys are spread eight or 32 at a time, and the rest one by one. A 16-bit grey v is v * 255 /
  // 65535 rounded down: its high byte, less one where the low byte is below it.
  for (const int width : {1, 7, 8, 9, 16, 21, 100}) {
    std::string shallow, deep;
    Bytes shallowPicture, deepPicture;  // from the bottom row up
    const auto sample = [](int x, int y) { return (4369 * x + 30000 * y) % 65536; };
    for (int y = 0; y < 2; ++y) {
      shallow += '\0', deep += '\0';
      for (int x = 0; x < width; ++x) {
        shallow += char(sample(x, y) >> 8), deep += {char(sample(x, y) >> 8), char(sample(x, y))};
      }
    }
    for (int y = 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) {
        shallowPicture.insert(shallowPicture.end(), 3, sample(x, y) >> 8);
        deepPicture.insert(deepPicture.end(), 3, sample(x, y) * 255 / 65535);
      }
    }
    EXPECT_EQ(tryReading(pngFile(width, 2, 8, PNG_COLOR_TYPE_GRAY, shallow)), shallowPicture);
    EXPECT_EQ(tryReading(pngFile(width, 2, 16, PNG_COLOR_TYPE_GRAY, deep)), deepPicture) << width;
  }
}

TEST_F(StackFiles, AJPEGPictureComesBackTheSameHoweverItIsCoded) {
  // The codings order the same quantised coefficients differently, and change none of them.
  const auto image = randomImage({13, 6, 1});
  for (const int components : {1, 3}) {
    const Bytes rows = rowsOf(*image, components);
    const std::optional<Bytes> baseline =
        tryReading(jpegOf(13, components, rows, JpegCoding::baseline));
    ASSERT_TRUE(baseline);
    for (const JpegCoding coding :
         {JpegCoding::restarts, JpegCoding::progressive, JpegCoding::arithmeticProgressive}) {
      EXPECT_EQ(tryReading(jpegOf(13, components, rows, coding)), baseline) << components;
    }
  }
}

/// These bytes as a zlib stream.
std::string zlibStream(const std::string& bytes) {
  std::string stream(compressBound(bytes.size()), '\0');
  uLongf size = stream.size();
  compress(reinterpret_cast<Bytef*>(stream.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  stream.resize(size);
  return stream;
}

/// The bytes of these samples, as this machine orders them.
template <class T>
Bytes samplesOf(std::initializer_list<T> values) {
  Bytes bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), std::data(values), bytes.size());
  return bytes;
}

TEST_F(StackFiles, EveryKindOfPixelBecomesRGBWithTheTopRowLast) {
  const Bytes greys{0, 0, 0, 255, 255, 255}, colors{4, 5, 6, 1, 2, 3};
  const Bytes deep{127, 127, 127, 255, 255, 255};
  const std::uint16_t deepRows[] = {0xffff, 0x8000};
  // A palette of 8-bit entries, as old writers wrote them, whose colours are taken as they are.
  const auto paletted = [&] {
    TIFF* tiff = TIFFOpen((folder + "file").c_str(), "w");
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, 1},
                                     {TIFFTAG_IMAGELENGTH, 2},
                                     {TIFFTAG_BITSPERSAMPLE, 8},
                                     {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE}}) {
      TIFFSetField(tiff, tag, value);
    }
    std::vector<std::uint16_t> red(256), green(256), blue(256);
    red[0] = 1, green[0] = 2, blue[0] = 3, red[1] = 4, green[1] = 5, blue[1] = 6;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    TIFFWriteEncodedStrip(tiff, 0, Bytes{0, 1}.data(), 2);
    TIFFClose(tiff);
    return contentsOf(folder + "file");
  };
  const std::pair<std::string, Bytes> cases[] = {
      {"P5 # comment\n1 2\n15\n\x0f\0\n"s, greys},
      {"P5 1 2 65535 \xff\xff\x80\0"s, deep},
      {pngOf(PNG_FORMAT_LINEAR_Y, deepRows), deep},
      {pngOf(PNG_FORMAT_GA, "\xff\x01\0\x02"), greys},
      {pngOf(PNG_FORMAT_RGBA, "\1\2\3\0\4\5\6\7"), colors},
      {pngFile(1, 2, 1, PNG_COLOR_TYPE_GRAY, "\0\x80\0\0"s), greys},
      {pngFile(1, 2, 2, PNG_COLOR_TYPE_PALETTE, "\0\0\0\x40"s, pngChunk("PLTE", "\1\2\3\4\5\6")),
       colors},
      {tiffOf(1, 1, COMPRESSION_CCITTFAX4, {0x80, 0}), greys},
      {tiffOf(8, 2, COMPRESSION_NONE, {255, 1, 0, 2}), greys},
      {tiffOf(16, 1, COMPRESSION_ADOBE_DEFLATE, {0xff, 0xff, 0, 0x80}), deep},
      {tiffOf(8, 3, COMPRESSION_LZW, {1, 2, 3, 4, 5, 6}), colors},
      {paletted(), colors},
      // A Deflate stream of the two bytes as they are, and their checksum.
      {contentsOf(
           tiffOfPages("deflated.tif",
                       {{1,
                         2,
                         {0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 10, 20, 0x00, 0x2a, 0x00, 0x1f},
                         {{TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE}}}})),
       {20, 20, 20, 10, 10, 10}},
      {tiffOf(16, 3, COMPRESSION_NONE, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}), colors},
      // Other samples are scaled by 255 / m, for the most m of their type, and rounded down:
      // 100 * 255 / 127 = 200.8, 1e9 * 255 / (2^32 - 1) = 59.4, 1e9 * 255 / (2^31 - 1) = 118.7.
      {tiffOf(8, 1, COMPRESSION_NONE, samplesOf<std::int8_t>({-128, 100}), SAMPLEFORMAT_INT),
       {200, 200, 200, 0, 0, 0}},
      {tiffOf(32, 1, COMPRESSION_NONE, samplesOf<std::uint32_t>({0xffffffff, 1000000000})),
       {59, 59, 59, 255, 255, 255}},
      {tiffOf(32, 1, COMPRESSION_LZW, samplesOf<std::int32_t>({-1, 1000000000}), SAMPLEFORMAT_INT),
       {118, 118, 118, 0, 0, 0}},
      // Floating-point samples run from 0 to 1: 0.25 * 255 = 63.75, 0.5 * 255 = 127.5,
      // 0.75 * 255 = 191.25.
      {tiffOf(32, 1, COMPRESSION_NONE, samplesOf<float>({1, 0.25}), SAMPLEFORMAT_IEEEFP),
       {63, 63, 63, 255, 255, 255}},
      {tiffOf(32, 3, COMPRESSION_NONE, samplesOf<float>({0.75, 0, 1, 0.5, 0, 0.25}),
              SAMPLEFORMAT_IEEEFP),
       {127, 0, 63, 191, 0, 255}},
      {tiffOf(64, 1, COMPRESSION_NONE, samplesOf<double>({0.5, 1}), SAMPLEFORMAT_IEEEFP),
       {255, 255, 255, 127, 127, 127}},
  };
  for (const auto& [contents, expected] : cases) {
    EXPECT_EQ(tryReading(contents), expected) << testing::PrintToString(contents);
  }
  // So do those of formats that VTK reads, whatever the suffix: 0.25 * 255 = 63.75.
  for (const auto& [type, samples] : {std::pair{"MET_FLOAT", samplesOf<float>({0.25, 0})},
                                      {"MET_DOUBLE", samplesOf<double>({0.25, 0})}}) {
    EXPECT_EQ(bytesOf(read({metaImageOf("float.mha", type, samples)})),
              Bytes({63, 63, 63, 0, 0, 0}))
        << type;
  }
  // MetaImage samples in either byte order, deflated, written as numbers, or after other bytes
  // of the file that holds them: 0x8000 * 255 / 65535 = 127.5, 1000 * 255 / 32767 = 7.8,
  // 16384 * 255 / 32767 = 127.5.
  const auto metaImage = [&](const std::string& name, const std::string& keys,
                             const std::string& data) {
    std::ofstream(folder + name, std::ios::binary)
        << "ObjectType = Image\nNDims = 2\nDimSize = 1 2\n"
        << keys << data;
    return folder + name;
  };
  std::ofstream(folder + "headed.raw", std::ios::binary) << "abc\x0a\x14"s;
  const std::string local = "ElementDataFile = LOCAL\n";
  const std::pair<std::string, Bytes> metaImages[] = {
      // A header may begin with any key, though a PGM file begins with "P" too.
      {[&] {
         std::ofstream(folder + "parent.mha", std::ios::binary)
             << "ParentID = 1\nNDims = 2\nDimSize = 1 2\nElementType = MET_UCHAR\n"
             << local << "\x0a\x14"s;
         return folder + "parent.mha";
       }(),
       {10, 10, 10, 20, 20, 20}},
      {metaImage("msb.mha", "ElementType = MET_USHORT\nElementByteOrderMSB = True\n" + local,
                 "\x80\0\xff\xff"s),
       {127, 127, 127, 255, 255, 255}},
      {metaImage("zlib.mha", "ElementType = MET_UCHAR\nCompressedData = True\n" + local,
                 zlibStream("\x0a\x14")),
       {10, 10, 10, 20, 20, 20}},
      {metaImage("text.mha",
                 "ElementType = MET_SHORT\nElementNumberOfChannels = 3\nBinaryData = F\n" + local,
                 "1000 -5 32767\n0 16384 2\n"),
       {7, 0, 255, 0, 127, 0}},
      {metaImage("headed.mhd", "ElementType = MET_UCHAR\nHeaderSize = 3\n",
                 "ElementDataFile = headed.raw\n"),
       {10, 10, 10, 20, 20, 20}},
      {metaImage("last.mhd", "ElementType = MET_UCHAR\nHeaderSize = -1\n",
                 "ElementDataFile = headed.raw\n"),
       {10, 10, 10, 20, 20, 20}},
  };
  for (const auto& [path, expected] : metaImages) {
    EXPECT_EQ(bytesOf(read({path})), expected) << path;
  }
  // Of the others, as VTK's readers would give them. 16-bit greys are scaled by
  // 255 / 65535: 0x8080 is 128, 0x807f 127.9, 0x9080 143.9.
  const auto greysOf = [](const Bytes& values) {
    Bytes rgb;
    for (const unsigned char grey : values) rgb.insert(rgb.end(), 3, grey);
    return rgb;
  };
  const std::pair<std::string, Bytes> others[] = {
      {slcOf("plain.slc", 1, false, "\x0a\x14"s), greysOf({10, 20})},
      {slcOf("coded.slc", 1, true, "4 X\x82\x0a\x14\0"s), greysOf({10, 20})},
      {geSignaOf("plain.MR", 1, 2, 1, {0xff, 0xff, 0x80, 0}), greysOf({127, 255})},
      // A word, a change of -1 in 7 bits, then of 0x1001 and -0x1000 in 14.
      {geSignaOf("coded.MR", 4, 1, 3, {0xc0, 0x80, 0x80, 0x7f, 0x90, 0x01, 0xb0, 0}),
       greysOf({128, 127, 143, 128})},
      {geSignaOf("packed.MR", 2, 2, 2, {0xff, 0xff, 0x80, 0, 0xff, 0xff}, {1, 1, 0, 2}),
       greysOf({127, 255, 0, 255})},
      // HDR samples v with the exponent 128 are v / 256, which become v - 1 as bytes. The
      // resolution line tells the order: rows from the top, left to right; rows from the bottom,
      // right to left; columns from the left, each from the top.
      {hdrOf("rows.hdr", "FORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n",
             "\x80\x40\x01\x80\xff\x00\x00\x80\x01\x02\x03\x80\x00\x00\x00\x00"s),
       {0, 1, 2, 0, 0, 0, 127, 63, 0, 254, 0, 0}},
      {hdrOf("backwards.hdr", "\n+Y 1 -X 2\n", "\x80\x40\x01\x80\xff\x00\x00\x80"s),
       {254, 0, 0, 127, 63, 0}},
      {hdrOf("columns.hdr", "FORMAT=32-bit_rle_rgbe\n\n+X 2 -Y 3\n",
             "\x10\x10\x10\x80\x20\x20\x20\x80\x30\x30\x30\x80"
             "\x40\x40\x40\x80\x50\x50\x50\x80\x60\x60\x60\x80"s),
       greysOf({0x2f, 0x5f, 0x1f, 0x4f, 0x0f, 0x3f})},
      // Runs of 8 pixels of each channel, and exposures of 4 and 0.5, whose product halves the
      // colours.
      {hdrOf("runs.hdr", "FORMAT=32-bit_rle_rgbe\nEXPOSURE=4\nEXPOSURE=0.5\n\n-Y 1 +X 8\n",
             "\2\2\0\x08\x88\x80\x88\x40\x88\x20\x88\x80"s),
       [] {
         Bytes row;
         for (int x = 0; x < 8; ++x) row.insert(row.end(), {63, 31, 15});
         return row;
       }()},
      // XYZ (0.5, 0.5, 0.5) is linear sRGB (0.602, 0.474, 0.454).
      {hdrOf("xyz.hdr", "FORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", "\x80\x80\x80\x80"s),
       {153, 120, 115}},
  };
  for (const auto& [path, expected] : others) {
    EXPECT_EQ(bytesOf(read({path})), expected) << path;
  }
}

TEST_F(StackFiles, HeaderTextIsReadWhereverItsFormatAllowsCommentsAndLineEnds) {
  // A Netpbm comment may follow a number at once, and the end of its line is then the blank after
  // the number; a MetaImage header's lines may end in CR alone, or CR LF.
  const std::string keys =
      "NDims = 2\nDimSize = 1 2\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n";
  const auto withLineEnds = [&](const std::string& end) {
    std::string header;
    for (const char c : keys) header += c == '\n' ? end : std::string(1, c);
    return header + "\x0a\x14"s;  // samples 10 and 20, the first an LF
  };
  const Bytes greys{0, 0, 0, 255, 255, 255}, samples{10, 10, 10, 20, 20, 20};
  const std::pair<std::string, Bytes> cases[] = {
      {fileOf("P5 1#width\n2#height\n15#maxval\n\x0f\0"s, "after.pgm"), greys},
      {fileOf("P5 1 2 255#maxval\r\xff\0"s, "last.pgm"), greys},
      {fileOf("P5\n#\r1 2#\r\n255\n\xff\0"s, "returns.pgm"), greys},
      {fileOf(withLineEnds("\r"), "cr.mha"), samples},
      {fileOf(withLineEnds("\r\n"), "crlf.mha"), samples},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(bytesOf(read({path})), expected) << path;
  }
  // libpng's limit on the height, which the slice's own replaces, refused a picture taller than
  // 1,000,000 rows.
  const int height = 1000001;
  std::string rows;
  for (int y = 0; y < height; ++y) rows += {'\0', char(y % 251)};
  Bytes tall;
  for (int y = height - 1; y >= 0; --y) tall.insert(tall.end(), 3, y % 251);
  EXPECT_EQ(tryReading(pngFile(1, height, 8, PNG_COLOR_TYPE_GRAY, rows)), tall);
}

std::string readInChild(const std::vector<std::string>& paths, unsigned seconds,
                        rlim_t room = 100L << 20);

TEST_F(StackFiles, SlicesThatWouldNotComeBackWholeAndTrueAreRefusedWithTheReason) {
  const auto saved = [&](const std::string& name, const std::string& contents) {
    std::ofstream(folder + name, std::ios::binary) << contents;
    return folder + name;
  };
  const auto tiffOfTwo = [&](int bits, const Bytes& samples, int format) {
    return tiffOf(bits, 1, COMPRESSION_NONE, samples, format);
  };
  const auto deflated = [&](const std::string& name, const Bytes& stream) {
    return tiffOfPages(name, {{1, 2, stream, {{TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE}}}});
  };
  const std::string range = "its floating-point samples must lie in 0 to 1, but ";
  const Bytes greys = rowsOf(*randomImage({13, 6, 1}), 1);
  const std::string jpeg = jpegOf(13, 1, greys, JpegCoding::baseline),
                    progressive = jpegOf(13, 1, greys, JpegCoding::progressive);
  const std::string pair = "NDims = 2\nDimSize = 1 2\nElementType = MET_UCHAR\n",
                    local = "ElementDataFile = LOCAL\n", zlib = "CompressedData = True\n" + local;
  const std::string stream = zlibStream("\x0a\x14"s), twoZeros = zlibStream(std::string(8, '\0'));
  std::string badCheck = stream;
  badCheck.back() ^= 1;
  const std::string above = "its samples must not exceed ";
  const std::pair<std::string, std::string> cases[] = {
      // PNM samples above the maxval of the header.
      {saved("grey.pgm", "P5 1 2 15\n\x0f\x10"s),
       above + "15, the most its header allows, but one is 16"},
      {saved("deep.pgm", "P5 1 2 1000\n\x03\xe8\xff\xff"s),
       above + "1000, the most its header allows, but one is 65535"},
      {saved("color.ppm", "P6 1 2 200\n\0\0\0\0\xc9\0"s),
       above + "200, the most its header allows, but one is 201"},
      {saved("deep.ppm", "P6 1 2 300\n\0\0\0\0\0\0\0\0\0\0\1\x2d"s),
       above + "300, the most its header allows, but one is 301"},
      // PNM pixels that their header does not count: rows that it lost, or other pictures.
      {saved("rows.pgm", "P5 1 1 255\n\x01\x02"s), "it has more samples than its header says"},
      {saved("three.pgm", "P5 1 1 255\n\x01\nP5 1 1 255\n\x02P6 1 1 255\n\0\0\0"s),
       "it holds 3 pictures, but each file of a stack holds one z slice"},
      {saved("cut.pgm", "P5 1 1 255\n\x01P5 1 2 255\n\x02"s), "it ends too soon"},
      // MetaImage, one pixel wide and two high unless the header says otherwise.
      {metaImageOf("short.mha", "MET_UCHAR", {10}), "some of its samples are missing"},
      {metaImageOf("short.mhd", "MET_USHORT", {1, 0, 2}), "some of its samples are missing"},
      {metaImageOf("more.mha", "MET_UCHAR", {10, 20, 30}),
       "it has more samples than its header says"},
      {saved("cut.mha", "NDims = 2\nDimSize = 1 1\nElementType = MET_UCHAR\n" + local + "\n\n"),
       "it has more samples than its header says"},
      {metaImageOf("long.mha", "MET_LONG_LONG", samplesOf<std::int64_t>({5, 7})),
       "its samples are 64-bit signed integers, which cannot be read"},
      {metaImageOf("bright.mha", "MET_FLOAT", samplesOf<float>({0.5, 2})),
       range + "they run from 0.5 to 2"},
      {saved("list.mha", pair + "ElementDataFile = LIST\n\x0a\x14\xff\0"s),
       "its samples are in a list of files, which cannot be read"},
      {saved("series.mhd", pair + "ElementDataFile = plane%03d.raw 1 3 1\n"),
       "its samples are in a numbered series of files, which cannot be read"},
      {saved("none.mhd", pair + "ElementDataFile = none.raw\n"),
       "its data file " + folder + "none.raw cannot be read: No such file or directory"},
      {saved("flat.mha",
             "ObjectType = Image\nDimSize = 1 2\nElementType = MET_UCHAR\n" + local + "\x0a\x14"s),
       "its header has no NDims"},
      {saved("negative.mha", "NDims = -1\nDimSize = 1 2\nElementType = MET_UCHAR\n" + local),
       "its header's NDims must be a whole number from 1 to 2147483647"},
      {saved("huge.mha", "NDims = 2147483648\nDimSize = 1 2\nElementType = MET_UCHAR\n" + local),
       "its header's NDims must be a whole number from 1 to 2147483647"},
      {saved("most.mha", "NDims = 2147483647\nDimSize = 1 2\nElementType = MET_UCHAR\n" + local),
       "its header's DimSize must be 2147483647 whole numbers from 1 to 2147483647"},
      {saved("planes.mha",
             "NDims = 3\nDimSize = 1 2 3\nElementType = MET_UCHAR\n" + local + "123456"),
       "it holds 3 planes, but each file of a stack holds one z slice"},
      {saved("channels.mha", pair + "ElementNumberOfChannels = 5\n" + local + "0123456789"),
       "its pixels have 5 samples each, not 1 to 4"},
      {saved("offset.mha", pair + "HeaderSize = -2\n" + local + "\x0a\x14"s),
       "its header's HeaderSize must be a whole number from -1 to 9223372036854775807"},
      {saved("type.mha",
             "NDims = 2\nDimSize = 1 2\nElementType = MET_UCHXR\n" + local + "\x0a\x14"),
       "its header's ElementType is unknown"},
      {saved("twice.mha", pair + "DimSize = 1 1\n" + local + "\x0a"),
       "its header gives DimSize twice"},
      {saved("binary.mha", pair + "BinaryData = False\n" + local + "\x0a\x14"s),
       "its samples written as numbers are damaged"},
      {saved("word.mha", pair + "BinaryData = Flase\n" + local + "\x0a\x14"s),
       "its header's BinaryData must be True or False"},
      {saved("check.mha", pair + zlib + badCheck),
       "its compressed samples are damaged (incorrect data check)"},
      {saved("unchecked.mha", pair + zlib + stream.substr(0, stream.size() - 2)),
       "it ends too soon"},
      {saved("ended.mha", pair + zlib + zlibStream("\x0a")), "some of its samples are missing"},
      {saved("longer.mha", pair + zlib + zlibStream("\x0a\x14\x1e")),
       "it has more samples than its header says"},
      {saved("unmarked.mha", pair + "CompressedDataSize = 2\n" + local + "\x0a\x14"s),
       "its header gives CompressedDataSize, but CompressedData is not True"},
      {saved("after.mha", pair + zlib + stream + "\0"s),
       "there are bytes after its compressed samples"},
      // Runs that end before the plane does, with a count of 0 or with the file; and one that
      // goes on past it.
      {slcOf("ended.slc", 1, true, "3 X\x81\x0a\0"s), "some of its samples are missing"},
      {slcOf("short.slc", 1, true, "2 X\x81\x0a"s), "some of its samples are missing"},
      {slcOf("long.slc", 1, true, "4 X\x84\x0a\x14\0"s), "it is damaged"},
      {slcOf("second.slc", 2, false, "\x0a\x14\x1e"s), "it ends too soon"},
      {slcOf("planes.slc", 2, false, "\x0a\x14\x1e\x28"s),
       "it holds 2 planes, but each file of a stack holds one z slice"},
      {slcOf("coded planes.slc", 3, true, "4 X\x82\x0a\x14\0\n3 X\x02\x1e\0\n3 X\x82\0\1"s),
       "it holds 3 planes, but each file of a stack holds one z slice"},
      {slcOf("deep.slc", 1, false, "\0\x0a\0\x14"s, 16),
       "its samples are 16-bit voxels, which cannot be read"},
      {slcOf("none.slc", 1, false, "\x0a\x14"s, 0),
       "its samples are 0-bit voxels, which cannot be read"},
      {geSignaOf("short.MR", 1, 2, 1, {0xff, 0xff, 0x80}), "it ends too soon"},
      {geSignaOf("short.CT", 2, 1, 3, {0x01, 0xc0, 0x80}), "it ends too soon"},
      {geSignaOf("wide.MR", 2, 1, 2, {0, 1, 0, 2}, {1, 2}), "its header is damaged"},
      {saved("bright.tif",
             tiffOf(32, 3, COMPRESSION_NONE, samplesOf<float>({0, 0.5, 1, 10, 500, 1000}),
                    SAMPLEFORMAT_IEEEFP)),
       range + "they run from 0 to 1000"},
      {saved("dark.tif", tiffOfTwo(64, samplesOf<double>({-0.25, 0.5}), SAMPLEFORMAT_IEEEFP)),
       range + "they run from -0.25 to 0.5"},
      {saved("nan.tif", tiffOfTwo(32, samplesOf<float>({NAN, 0.5}), SAMPLEFORMAT_IEEEFP)),
       range + "some are not numbers, and the others run from 0.5 to 0.5"},
      {saved("nans.tif", tiffOfTwo(32, samplesOf<float>({NAN, NAN}), SAMPLEFORMAT_IEEEFP)),
       range + "none is a number"},
      {saved("long.tif", tiffOfTwo(64, samplesOf<std::int64_t>({5, 7}), SAMPLEFORMAT_INT)),
       "its samples are 64-bit signed integers, which cannot be read"},
      {saved("ulong.tif", tiffOfTwo(64, samplesOf<std::uint64_t>({5, 7}), SAMPLEFORMAT_UINT)),
       "its samples are 64-bit unsigned integers, which cannot be read"},
      {saved("half.tif", tiffOfTwo(16, {0, 0x3c, 0, 0x38}, SAMPLEFORMAT_IEEEFP)),
       "its samples are 16-bit floating-point numbers, which cannot be read"},
      {saved("void.tif", tiffOfTwo(8, {1, 2}, SAMPLEFORMAT_VOID)),
       "its samples are 8-bit untyped data, which cannot be read"},
      {saved("complex.tif",
             tiffOfTwo(64, samplesOf<float>({1, 0, 0, 1}), SAMPLEFORMAT_COMPLEXIEEEFP)),
       "its samples are 64-bit complex floating-point numbers, which cannot be read"},
      {saved("gaussian.tif",
             tiffOfTwo(32, samplesOf<std::int16_t>({1, 0, 0, 1}), SAMPLEFORMAT_COMPLEXINT)),
       "its samples are 32-bit complex integers, which cannot be read"},
      // TIFF: a page for each z slice.
      {tiffOfPages("pages.tif", {{1, 1, {1}}, {1, 1, {2}}, {1, 1, {3}}}),
       "it holds 3 pages, but each file of a stack holds one z slice"},
      {tiffOfPages("big pages.tif", {{1, 1, {1}}, {1, 1, {2}}}, "wb8"),
       "it holds 2 pages, but each file of a stack holds one z slice"},
      {saved("empty.tif", "II\x2a\0\x08\0\0\0\0\0\0\0\0\0"s),
       "Sanity check on directory count failed, zero tag directories not supported"},
      // Deflate streams of the samples 10 and 20. In a coded one, a flipped bit makes the second
      // 10 and codes more samples, which libtiff, having its two, never meets, nor the checksum.
      // Then stored ones, with their checksum changed, and without it.
      {deflated("changed.tif", {0x78, 0x9c, 0xe3, 0x02, 0x01, 0x00, 0x00, 0x2a, 0x00, 0x1f}),
       "it has more samples than its header says"},
      {deflated("unchecked.tif",
                {0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 0x0a, 0x14, 0x00, 0x2a, 0x00, 0x1e}),
       "its compressed samples are damaged (incorrect data check)"},
      {deflated("cut.tif", {0x78, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff, 0x0a, 0x14}),
       "its compressed samples are damaged (their stream is cut short)"},
      // A zlib header that names a dictionary, with which the stream would have to start.
      {deflated("dictionary.tif", {0x78, 0x20, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x00, 0xfd, 0xff,
                                   0x0a, 0x14, 0x00, 0x2a, 0x00, 0x1e}),
       "its compressed samples are damaged (their zlib stream asks for a preset dictionary)"},
      {tiffOfPages("integers.tif", {{1,
                                     2,
                                     Bytes(twoZeros.begin(), twoZeros.end()),
                                     {{TIFFTAG_BITSPERSAMPLE, 32},
                                      {TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE},
                                      {TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT}}}}),
       "its samples are unsigned integers, but are coded as differences of floating-point "
       "numbers"},
      // PNG: libpng would make the first pixel black, and drop the last row.
      {saved("palette.png", pngFile(1, 2, 8, PNG_COLOR_TYPE_PALETTE, "\0\1\0\5"s,
                                    pngChunk("PLTE", "\1\2\3\4\5\6"))),
       "a pixel's palette index is 5, but its palette has 2 colours"},
      {saved("long.png", pngFile(1, 2, 8, PNG_COLOR_TYPE_GRAY, "\0\1\0\2\0\3"s)),
       "it has more samples than its header says"},
      {saved("short.png", pngFile(1, 2, 8, PNG_COLOR_TYPE_GRAY, "\0\1"s)),
       "some of its samples are missing"},
      // JPEG, whose missing pixels libjpeg would make up.
      {saved("short.jpg", jpeg.substr(0, jpeg.size() / 2)), "it ends too soon"},
      {saved("progressive.jpg", progressive.substr(0, progressive.size() / 2)), "it ends too soon"},
      // HDR headers and scanlines that cannot be read. A coded line must say its own length, and
      // its counts cannot be 0 or run past its end.
      {hdrOf("luv.hdr", "FORMAT=32-bit_rle_luve\n\n-Y 1 +X 1\n", "\0\0\0\0"s),
       "its pixels are 32-bit_rle_luve, which cannot be read"},
      {hdrOf("square.hdr", "\n-Y 1 +Y 1\n", "\0\0\0\0"s), "its resolution line is damaged"},
      {hdrOf("sideways.hdr", "\n-Z 1 +X 1\n", "\0\0\0\0"s), "its resolution line is damaged"},
      {hdrOf("length.hdr", "\n-Y 1 +X 8\n", "\2\2\0\x09\x88\x80\x88\x40\x88\x20\x88\x80"s),
       "it is damaged"},
      {hdrOf("zero.hdr", "\n-Y 1 +X 8\n", "\2\2\0\x08\0\x88\x80\x88\x40\x88\x20\x88\x80"s),
       "it is damaged"},
      {hdrOf("past.hdr", "\n-Y 1 +X 8\n", "\2\2\0\x08\x89\x80\x88\x40\x88\x20\x88\x80"s),
       "it is damaged"},
      {hdrOf("bright.hdr", "\n-Y 1 +X 1\n", "\x80\x40\x20\x89"s),
       range + "they run from 64 to 256"},
  };
  // Each in a child, since some of these once crashed the reader or kept it for ever.
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(readInChild({path}, 10), "Cannot read the image file " + path + ": " + reason);
  }
}

/// The entries of a TIFF directory, by tag, of LONG values, which libtiff takes for any integer.
using TiffEntries = std::map<std::uint16_t, std::vector<std::uint32_t>>;

/// A little-endian TIFF file of `data`, from offset 8, then of these directories in a chain.
std::string tiffFileOf(const std::string& data, const std::vector<TiffEntries>& directories) {
  std::string file = "II\x2a\0\0\0\0\0"s + data;
  const auto append = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file += char(value >> 8 * i);
  };
  std::size_t link = 4;
  for (const TiffEntries& entries : directories) {
    std::vector<std::uint32_t> values;  // of each entry: its one value, or where its values are
    for (const auto& [tag, those] : entries) {
      values.push_back(those.size() == 1 ? those[0] : file.size());
      if (those.size() > 1) std::ranges::for_each(those, [&](std::uint32_t v) { append(v, 4); });
    }
    for (int i = 0; i < 4; ++i) file[link + i] = char(file.size() >> 8 * i);
    append(entries.size(), 2);
    for (auto value = values.begin(); const auto& [tag, those] : entries) {
      append(tag, 2), append(TIFF_LONG, 2), append(those.size(), 4), append(*value++, 4);
    }
    link = file.size();
    append(0, 4);
  }
  return file;
}

TEST_F(StackFiles, ATiffFileCostsWorkInProportionToItsSize) {
  const auto strips = [](std::uint32_t count, std::uint32_t bytes) {
    return TiffEntries{{TIFFTAG_STRIPOFFSETS, std::vector<std::uint32_t>(count, 8)},
                       {TIFFTAG_STRIPBYTECOUNTS, std::vector<std::uint32_t>(count, bytes)}};
  };
  const auto page = [](std::uint32_t side, int compression, TiffEntries entries) {
    entries.insert({{TIFFTAG_IMAGEWIDTH, {side}},
                    {TIFFTAG_IMAGELENGTH, {side}},
                    {TIFFTAG_BITSPERSAMPLE, {8}},
                    {TIFFTAG_COMPRESSION, {std::uint32_t(compression)}},
                    {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}}});
    return entries;
  };
  // 65,536 strips that name one Deflate stream of 1 MB, 32 rows of 4,096 doubles: a file of
  // 570 KB, which its check of the streams alone used to inflate to 64 GB.
  constexpr std::uint32_t samples = 4096, rows = 32, many = 65536;
  const std::string doubles = zlibStream(std::string(rows * samples * 8, '\0'));
  TiffEntries wide = strips(many, doubles.size());
  wide.insert({{TIFFTAG_IMAGEWIDTH, {1}},
               {TIFFTAG_IMAGELENGTH, {many * rows}},
               {TIFFTAG_ROWSPERSTRIP, {rows}},
               {TIFFTAG_BITSPERSAMPLE, std::vector<std::uint32_t>(samples, 64)},
               {TIFFTAG_SAMPLEFORMAT, std::vector<std::uint32_t>(samples, SAMPLEFORMAT_IEEEFP)},
               {TIFFTAG_SAMPLESPERPIXEL, {samples}},
               {TIFFTAG_EXTRASAMPLES, std::vector<std::uint32_t>(samples - 3, 0)},
               {TIFFTAG_COMPRESSION, {COMPRESSION_ADOBE_DEFLATE}},
               {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_RGB}}});
  // 65,536 strips of one grey that name one stream of 40,000 empty blocks before the grey, which
  // is 64 KB of samples, but 13 GB for Deflate to go through, and twice.
  std::string empty = "\x78\x01"s;
  for (int block = 0; block < 40000; ++block) empty += "\0\0\0\xff\xff"s;
  empty += "\x01\x01\0\xfe\xff\x80\0\x81\0\x81"s;  // the last block, and the checksum
  TiffEntries tall = page(1, COMPRESSION_ADOBE_DEFLATE, strips(many, empty.size()));
  tall[TIFFTAG_IMAGELENGTH] = {many}, tall[TIFFTAG_ROWSPERSTRIP] = {1};
  // A 16 x 16 picture in one tile of 65,536 x 65,536 greys, which would be 4 GB to inflate, of a
  // stream of 256 samples: the tile is read as far as the picture's last row, 1 MB, and no more.
  const std::string few = zlibStream(std::string(256, '\0'));
  const TiffEntries tile = page(16, COMPRESSION_ADOBE_DEFLATE,
                                {{TIFFTAG_TILEWIDTH, {65536}},
                                 {TIFFTAG_TILELENGTH, {65536}},
                                 {TIFFTAG_TILEOFFSETS, {8}},
                                 {TIFFTAG_TILEBYTECOUNTS, {std::uint32_t(few.size())}}});
  // A JPEG strip of 694 scans, each a pass over all the blocks of the picture.
  const std::string scans = jpegOf(8, 1, Bytes(64, 100), JpegCoding::everyBit);
  // 40,000 pages, each of which libtiff found by a walk from the first, and one page followed by
  // 39,999 reduced copies of it, which must be walked to the end.
  constexpr std::uint32_t pages = 40000;
  std::vector<TiffEntries> onePixel(pages, page(1, COMPRESSION_NONE, strips(1, 1)));
  std::vector<TiffEntries> reduced = onePixel;
  reduced[0] = page(16, COMPRESSION_NONE, strips(1, 256));
  for (TiffEntries& copy : reduced | std::views::drop(1))
    copy[TIFFTAG_SUBFILETYPE] = {FILETYPE_REDUCEDIMAGE};
  const std::string grey(256, '\x50');
  const std::pair<std::string, std::string> cases[] = {
      {fileOf(tiffFileOf(doubles, {wide}), "wide.tif"),
       "its samples decode to more than 2147483648 bytes, the most that a slice may have"},
      {fileOf(tiffFileOf(few, {tile}), "tile.tif"), "some of its samples are missing"},
      {fileOf(tiffFileOf(empty, {tall}), "tall.tif"),
       "its strips hold more bytes than the file, so some share theirs"},
      {fileOf(tiffFileOf(scans, {page(8, COMPRESSION_JPEG, strips(1, scans.size()))}), "scans.tif"),
       "the JPEG stream of a strip has more than 64 scans"},
      {fileOf(tiffFileOf(grey, onePixel), "pages.tif"),
       concat("it holds ", pages, " pages, but each file of a stack holds one z slice")},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(readInChild({path}, 10), "Cannot read the image file " + path + ": " + reason);
  }
  const std::string path = fileOf(tiffFileOf(grey, reduced), "reduced.tif");
  ASSERT_EQ(readInChild({path}, 10), "");
  EXPECT_EQ(bytesOf(read({path})), Bytes(3 * 256, 0x50));
}

/// What the stream codes `bytes` to, flushed as `flush` says.
std::string deflatedFurther(z_stream& stream, const std::string& bytes, int flush) {
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  char room[1 << 16];
  int result = Z_OK;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(room), stream.avail_out = sizeof room;
    result = deflate(&stream, flush);
    out.append(room, sizeof room - stream.avail_out);
  } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  return out;
}

/// A zlib stream of `first` and then zeros, `count` bytes in all, fewer than 1 MiB or a whole
/// number of MiB, made without holding them: after a full flush, which forgets what came before,
/// each further MiB of zeros deflates to the same bytes, so they are made once and repeated, and
/// the checksum made for the whole.
std::string zlibOfZerosAfter(const std::string& first, std::uint64_t count) {
  const std::uint64_t chunk = std::min<std::uint64_t>(count, 1 << 20);
  z_stream stream{};
  deflateInit(&stream, 9);
  const auto deflated = [&](const std::string& bytes, int flush) {
    return deflatedFurther(stream, bytes, flush);
  };
  const std::string head = first + std::string(chunk - first.size(), '\0'), zeros(chunk, '\0');
  std::string out = deflated(head, Z_FULL_FLUSH);
  const std::string again = deflated(zeros, Z_FULL_FLUSH);
  EXPECT_EQ(deflated(zeros, Z_FULL_FLUSH), again);
  for (std::uint64_t at = chunk; at < count; at += chunk) out += again;
  std::string end = deflated("", Z_FINISH);
  deflateEnd(&stream);
  end.resize(end.size() - 4);  // the checksum of what was given, and not of the whole
  uLong checksum = adler32(1, reinterpret_cast<const Bytef*>(head.data()), chunk);
  const uLong ofZeros = adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), chunk);
  for (std::uint64_t at = chunk; at < count; at += chunk) {
    checksum = adler32_combine(checksum, ofZeros, chunk);
  }
  for (int shift = 24; shift >= 0; shift -= 8) end += char(checksum >> shift & 0xff);
  return out + end;
}

TEST_F(StackFiles, ATiffTileFarLargerThanItsPictureCostsWhatThePictureCosts) {
  // One pixel of 16-bit RGBA in one Deflate tile of 256 to 16384 pixels square, 512 KB to 2 GB of
  // samples, all coded as a writer codes them: the pixel first, then zeros. Its colour is the
  // high byte of each of its samples, less one where the low byte is below it.
  const std::string pixel = "\x00\x12\x00\x80\xff\xfe\xff\xff"s;
  // A picture of one pixel across and `tiles` tiles down, each tile with its own copy of `stream`.
  const auto tiffOfTiles = [&](std::uint32_t side, const std::string& stream,
                               std::uint32_t tiles = 1) {
    std::vector<std::uint32_t> offsets, counts;
    std::string streams;
    for (std::uint32_t tile = 0; tile < tiles; ++tile) {
      offsets.push_back(8 + streams.size());
      counts.push_back(stream.size());
      streams += stream;
    }
    return tiffFileOf(streams, {{{TIFFTAG_IMAGEWIDTH, {1}},
                                 {TIFFTAG_IMAGELENGTH, {tiles == 1 ? 1 : side * tiles}},
                                 {TIFFTAG_BITSPERSAMPLE, {16, 16, 16, 16}},
                                 {TIFFTAG_SAMPLESPERPIXEL, {4}},
                                 {TIFFTAG_EXTRASAMPLES, {EXTRASAMPLE_UNASSALPHA}},
                                 {TIFFTAG_COMPRESSION, {COMPRESSION_ADOBE_DEFLATE}},
                                 {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_RGB}},
                                 {TIFFTAG_TILEWIDTH, {side}},
                                 {TIFFTAG_TILELENGTH, {side}},
                                 {TIFFTAG_TILEOFFSETS, offsets},
                                 {TIFFTAG_TILEBYTECOUNTS, counts}}});
  };
  for (const std::uint32_t side : {256, 1024, 2048, 16384}) {
    const std::uint64_t bytes = std::uint64_t{8} * side * side;
    const std::string path =
        fileOf(tiffOfTiles(side, zlibOfZerosAfter(pixel, bytes)), concat(side, ".tif"));
    // The tile is read as far as its first pixel, in a second and 40 MB at most, where decoding it
    // whole would take seconds and its size in memory.
    EXPECT_EQ(readInChild({path}, 3, 40 << 20), "") << side;
    EXPECT_EQ(bytesOf(read({path})), Bytes({0x11, 0x7f, 0xfe})) << side;
  }
  // Of a stream that ends before the pixel, or damaged in it, some samples are missing; past the
  // pixel, it is not read.
  const std::string whole = zlibStream(pixel + std::string(8 * 256 * 256 - 8, '\0'));
  const std::pair<std::string, std::string> streams[] = {
      {zlibStream(pixel.substr(0, 5)), "some of its samples are missing"},
      {whole.substr(0, 2), "some of its samples are missing"},
      {whole.substr(0, whole.size() / 2), ""},
  };
  for (const auto& [stream, reason] : streams) {
    const std::string path = fileOf(tiffOfTiles(256, stream), "cut.tif");
    EXPECT_EQ(readInChild({path}, 3),
              reason.empty() ? "" : "Cannot read the image file " + path + ": " + reason);
  }
  // A narrow picture in the tiles of 256 that a writer gives every picture: 1 x 16384 pixels,
  // 128 KB, in 64 tiles of 512 KB, 32 MB in all, each with the pixel first.
  const std::uint32_t side = 256, tiles = 64;
  const std::string narrow =
      fileOf(tiffOfTiles(side, zlibStream(pixel + std::string(8 * side * side - 8, '\0')), tiles),
             "narrow.tif");
  ASSERT_EQ(readInChild({narrow}, 1, 40 << 20), "");
  const Bytes bytes = bytesOf(read({narrow}));
  EXPECT_EQ(bytes.size(), 3 * side * tiles);
  EXPECT_EQ(std::ranges::count(bytes, 0x11), tiles);
}

/// Samples of the tile table: their bits and type, their count for each pixel, side by side or
/// in planes, and their kind of colour.
struct TileSamples {
  const char* what;
  int bits, format, perPixel, planar, photometric;
};

/// A picture of `width` x `height` pixels in tiles of `side` pixels square, or `length` long,
/// written by libtiff with this codec and predictor. Its samples vary along its rows and down,
/// and the tiles are padded past its right and bottom edges with samples of a value that it does
/// not have.
std::string tiledTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                      std::uint32_t side, const TileSamples& kind, int compression, int predictor,
                      std::uint32_t length = 0) {
  if (length == 0) length = side;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, int(width)},
                                   {TIFFTAG_IMAGELENGTH, int(height)},
                                   {TIFFTAG_BITSPERSAMPLE, kind.bits},
                                   {TIFFTAG_SAMPLEFORMAT, kind.format},
                                   {TIFFTAG_SAMPLESPERPIXEL, kind.perPixel},
                                   {TIFFTAG_PLANARCONFIG, kind.planar},
                                   {TIFFTAG_PHOTOMETRIC, kind.photometric},
                                   {TIFFTAG_COMPRESSION, compression},
                                   {TIFFTAG_TILEWIDTH, int(side)},
                                   {TIFFTAG_TILELENGTH, int(length)}}) {
    TIFFSetField(tiff, tag, value);
  }
  if (predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
  // The fastest presets: the padding of the largest tiles is hundreds of MB.
  if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
  if (compression == COMPRESSION_LZMA) TIFFSetField(tiff, TIFFTAG_LZMAPRESET, 0);
  if (compression == COMPRESSION_ZSTD) TIFFSetField(tiff, TIFFTAG_ZSTD_LEVEL, 1);
  if (compression == COMPRESSION_JPEG && kind.photometric == PHOTOMETRIC_YCBCR) {
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  const bool together = kind.planar == PLANARCONFIG_CONTIG;
  const std::size_t sampleBytes = kind.bits / 8, pieces = together ? kind.perPixel : 1;
  const std::uint32_t across = (width + side - 1) / side, down = (height + length - 1) / length;
  Bytes tile(TIFFTileSize64(tiff));
  for (std::uint32_t index = 0, count = TIFFNumberOfTiles(tiff); index < count; ++index) {
    const std::uint32_t plane = index / (across * down), left = index % across * side,
                        top = index % (across * down) / across * length;
    std::memset(tile.data(), 0xf5, tile.size());
    if (kind.photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG) {
      // Subsampled in blocks, of any bytes.
      for (std::size_t at = 0; at < tile.size(); ++at) tile[at] = (at * 7 + index) % 200 + 20;
    }
    const bool inBlocks = tile.size() < std::size_t{side} * length * pieces * sampleBytes;
    for (std::uint32_t y = top; y < std::min(height, top + length) && !inBlocks; ++y) {
      for (std::uint32_t x = left; x < std::min(width, left + side); ++x) {
        for (std::size_t piece = 0; piece < pieces; ++piece) {
          const std::size_t sample = together ? piece : plane;
          const std::uint32_t value = (x * 7 + y * 13 + sample * 61) % 200 + 20;
          unsigned char* at =
              tile.data() + (((y - top) * side + x - left) * pieces + piece) * sampleBytes;
          if (kind.format == SAMPLEFORMAT_IEEEFP && sampleBytes == 8) {
            const double fraction = value / 255.0;
            std::memcpy(at, &fraction, sizeof fraction);
          } else if (kind.format == SAMPLEFORMAT_IEEEFP) {
            const float fraction = value / 255.0f;
            std::memcpy(at, &fraction, sizeof fraction);
          } else if (sampleBytes == 2) {
            const std::uint16_t wide = value * 257 + x % 100;
            std::memcpy(at, &wide, sizeof wide);
          } else {
            *at = static_cast<unsigned char>(value);
          }
        }
      }
    }
    EXPECT_GT(TIFFWriteEncodedTile(tiff, index, tile.data(), std::ssize(tile)), 0) << path;
  }
  TIFFClose(tiff);
  return path;
}

/// The byte of a floating-point sample, as a slice takes it: of its fraction of 1, within 0 to 1.
unsigned char byteOfFraction(double value) {
  return static_cast<unsigned char>(value > 0 ? std::min(value, 1.0) * 255 : 0);
}

/// The RGB bytes of a tiled TIFF file of grey or RGB integers or floating-point numbers from its
/// bottom row up, from the tiles that libtiff decodes whole, each integer scaled to a byte and
/// rounded down.
Bytes libtiffTiles(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  std::uint32_t width = 0, height = 0, side = 0, length = 0;
  std::uint16_t bits = 0, perPixel = 0, planar = 0, photometric = 0, format = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &side);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &length);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &perPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  if (photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const bool together = planar == PLANARCONFIG_CONTIG;
  const std::size_t pieces = together ? perPixel : 1, sampleBytes = bits / 8;
  const std::uint32_t across = (width + side - 1) / side, down = (height + length - 1) / length;
  Bytes rgb(std::size_t{3} * width * height), tile(TIFFTileSize64(tiff));
  for (std::uint32_t index = 0, count = TIFFNumberOfTiles(tiff); index < count; ++index) {
    EXPECT_GT(TIFFReadEncodedTile(tiff, index, tile.data(), -1), 0) << path;
    const std::uint32_t plane = index / (across * down), left = index % across * side,
                        top = index % (across * down) / across * length;
    for (std::uint32_t y = top; y < std::min(height, top + length); ++y) {
      for (std::uint32_t x = left; x < std::min(width, left + side); ++x) {
        for (std::size_t piece = 0; piece < pieces; ++piece) {
          const unsigned char* at =
              tile.data() + (((y - top) * side + x - left) * pieces + piece) * sampleBytes;
          std::uint16_t wide = 0;
          float single = 0;
          double fraction = 0;
          if (sampleBytes == 2) std::memcpy(&wide, at, sizeof wide);
          if (sampleBytes == 4) std::memcpy(&single, at, sizeof single), fraction = single;
          if (sampleBytes == 8) std::memcpy(&fraction, at, sizeof fraction);
          const auto byte =
              static_cast<unsigned char>(format == SAMPLEFORMAT_IEEEFP ? byteOfFraction(fraction)
                                         : sampleBytes == 2            ? wide * 255 / 65535
                                                                       : *at);
          const std::size_t pixel = std::size_t{height - 1 - y} * width + x,
                            sample = together ? piece : plane;
          for (std::size_t channel = 0; channel < 3; ++channel) {
            if (perPixel == 1 || channel == sample) rgb[3 * pixel + channel] = byte;
          }
        }
      }
    }
  }
  TIFFClose(tiff);
  return rgb;
}

TEST_F(StackFiles, TiffTilesOfAnySizeReadTrueInEveryCodec) {
  constexpr TileSamples grey{
      "grey", 8, SAMPLEFORMAT_UINT, 1, PLANARCONFIG_CONTIG, PHOTOMETRIC_MINISBLACK},
      rgb16{"16-bit RGB", 16, SAMPLEFORMAT_UINT, 3, PLANARCONFIG_CONTIG, PHOTOMETRIC_RGB},
      planes{"RGB in planes", 8, SAMPLEFORMAT_UINT, 3, PLANARCONFIG_SEPARATE, PHOTOMETRIC_RGB},
      ycbcr{"YCbCr", 8, SAMPLEFORMAT_UINT, 3, PLANARCONFIG_CONTIG, PHOTOMETRIC_YCBCR};
  struct Codec {
    int compression, predictor;
  };
  const Codec lossless[] = {{COMPRESSION_NONE, PREDICTOR_NONE},
                            {COMPRESSION_PACKBITS, PREDICTOR_NONE},
                            {COMPRESSION_LZW, PREDICTOR_NONE},
                            {COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
                            {COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE},
                            {COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
                            {COMPRESSION_LZMA, PREDICTOR_NONE},
                            {COMPRESSION_LZMA, PREDICTOR_HORIZONTAL},
                            {COMPRESSION_ZSTD, PREDICTOR_NONE},
                            {COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL}};
  const std::pair<std::uint32_t, std::uint32_t> pictures[] = {
      {1, 1}, {10, 10}, {300, 200}, {5000, 3}};
  struct Row {
    TileSamples kind;
    std::vector<std::uint32_t> sides;
    std::vector<Codec> codecs;
  };
  std::vector<Codec> all(std::begin(lossless), std::end(lossless));
  all.push_back({COMPRESSION_JPEG, PREDICTOR_NONE});
  const Row rows[] = {
      {grey, {16, 256, 4096}, all},
      {rgb16, {16, 2048}, {std::begin(lossless), std::end(lossless)}},
      {planes, {16, 1024}, {std::begin(lossless), std::end(lossless)}},
      {ycbcr, {16, 2048}, {{COMPRESSION_JPEG, PREDICTOR_NONE}}},
  };
  for (const Row& row : rows) {
    for (const auto& [width, height] : pictures) {
      for (const std::uint32_t side : row.sides) {
        for (const auto& [compression, predictor] : row.codecs) {
          const std::string path = tiledTiff(folder + "tiled.tif", width, height, side, row.kind,
                                             compression, predictor);
          EXPECT_EQ(bytesOf(read({path})), libtiffTiles(path))
              << row.kind.what << ", " << width << " x " << height << " in tiles of " << side
              << ", codec " << compression << ", predictor " << predictor;
        }
      }
    }
  }
  // Tiles of 16384 pixels across, 256 long in every codec, and square, 256 MB, in those whose
  // writers are quick, for the widest picture; and floating-point numbers under their predictor,
  // against the same picture in tiles that it fills.
  for (const auto& [compression, predictor] : all) {
    const bool quick = predictor == PREDICTOR_NONE &&
                       (compression == COMPRESSION_NONE || compression == COMPRESSION_ZSTD);
    for (const std::uint32_t length : {256, 16384}) {
      if (length == 16384 && !quick) continue;
      const std::string path =
          tiledTiff(folder + "tiled.tif", 5000, 3, 16384, grey, compression, predictor, length);
      EXPECT_EQ(bytesOf(read({path})), libtiffTiles(path))
          << "in tiles of 16384 x " << length << ", codec " << compression << ", predictor "
          << predictor;
    }
  }
  constexpr TileSamples floats{
      "floats", 32, SAMPLEFORMAT_IEEEFP, 1, PLANARCONFIG_CONTIG, PHOTOMETRIC_MINISBLACK};
  for (const auto& [width, height] : pictures) {
    const Bytes filled = bytesOf(read({tiledTiff(folder + "filled.tif", width, height, 16, floats,
                                                 COMPRESSION_NONE, PREDICTOR_NONE)}));
    for (const int compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_ZSTD}) {
      const std::string path = tiledTiff(folder + "tiled.tif", width, height, 2048, floats,
                                         compression, PREDICTOR_FLOATINGPOINT);
      EXPECT_EQ(bytesOf(read({path})), filled) << width << " x " << height << ", " << compression;
    }
  }
}

TEST_F(StackFiles, FloatingPointTiffTilesUnderTheirPredictorReadTrue) {
  // The floating-point predictor codes the bytes of a whole tile row together, so each row is
  // decoded whole and cut to the picture after: floats and doubles, grey, RGB and RGB in planes,
  // in tiles that the picture fills or that stand far out of it, to its right, below, or both,
  // against libtiff's decoding of each tile whole.
  struct Tiles {
    std::uint32_t side, length;
    std::vector<int> codecs;
  };
  const std::vector<int> every{COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZMA,
                               COMPRESSION_ZSTD};
  const Tiles tilings[] = {{16, 16, every}, {256, 256, every}, {16384, 16, {COMPRESSION_ZSTD}}};
  const std::pair<std::uint32_t, std::uint32_t> pictures[] = {
      {1, 1}, {10, 10}, {300, 200}, {5000, 3}};
  for (const int bits : {32, 64}) {
    for (const auto& [perPixel, planar] : {std::pair{1, PLANARCONFIG_CONTIG},
                                           {3, PLANARCONFIG_CONTIG},
                                           {3, PLANARCONFIG_SEPARATE}}) {
      const TileSamples kind{
          "floats", bits,   SAMPLEFORMAT_IEEEFP,
          perPixel, planar, perPixel == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB};
      for (const auto& [width, height] : pictures) {
        for (const auto& [side, length, codecs] : tilings) {
          for (const int compression : codecs) {
            const std::string path = tiledTiff(folder + "tiled.tif", width, height, side, kind,
                                               compression, PREDICTOR_FLOATINGPOINT, length);
            EXPECT_EQ(bytesOf(read({path})), libtiffTiles(path))
                << bits << "-bit, " << perPixel << " in planar " << planar << ", " << width << " x "
                << height << " in tiles of " << side << " x " << length << ", codec "
                << compression;
          }
        }
      }
    }
  }
}

/// A row of samples as the floating-point predictor codes it: its bytes in planes, the most
/// significant of each sample first, each plane's byte less the one `stride` before it.
std::string floatPredicted(const std::string& samples, std::size_t sampleBytes,
                           std::size_t stride) {
  const std::size_t count = samples.size() / sampleBytes;
  std::string coded(samples.size(), '\0');
  for (std::size_t sample = 0; sample < count; ++sample) {
    for (std::size_t byte = 0; byte < sampleBytes; ++byte) {
      coded[byte * count + sample] = samples[sample * sampleBytes + sampleBytes - 1 - byte];
    }
  }
  for (std::size_t at = coded.size() - 1; at >= stride; --at) coded[at] -= coded[at - stride];
  return coded;
}

/// A zlib stream of rows, `kinds[rows[i]]` the i-th: each after a full flush, which forgets what
/// came before, so that each kind deflates to the same bytes wherever it stands and is deflated
/// once, and the checksum made for the whole.
std::string zlibOfRows(const std::vector<std::string>& kinds,
                       const std::vector<std::size_t>& rows) {
  z_stream stream{};
  deflateInit(&stream, 1);
  const auto deflated = [&](const std::string& bytes, int flush) {
    return deflatedFurther(stream, bytes, flush);
  };
  std::string out = deflated("", Z_FULL_FLUSH);  // the header
  std::vector<std::string> coded;
  for (const std::string& kind : kinds) coded.push_back(deflated(kind, Z_FULL_FLUSH));
  std::string end = deflated("", Z_FINISH);
  deflateEnd(&stream);
  end.resize(end.size() - 4);  // the checksum of the kinds, and not of the rows
  uLong checksum = adler32(0, nullptr, 0);
  for (const std::size_t row : rows) {
    out += coded[row];
    const std::string& kind = kinds[row];
    checksum = adler32_combine(checksum,
                               adler32(1, reinterpret_cast<const Bytef*>(kind.data()), kind.size()),
                               static_cast<z_off_t>(kind.size()));
  }
  for (int shift = 24; shift >= 0; shift -= 8) end += char(checksum >> shift & 0xff);
  return out + end;
}

TEST_F(StackFiles, AFloatingPointTiffTileFarLargerThanItsPictureCostsARowAtATime) {
  // Pictures of 3 x 5000 and 5000 x 3 pixels in one Deflate tile of 16384 x 16384 floats or
  // doubles under their predictor, 1 to 6 GB decoded whole, of which the picture's rows, up to
  // 2 GB, are decoded a row at a time, and none past them. A sample is (x 7 + y 13 + c 61) % 200 +
  // 20 over 255, so that a row is one of 200, and the tile is padded with zeros.
  constexpr std::uint32_t side = 16384;
  struct Case {
    std::uint32_t width, height, bits, perPixel;
  };
  for (const auto& [width, height, bits, perPixel] :
       {Case{3, 5000, 32, 1}, {5000, 3, 32, 1}, {3, 5000, 64, 1}, {3, 5000, 32, 3}}) {
    const std::size_t sampleBytes = bits / 8, count = std::size_t{side} * perPixel;
    const auto valueOf = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return ((x * 7 + y * 13 + c * 61) % 200 + 20) / 255.0;
    };
    std::vector<std::string> kinds;
    for (std::uint32_t y = 0; y < std::min(height, 200u); ++y) {
      std::string samples(count * sampleBytes, '\0');
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint32_t c = 0; c < perPixel; ++c) {
          const double value = valueOf(x, y, c);
          const float single = float(value);
          std::memcpy(samples.data() + (std::size_t{x} * perPixel + c) * sampleBytes,
                      bits == 32 ? static_cast<const void*>(&single) : &value, sampleBytes);
        }
      }
      kinds.push_back(floatPredicted(samples, sampleBytes, perPixel));
    }
    kinds.emplace_back(count * sampleBytes, '\0');  // the padding's rows
    std::vector<std::size_t> rows;
    for (std::uint32_t y = 0; y < side; ++y)
      rows.push_back(y < height ? y % 200 : kinds.size() - 1);
    const std::string stream = zlibOfRows(kinds, rows);
    const std::string path = fileOf(
        tiffFileOf(stream, {{{TIFFTAG_IMAGEWIDTH, {width}},
                             {TIFFTAG_IMAGELENGTH, {height}},
                             {TIFFTAG_BITSPERSAMPLE, std::vector<std::uint32_t>(perPixel, bits)},
                             {TIFFTAG_SAMPLEFORMAT,
                              std::vector<std::uint32_t>(perPixel, SAMPLEFORMAT_IEEEFP)},
                             {TIFFTAG_SAMPLESPERPIXEL, {perPixel}},
                             {TIFFTAG_COMPRESSION, {COMPRESSION_ADOBE_DEFLATE}},
                             {TIFFTAG_PREDICTOR, {PREDICTOR_FLOATINGPOINT}},
                             {TIFFTAG_PHOTOMETRIC,
                              {static_cast<std::uint32_t>(perPixel == 1 ? PHOTOMETRIC_MINISBLACK
                                                                        : PHOTOMETRIC_RGB)}},
                             {TIFFTAG_TILEWIDTH, {side}},
                             {TIFFTAG_TILELENGTH, {side}},
                             {TIFFTAG_TILEOFFSETS, {8}},
                             {TIFFTAG_TILEBYTECOUNTS, {std::uint32_t(stream.size())}}}}),
        "floats.tif");
    const std::string what = concat(width, " x ", height, " of ", perPixel, " ", bits, "-bit");
    // Decoding the tile's rows whole would take seconds and their size in memory.
    ASSERT_EQ(readInChild({path}, 10, 120 << 20), "") << what;
    Bytes expected;
    for (std::uint32_t y = height; y-- > 0;) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint32_t c = 0; c < 3; ++c) {
          const double value = valueOf(x, y, perPixel == 1 ? 0 : c);
          expected.push_back(byteOfFraction(bits == 32 ? float(value) : value));
        }
      }
    }
    EXPECT_EQ(bytesOf(read({path})), expected) << what;
  }
}

/// The RGB bytes of a TIFF file from its bottom row up, as libtiff's tools read it, or nothing if
/// they refuse it.
std::optional<Bytes> libtiffReads(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  const bool read =
      TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_BOTLEFT, 1);
  TIFFClose(tiff);
  if (!read) return {};
  Bytes rgb;
  for (const std::uint32_t abgr : raster) {
    rgb.insert(rgb.end(), {std::uint8_t(TIFFGetR(abgr)), std::uint8_t(TIFFGetG(abgr)),
                           std::uint8_t(TIFFGetB(abgr))});
  }
  return rgb;
}

TEST_F(StackFiles, APaddedLastTiffStripReadsAsTheExactOneInEveryKindOfColour) {
  // 37 x 23 pixels in Deflate strips of 5 rows, whose last codes 5 rows where 3 are the
  // picture's, as some writers pad it, or exactly its 3 rows (4 where YCbCr is subsampled 2 x 2),
  // which libtiff reads true; the rows past the picture differ from those before them. Libtiff
  // itself reads the padded strip as its first bytes and the last strip's before.
  constexpr std::uint32_t width = 37, height = 23, rows = 5;
  struct Kind {
    const char* what;
    int photometric, perPixel, planar;
  };
  const Kind kinds[] = {
      {"grey", PHOTOMETRIC_MINISBLACK, 1, PLANARCONFIG_CONTIG},
      {"CMYK", PHOTOMETRIC_SEPARATED, 4, PLANARCONFIG_CONTIG},
      {"CMYK in planes", PHOTOMETRIC_SEPARATED, 4, PLANARCONFIG_SEPARATE},
      {"YCbCr subsampled 2 x 2", PHOTOMETRIC_YCBCR, 3, PLANARCONFIG_CONTIG},
      {"CIE L*a*b*", PHOTOMETRIC_CIELAB, 3, PLANARCONFIG_CONTIG},
  };
  std::mt19937 random(11);
  for (const auto& [what, photometric, perPixel, planar] : kinds) {
    std::vector<std::string> strips;
    const auto write = [&](const std::string& path, bool padded) {
      TIFF* tiff = TIFFOpen(path.c_str(), "w");
      for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, int(width)},
                                       {TIFFTAG_IMAGELENGTH, int(height)},
                                       {TIFFTAG_BITSPERSAMPLE, 8},
                                       {TIFFTAG_SAMPLESPERPIXEL, perPixel},
                                       {TIFFTAG_PLANARCONFIG, planar},
                                       {TIFFTAG_PHOTOMETRIC, photometric},
                                       {TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE},
                                       {TIFFTAG_ROWSPERSTRIP, int(rows)}}) {
        TIFFSetField(tiff, tag, value);
      }
      if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
      const std::uint32_t count = TIFFNumberOfStrips(tiff), down = (height + rows - 1) / rows;
      for (std::uint32_t strip = 0; strip < count; ++strip) {
        if (strips.size() == strip) {
          strips.emplace_back(TIFFVStripSize(tiff, rows), '\0');
          for (char& sample : strips.back()) sample = char(random() % 256);
        }
        const std::string samples =
            (strip + 1) % down != 0 || padded
                ? strips[strip]
                : strips[strip].substr(0, TIFFVStripSize(tiff, height - (down - 1) * rows));
        const std::string stream = zlibStream(samples);
        TIFFWriteRawStrip(tiff, strip, const_cast<char*>(stream.data()), std::ssize(stream));
      }
      TIFFClose(tiff);
      return path;
    };
    const std::string exact = write(folder + "exact.tif", false),
                      padded = write(folder + "padded.tif", true);
    const std::optional<Bytes> expected = libtiffReads(exact);
    ASSERT_TRUE(expected) << what;
    EXPECT_EQ(bytesOf(read({exact})), *expected) << what;
    EXPECT_EQ(bytesOf(read({padded})), *expected) << what;
    EXPECT_NE(libtiffReads(padded), expected) << what;
  }
}

TEST_F(StackFiles, TiffTilesOfEveryKindOfColourReadAsLibtiffConvertsThem) {
  // The kinds that libtiff converts, in tiles that stand far out of the picture or not, against
  // libtiff's conversion of the same file; and those that it has no routine for, refused.
  const TileSamples kinds[] = {
      {"CMYK", 8, SAMPLEFORMAT_UINT, 4, PLANARCONFIG_CONTIG, PHOTOMETRIC_SEPARATED},
      {"CMYK in planes", 8, SAMPLEFORMAT_UINT, 4, PLANARCONFIG_SEPARATE, PHOTOMETRIC_SEPARATED},
      {"CIE L*a*b*", 8, SAMPLEFORMAT_UINT, 3, PLANARCONFIG_CONTIG, PHOTOMETRIC_CIELAB},
      {"YCbCr subsampled 2 x 2", 8, SAMPLEFORMAT_UINT, 3, PLANARCONFIG_CONTIG, PHOTOMETRIC_YCBCR},
  };
  const std::pair<std::uint32_t, std::uint32_t> pictures[] = {{1, 1}, {37, 23}, {5000, 3}};
  const std::pair<int, int> codecs[] = {{COMPRESSION_NONE, PREDICTOR_NONE},
                                        {COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE},
                                        {COMPRESSION_LZW, PREDICTOR_HORIZONTAL}};
  for (const TileSamples& kind : kinds) {
    for (const auto& [width, height] : pictures) {
      for (const std::uint32_t side : {16, 2048}) {
        std::vector<std::pair<int, int>> ofKind(std::begin(codecs), std::end(codecs));
        // Libtiff's codec, which decodes whole rows of a tile, as many as it is asked for.
        if (kind.photometric == PHOTOMETRIC_SEPARATED && kind.planar == PLANARCONFIG_CONTIG) {
          ofKind.emplace_back(COMPRESSION_JPEG, PREDICTOR_NONE);
        }
        for (const auto& [compression, predictor] : ofKind) {
          const std::string path =
              tiledTiff(folder + "tiled.tif", width, height, side, kind, compression, predictor);
          const std::optional<Bytes> expected = libtiffReads(path);
          ASSERT_TRUE(expected) << kind.what;
          EXPECT_EQ(bytesOf(read({path})), *expected)
              << kind.what << ", " << width << " x " << height << " in tiles of " << side
              << ", codec " << compression << ", predictor " << predictor;
        }
      }
    }
  }
  const std::pair<TileSamples, std::string> refused[] = {
      {{"Lab in planes", 8, SAMPLEFORMAT_UINT, 3, PLANARCONFIG_SEPARATE, PHOTOMETRIC_CIELAB},
       "its samples are 8-bit unsigned integers of CIE L*a*b* colours in planes, which cannot be "
       "read"},
      {{"16-bit CMYK", 16, SAMPLEFORMAT_UINT, 4, PLANARCONFIG_CONTIG, PHOTOMETRIC_SEPARATED},
       "its samples are 16-bit unsigned integers of CMYK colours, which cannot be read"},
      {{"16-bit CMYK in planes", 16, SAMPLEFORMAT_UINT, 4, PLANARCONFIG_SEPARATE,
        PHOTOMETRIC_SEPARATED},
       "its samples are 16-bit unsigned integers of CMYK colours in planes, which cannot be read"},
  };
  for (const auto& [kind, reason] : refused) {
    const std::string path = tiledTiff(folder + "refused.tif", 37, 23, 16, kind,
                                       COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE);
    EXPECT_ERROR(read({path}), ErrUserError, "Cannot read the image file " + path + ": " + reason);
  }
}

TEST_F(StackFiles, ATiffStripOfLzwCodesForMoreSamplesThanItHoldsIsRefusedInEitherBitOrder) {
  // Codes of 9 bits, from the high bit: the table's clearing, `zeros` literal zeros, its end.
  const auto lzwOfZeros = [](int zeros) {
    std::vector<int> codes{256};
    codes.insert(codes.end(), zeros, 0);
    codes.push_back(257);
    std::string bytes((9 * codes.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < 9 * codes.size(); ++i) {
      if (codes[i / 9] >> (8 - i % 9) & 1) bytes[i / 8] |= char(0x80 >> i % 8);
    }
    return bytes;
  };
  // With FillOrder 2 each byte is stored with its bits the other way round.
  const auto fileOfZeros = [&](int zeros, std::uint32_t fillOrder) {
    std::string codes = lzwOfZeros(zeros);
    if (fillOrder == FILLORDER_LSB2MSB) {
      for (char& byte : codes) byte = char(TIFFGetBitRevTable(1)[static_cast<unsigned char>(byte)]);
    }
    return tiffFileOf(codes, {{{TIFFTAG_IMAGEWIDTH, {4}},
                               {TIFFTAG_IMAGELENGTH, {4}},
                               {TIFFTAG_BITSPERSAMPLE, {8}},
                               {TIFFTAG_COMPRESSION, {COMPRESSION_LZW}},
                               {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}},
                               {TIFFTAG_FILLORDER, {fillOrder}},
                               {TIFFTAG_STRIPOFFSETS, {8}},
                               {TIFFTAG_STRIPBYTECOUNTS, {std::uint32_t(codes.size())}}}});
  };
  for (const std::uint32_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
    EXPECT_EQ(tryReading(fileOfZeros(16, fillOrder)), Bytes(3 * 16, 0)) << fillOrder;
    // Libtiff stops at the 16 samples that it asks for, and would take the file for its start.
    EXPECT_ERROR(
        read({fileOf(fileOfZeros(40, fillOrder))}), ErrUserError,
        "Cannot read the image file " + folder + "file: it has more samples than its header says");
  }
}

/// A TIFF file of one plane of greys, 16 pixels wide, in strips of 4 rows, the last of 2, from
/// these samples of `bits` each, written by libtiff with these tags.
std::string greyTiff(const std::string& path, int bits, int format, const Bytes& samples,
                     const std::vector<std::pair<ttag_t, int>>& tags) {
  constexpr int width = 16;
  const int rowBytes = width * bits / 8, height = static_cast<int>(samples.size()) / rowBytes;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                   {TIFFTAG_IMAGELENGTH, height},
                                   {TIFFTAG_BITSPERSAMPLE, bits},
                                   {TIFFTAG_SAMPLEFORMAT, format},
                                   {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
                                   {TIFFTAG_ROWSPERSTRIP, 4}}) {
    TIFFSetField(tiff, tag, value);
  }
  for (const auto& [tag, value] : tags) TIFFSetField(tiff, tag, value);
  Bytes rows = samples;  // which a predictor changes as it writes them
  for (int y = 0; y < height; ++y) TIFFWriteScanline(tiff, rows.data() + y * rowBytes, y, 0);
  TIFFClose(tiff);
  return path;
}

TEST_F(StackFiles, ATiffFileOfEachCodecReadsAsThePlainOneInEitherBitOrder) {
  struct Samples {
    int bits, format;
    Bytes bytes;
  };
  std::mt19937 random(3);
  const auto randomBytes = [&](std::size_t count) {
    Bytes bytes(count);
    for (unsigned char& byte : bytes) byte = random() % 256;
    return bytes;
  };
  Bytes fractions(16 * 10 * 4);
  for (std::size_t i = 0; i < fractions.size(); i += 4) {
    const float value = float(random() % 1000) / 999;
    std::memcpy(fractions.data() + i, &value, 4);
  }
  const Samples ones{1, SAMPLEFORMAT_UINT, randomBytes(2 * 10)},
      bytes{8, SAMPLEFORMAT_UINT, randomBytes(16 * 10)},
      shorts{16, SAMPLEFORMAT_UINT, randomBytes(32 * 10)},
      floats{32, SAMPLEFORMAT_IEEEFP, fractions};
  struct Case {
    const Samples& samples;
    int compression, predictor;
  };
  const Case cases[] = {
      {ones, COMPRESSION_NONE, PREDICTOR_NONE},
      {ones, COMPRESSION_PACKBITS, PREDICTOR_NONE},
      {ones, COMPRESSION_LZW, PREDICTOR_NONE},
      {ones, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE},
      {bytes, COMPRESSION_NONE, PREDICTOR_NONE},
      {bytes, COMPRESSION_PACKBITS, PREDICTOR_NONE},
      {bytes, COMPRESSION_LZW, PREDICTOR_NONE},
      {bytes, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {bytes, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE},
      {bytes, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
      {bytes, COMPRESSION_LZMA, PREDICTOR_NONE},
      {bytes, COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL},
      {shorts, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
      {shorts, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
      {shorts, COMPRESSION_LZMA, PREDICTOR_HORIZONTAL},
      {floats, COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT},
      {floats, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT},
      {floats, COMPRESSION_ZSTD, PREDICTOR_FLOATINGPOINT},
  };
  for (const auto& [samples, compression, predictor] : cases) {
    const Bytes plain = bytesOf(
        read({greyTiff(folder + "plain.tif", samples.bits, samples.format, samples.bytes, {})}));
    for (const int fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
      const std::string path =
          greyTiff(folder + "coded.tif", samples.bits, samples.format, samples.bytes,
                   {{TIFFTAG_COMPRESSION, compression},
                    {TIFFTAG_PREDICTOR, predictor},
                    {TIFFTAG_FILLORDER, fillOrder}});
      EXPECT_EQ(bytesOf(read({path})), plain)
          << samples.bits << "-bit samples, compression " << compression << ", predictor "
          << predictor << ", fill order " << fillOrder;
    }
  }
}

/// An xz stream of these bytes whose one block names a dictionary of this size, which its decoder
/// takes room for whatever it decodes.
std::string xzStreamOf(const std::string& bytes, std::uint32_t dictionary) {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 0);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string stream(bytes.size() + 1024, '\0');
  std::size_t size = 0;
  const lzma_ret encoded = lzma_stream_buffer_encode(
      filters, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()),
      bytes.size(), reinterpret_cast<std::uint8_t*>(stream.data()), &size, stream.size());
  stream.resize(size);
  // The block header, after the stream's, written again with the dictionary.
  auto* header = reinterpret_cast<std::uint8_t*>(stream.data()) + LZMA_STREAM_HEADER_SIZE;
  lzma_filter read[LZMA_FILTERS_MAX + 1];
  lzma_block block{};
  block.check = LZMA_CHECK_CRC32;
  block.filters = read;
  block.header_size = lzma_block_header_size_decode(*header);
  const lzma_ret decoded = lzma_block_header_decode(&block, nullptr, header);
  static_cast<lzma_options_lzma*>(read[0].options)->dict_size = dictionary;
  const lzma_ret rewritten = lzma_block_header_encode(&block, header);
  lzma_filters_free(read, nullptr);
  if (encoded != LZMA_OK || decoded != LZMA_OK || rewritten != LZMA_OK) {
    throw std::runtime_error("no xz stream");
  }
  return stream;
}

TEST_F(StackFiles, ATiffStreamThatAsksForMoreMemoryThanItsStripCallsForIsRefusedForThat) {
  const Bytes greys = rowsOf(*randomImage({16, 4, 1}), 1);
  const std::string samples(greys.begin(), greys.end());
  // A ZSTD frame of one block of the samples as they are, after a window of 2^10 + 10 bytes.
  const auto zstdFrame = [&](int windowLog) {
    return "\x28\xb5\x2f\xfd\x00"s + char((windowLog - 10) << 3) + "\x01\x02\x00"s + samples;
  };
  const auto tiffOfStream = [&](const std::string& name, const std::string& stream,
                                std::uint32_t compression) {
    return fileOf(tiffFileOf(stream, {{{TIFFTAG_IMAGEWIDTH, {16}},
                                       {TIFFTAG_IMAGELENGTH, {4}},
                                       {TIFFTAG_BITSPERSAMPLE, {8}},
                                       {TIFFTAG_COMPRESSION, {compression}},
                                       {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}},
                                       {TIFFTAG_STRIPOFFSETS, {8}},
                                       {TIFFTAG_STRIPBYTECOUNTS, {std::uint32_t(stream.size())}}}}),
                  name);
  };
  const std::string cannot = "Cannot read the image file " + folder;
  const Bytes plain =
      bytesOf(read({greyTiff(folder + "plain.tif", 8, SAMPLEFORMAT_UINT, greys, {})}));
  // The largest dictionary that sound writers name, and the window of zstd's level 19, read in a
  // child whose memory would not hold the refused ones.
  const std::pair<std::string, std::string> cases[] = {
      {tiffOfStream("lzma.tif", xzStreamOf(samples, 64 << 20), COMPRESSION_LZMA), ""},
      {tiffOfStream("lzma4g.tif", xzStreamOf(samples, 0xffffffff), COMPRESSION_LZMA),
       cannot + "lzma4g.tif: its LZMA stream asks for a dictionary of 4 GiB"},
      {tiffOfStream("zstd.tif", zstdFrame(23), COMPRESSION_ZSTD), ""},
      {tiffOfStream("zstd2g.tif", zstdFrame(31), COMPRESSION_ZSTD),
       cannot + "zstd2g.tif: its ZSTD stream asks for a window of 2 GiB"},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(readInChild({path}, 10), reason);
    if (reason.empty()) {
      EXPECT_EQ(bytesOf(read({path})), plain) << path;
    }
  }
}

TEST_F(StackFiles, LibtiffsComplaintsAreToldWholeOnOneLineOrInOurWords) {
  // A tile of LZW codes cut in half. Libtiff says that a strip has no code of its end, and names
  // a strip that is not there.
  const Bytes samples = rowsOf(*randomImage({16, 16, 1}), 1);
  TIFF* tiff = TIFFOpen((folder + "file").c_str(), "w");
  for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, 16},
                                   {TIFFTAG_IMAGELENGTH, 16},
                                   {TIFFTAG_BITSPERSAMPLE, 8},
                                   {TIFFTAG_COMPRESSION, COMPRESSION_LZW},
                                   {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
                                   {TIFFTAG_TILEWIDTH, 16},
                                   {TIFFTAG_TILELENGTH, 16}}) {
    TIFFSetField(tiff, tag, value);
  }
  TIFFWriteEncodedTile(tiff, 0, const_cast<unsigned char*>(samples.data()), std::ssize(samples));
  TIFFClose(tiff);
  tiff = TIFFOpen((folder + "file").c_str(), "r");
  std::string codes(TIFFGetStrileByteCount(tiff, 0), '\0');
  TIFFReadRawTile(tiff, 0, codes.data(), std::ssize(codes));
  TIFFClose(tiff);
  codes.resize(codes.size() / 2);
  const std::uint32_t cut = codes.size();
  const TiffEntries lzw{{TIFFTAG_IMAGEWIDTH, {16}},
                        {TIFFTAG_IMAGELENGTH, {16}},
                        {TIFFTAG_BITSPERSAMPLE, {8}},
                        {TIFFTAG_COMPRESSION, {COMPRESSION_LZW}},
                        {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}},
                        {TIFFTAG_TILEWIDTH, {16}},
                        {TIFFTAG_TILELENGTH, {16}},
                        {TIFFTAG_TILEOFFSETS, {8}},
                        {TIFFTAG_TILEBYTECOUNTS, {cut}}};
  // A JPEG strip of colours at full resolution, where the header says that their hues have half.
  const std::string full = jpegOf(16, 3, Bytes(16 * 16 * 3, 60), JpegCoding::baseline, 95, true);
  const TiffEntries halves{{TIFFTAG_IMAGEWIDTH, {16}},
                           {TIFFTAG_IMAGELENGTH, {16}},
                           {TIFFTAG_BITSPERSAMPLE, {8, 8, 8}},
                           {TIFFTAG_SAMPLESPERPIXEL, {3}},
                           {TIFFTAG_COMPRESSION, {COMPRESSION_JPEG}},
                           {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_YCBCR}},
                           {TIFFTAG_YCBCRSUBSAMPLING, {2, 2}},
                           {TIFFTAG_STRIPOFFSETS, {8}},
                           {TIFFTAG_STRIPBYTECOUNTS, {std::uint32_t(full.size())}}};
  // Directories that libtiff refuses as it reads them, of a grey 16 x 16 picture in one strip.
  const auto grey = [&](TiffEntries changed) {
    TiffEntries entries{
        {TIFFTAG_IMAGEWIDTH, {16}},   {TIFFTAG_IMAGELENGTH, {16}},
        {TIFFTAG_BITSPERSAMPLE, {8}}, {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}},
        {TIFFTAG_STRIPOFFSETS, {8}},  {TIFFTAG_STRIPBYTECOUNTS, {256}}};
    for (auto& [tag, values] : changed) entries[tag] = values;
    return tiffFileOf(std::string(256, '\x40'), {entries});
  };
  const std::pair<std::string, std::string> cases[] = {
      {grey({{TIFFTAG_ROWSPERSTRIP, {0}}}),
       "its RowsPerStrip is 0, but a strip holds one row or more"},
      {grey({{TIFFTAG_SAMPLESPERPIXEL, {0}}}),
       "its SamplesPerPixel is 0, but a pixel has one sample or more"},
      {grey({{TIFFTAG_EXTRASAMPLES, {0, 0}}}),
       "its ExtraSamples name 2 samples, more than its pixels have"},
      {grey({{TIFFTAG_FILLORDER, {0}}}), "its FillOrder is 0, but only 1 and 2 are known"},
      {grey({{TIFFTAG_FILLORDER, {3}}}), "its FillOrder is 3, but only 1 and 2 are known"},
      {tiffFileOf(codes, {lzw}), "its compressed samples are damaged (their stream is cut short)"},
      {tiffFileOf(full, {halves}), "Improper JPEG sampling factors 1,1 Apparently should be 2,2."},
  };
  for (const auto& [contents, reason] : cases) {
    SCOPED_TRACE(reason);
    EXPECT_ERROR(read({fileOf(contents)}), ErrUserError,
                 "Cannot read the image file " + folder + "file: " + reason);
  }
  // Libtiff warns of a progressive JPEG strip, which it decodes as libjpeg does any other.
  const Bytes greys = rowsOf(*randomImage({16, 8, 1}), 1);
  const std::string progressive = jpegOf(16, 1, greys, JpegCoding::progressive);
  const TiffEntries strip{{TIFFTAG_IMAGEWIDTH, {16}},
                          {TIFFTAG_IMAGELENGTH, {8}},
                          {TIFFTAG_BITSPERSAMPLE, {8}},
                          {TIFFTAG_COMPRESSION, {COMPRESSION_JPEG}},
                          {TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK}},
                          {TIFFTAG_STRIPOFFSETS, {8}},
                          {TIFFTAG_STRIPBYTECOUNTS, {std::uint32_t(progressive.size())}}};
  const std::optional<Bytes> pixels = tryReading(progressive);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(tryReading(tiffFileOf(progressive, {strip})), pixels);
}

TEST_F(StackFiles, EveryTiffOrientationPlacesTheStoredRowsInOnePicture) {
  // The picture, from its top row down, is 10 20 30 / 40 50 60. Each orientation stores it from
  // another corner, and those from 5 on store its columns as rows.
  const std::tuple<int, int, int, Bytes> cases[] = {
      {ORIENTATION_TOPLEFT, 3, 2, {10, 20, 30, 40, 50, 60}},
      {ORIENTATION_TOPRIGHT, 3, 2, {30, 20, 10, 60, 50, 40}},
      {ORIENTATION_BOTRIGHT, 3, 2, {60, 50, 40, 30, 20, 10}},
      {ORIENTATION_BOTLEFT, 3, 2, {40, 50, 60, 10, 20, 30}},
      {ORIENTATION_LEFTTOP, 2, 3, {10, 40, 20, 50, 30, 60}},
      {ORIENTATION_RIGHTTOP, 2, 3, {30, 60, 20, 50, 10, 40}},
      {ORIENTATION_RIGHTBOT, 2, 3, {60, 30, 50, 20, 40, 10}},
      {ORIENTATION_LEFTBOT, 2, 3, {40, 10, 50, 20, 60, 30}},
  };
  // Grey rows are read as they are; white-is-zero ones are inverted first.
  for (const bool inverted : {false, true}) {
    Bytes picture;
    for (const int grey : {40, 50, 60, 10, 20, 30})
      picture.insert(picture.end(), 3, inverted ? 255 - grey : grey);
    for (const auto& [orientation, width, height, samples] : cases) {
      const int photometric = inverted ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
      const std::string path =
          tiffOfPages("turned.tif",
                      {{width,
                        height,
                        samples,
                        {{TIFFTAG_ORIENTATION, orientation}, {TIFFTAG_PHOTOMETRIC, photometric}}}});
      EXPECT_EQ(bytesOf(read({path})), picture) << orientation << (inverted ? ", inverted" : "");
    }
  }
}

TEST_F(StackFiles, TiledTiffFilesAreReadToTheEdgesOfTheirPartialTiles) {
  // 20 x 13 pixels in tiles of 16 x 16: the right and bottom ones stand out of the picture, and
  // their samples there are padding. A 16-bit sample is 257 s + 255, just short of s + 1 on the
  // scale of 8 bits, which it must give as s, as a strip's does: rounded, or by its high byte, it
  // would be s + 1.
  constexpr int width = 20, height = 13, side = 16;
  const auto sample = [](int x, int y, int c) { return (x * 13 + y * 29 + c * 71) & 0xff; };
  const std::string path = folder + "tiled.tif";
  for (const auto& [bits, components, compression] : {std::tuple{8, 3, COMPRESSION_NONE},
                                                      {16, 3, COMPRESSION_NONE},
                                                      {16, 1, COMPRESSION_LZW},
                                                      {8, 1, COMPRESSION_ADOBE_DEFLATE},
                                                      {8, 4, COMPRESSION_NONE}}) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] :
         {std::pair{TIFFTAG_IMAGEWIDTH, width},
          {TIFFTAG_IMAGELENGTH, height},
          {TIFFTAG_BITSPERSAMPLE, bits},
          {TIFFTAG_SAMPLESPERPIXEL, components},
          {TIFFTAG_COMPRESSION, compression},
          {TIFFTAG_PHOTOMETRIC, components == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB},
          {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
          {TIFFTAG_TILEWIDTH, side},
          {TIFFTAG_TILELENGTH, side}}) {
      TIFFSetField(tiff, tag, value);
    }
    // An alpha that is not in the colours yet, and must not be put in them.
    const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    if (components == 4) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    for (int top = 0; top < height; top += side) {
      for (int left = 0; left < width; left += side) {
        Bytes tile(side * side * components, 0xff);
        for (int y = top; y < std::min(height, top + side); ++y) {
          for (int x = left; x < std::min(width, left + side); ++x) {
            for (int c = 0; c < components; ++c) {
              tile[((y - top) * side + x - left) * components + c] = sample(x, y, c);
            }
          }
        }
        Bytes samples;
        for (const unsigned char value : tile) {
          const int deep = std::min(257 * value + 255, 0xffff);
          if (bits == 8)
            samples.push_back(value);
          else
            samples.insert(samples.end(), {std::uint8_t(deep & 0xff), std::uint8_t(deep >> 8)});
        }
        TIFFWriteTile(tiff, samples.data(), left, top, 0, 0);
      }
    }
    TIFFClose(tiff);
    Bytes picture;  // from the bottom row up
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) picture.push_back(sample(x, y, components == 1 ? 0 : c));
      }
    }
    EXPECT_EQ(bytesOf(read({path})), picture)
        << bits << " bits, " << components << " samples, compression " << compression;
  }
}

/// A kind of TIFF sample: what it means, its type and size, and how many a pixel has, with those
/// that are not its colour's (alpha, or others).
struct TiffSampleKind {
  int photometric, format, bits, perPixel;
};

/// How a TIFF file lays out a picture's samples: in tiles of 16 x 16 or in strips of `rows`, all
/// of a pixel's side by side or each in a plane of its own, in the byte order of `mode`.
struct TiffLayout {
  bool tiled, planes;
  int rows, compression;
  const char* mode;
};

/// A picture of 20 x 18 pixels, which tiles of 16 x 16 do not fit, as a model gives its samples
/// and, apart from the decoder, its colours.
struct TiffModel {
  static constexpr int width = 20, height = 18;
  TiffSampleKind kind;

  int channels() const { return kind.photometric == PHOTOMETRIC_RGB ? 3 : 1; }

  static std::uint64_t hash(int x, int y, int c) {
    return (x * 7919u + y * 104729u + c * 1299709u) * std::uint64_t{2654435761u} >> 5;
  }

  /// Sample c of pixel (x, y): an integer of its type's range, or k / 64 for k from 0 to 64. The
  /// first column holds the least, the second the most.
  std::int64_t integer(int x, int y, int c) const {
    const std::int64_t values = std::int64_t{1} << kind.bits,
                       least = kind.format == SAMPLEFORMAT_INT ? -values / 2 : 0;
    return least + (x == 0 ? 0 : x == 1 ? values - 1 : std::int64_t(hash(x, y, c) % values));
  }
  double fraction(int x, int y, int c) const {
    return x == 0 ? 0 : x == 1 ? 1 : hash(x, y, c) % 65 / 64.0;
  }

  /// Entry c of a palette index, of 16 bits, some of them above 255.
  static std::uint16_t entry(std::int64_t index, int c) {
    return static_cast<std::uint16_t>(index * 40503 + c * 9973 + 77);
  }

  /// The sample's bits, as the file stores them.
  std::uint64_t stored(int x, int y, int c) const {
    if (kind.format != SAMPLEFORMAT_IEEEFP) {
      return static_cast<std::uint64_t>(integer(x, y, c)) &
             ((std::uint64_t{2} << (kind.bits - 1)) - 1);
    }
    if (kind.bits == 64) return std::bit_cast<std::uint64_t>(fraction(x, y, c));
    return std::bit_cast<std::uint32_t>(static_cast<float>(fraction(x, y, c)));
  }

  /// Channel c of pixel (x, y) as a byte: its sample scaled by 255 / m, for the most m of its
  /// type, and rounded down; from white down; or the high byte of its palette entry.
  unsigned char colour(int x, int y, int c) const {
    const int sample = kind.photometric == PHOTOMETRIC_RGB ? c : 0;
    if (kind.format == SAMPLEFORMAT_IEEEFP) return std::floor(fraction(x, y, sample) * 255);
    const std::int64_t most =
        (std::int64_t{1} << (kind.bits - (kind.format == SAMPLEFORMAT_INT))) - 1;
    switch (kind.photometric) {
      case PHOTOMETRIC_PALETTE: return entry(integer(x, y, 0), c) >> 8;
      case PHOTOMETRIC_MINISWHITE: return (most - integer(x, y, 0)) * 255 / most;
      default: return std::max<std::int64_t>(integer(x, y, sample), 0) * 255 / most;
    }
  }

  /// The picture's RGB bytes, from the bottom row up.
  Bytes colours() const {
    Bytes bytes;
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) bytes.push_back(colour(x, y, c));
      }
    }
    return bytes;
  }
};

/// Samples one after the other, of whole bytes in this machine's order, or packed from the high bit
/// of each byte down, each row from a byte of its own.
struct PackedSamples {
  Bytes bytes;
  int used = 8;  // bits of the last byte

  void put(std::uint64_t sample, int bits) {
    if (bits % 8 == 0) {
      for (int i = 0; i < bits / 8; ++i) {
        const int byte = std::endian::native == std::endian::little ? i : bits / 8 - 1 - i;
        bytes.push_back(static_cast<unsigned char>(sample >> 8 * byte));
      }
      return;
    }
    for (int bit = bits - 1; bit >= 0; --bit) {
      if (used == 8) bytes.push_back(0), used = 0;
      bytes.back() |= (sample >> bit & 1) << (7 - used++);
    }
  }
  void endRow() { used = 8; }
};

TEST_F(StackFiles, EveryLayoutOfATiffPictureGivesItsColours) {
  constexpr int grey = PHOTOMETRIC_MINISBLACK, white = PHOTOMETRIC_MINISWHITE,
                palette = PHOTOMETRIC_PALETTE, rgb = PHOTOMETRIC_RGB;
  constexpr int uint = SAMPLEFORMAT_UINT, sint = SAMPLEFORMAT_INT, real = SAMPLEFORMAT_IEEEFP;
  const TiffSampleKind kinds[] = {
      {grey, uint, 1, 1},    {grey, uint, 2, 1},    {grey, uint, 4, 2},     {grey, uint, 8, 2},
      {grey, uint, 12, 1},   {grey, uint, 16, 2},   {grey, uint, 24, 1},    {grey, uint, 32, 1},
      {grey, sint, 8, 2},    {grey, sint, 16, 1},   {grey, sint, 32, 1},    {grey, real, 32, 2},
      {grey, real, 64, 1},   {grey, uint, 8, 3},    {white, uint, 1, 1},    {white, uint, 4, 1},
      {white, uint, 8, 2},   {white, uint, 16, 2},  {white, uint, 14, 1},   {palette, uint, 2, 1},
      {palette, uint, 4, 2}, {palette, uint, 8, 2}, {palette, uint, 16, 1}, {rgb, uint, 8, 3},
      {rgb, uint, 8, 4},     {rgb, uint, 16, 4},    {rgb, uint, 10, 3},     {rgb, uint, 32, 3},
      {rgb, sint, 16, 3},    {rgb, real, 32, 4},    {rgb, real, 64, 3},
  };
  const TiffLayout layouts[] = {
      {false, false, 7, COMPRESSION_NONE, "wl"}, {false, true, 7, COMPRESSION_NONE, "wb"},
      {false, false, 18, COMPRESSION_LZW, "wb"}, {false, true, 1, COMPRESSION_PACKBITS, "wl"},
      {true, false, 0, COMPRESSION_NONE, "wl"},  {true, true, 0, COMPRESSION_ADOBE_DEFLATE, "wl"},
      {true, false, 0, COMPRESSION_LZW, "wb"},   {true, true, 0, COMPRESSION_NONE, "wb"},
  };
  constexpr int side = 16;
  const std::string path = folder + "layout.tif";
  for (const TiffSampleKind& kind : kinds) {
    const TiffModel model{kind};
    const Bytes colours = model.colours();
    for (const TiffLayout& layout : layouts) {
      TIFF* tiff = TIFFOpen(path.c_str(), layout.mode);
      for (const auto& [tag, value] :
           {std::pair{TIFFTAG_IMAGEWIDTH, model.width},
            {TIFFTAG_IMAGELENGTH, model.height},
            {TIFFTAG_BITSPERSAMPLE, kind.bits},
            {TIFFTAG_SAMPLESPERPIXEL, kind.perPixel},
            {TIFFTAG_PHOTOMETRIC, kind.photometric},
            {TIFFTAG_SAMPLEFORMAT, kind.format},
            {TIFFTAG_COMPRESSION, layout.compression},
            {TIFFTAG_PLANARCONFIG, layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG}}) {
        TIFFSetField(tiff, tag, value);
      }
      if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
      } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rows);
      }
      const bool predictable =
          kind.format == real || kind.bits == 8 || kind.bits == 16 || kind.bits == 32;
      if (layout.compression == COMPRESSION_ADOBE_DEFLATE && predictable) {
        TIFFSetField(tiff, TIFFTAG_PREDICTOR,
                     kind.format == real ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
      }
      // Alpha, not yet in the colours, then samples of no meaning.
      std::vector<std::uint16_t> extras(kind.perPixel - model.channels(), EXTRASAMPLE_UNSPECIFIED);
      if (!extras.empty()) {
        extras[0] = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, extras.size(), extras.data());
      }
      if (kind.photometric == palette) {
        std::vector<std::uint16_t> channels[3];
        for (int c = 0; c < 3; ++c) {
          for (int index = 0; index < 1 << kind.bits; ++index) {
            channels[c].push_back(TiffModel::entry(index, c));
          }
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, channels[0].data(), channels[1].data(),
                     channels[2].data());
      }
      const int unitWidth = layout.tiled ? side : model.width,
                unitHeight = layout.tiled ? side : layout.rows;
      for (int plane = 0; plane < (layout.planes ? kind.perPixel : 1); ++plane) {
        for (int top = 0; top < model.height; top += unitHeight) {
          for (int left = 0; left < model.width; left += unitWidth) {
            PackedSamples unit;
            const int rows = layout.tiled ? side : std::min(unitHeight, model.height - top);
            for (int y = top; y < top + rows; ++y, unit.endRow()) {
              for (int x = left; x < left + unitWidth; ++x) {
                for (int c = layout.planes ? plane : 0;
                     c < (layout.planes ? plane + 1 : kind.perPixel); ++c) {
                  const bool inside = x < model.width && y < model.height;
                  unit.put(inside ? model.stored(x, y, c) : 0, kind.bits);
                }
              }
            }
            if (layout.tiled) {
              TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, plane),
                                   unit.bytes.data(), std::ssize(unit.bytes));
            } else {
              TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, plane), unit.bytes.data(),
                                    std::ssize(unit.bytes));
            }
          }
        }
      }
      TIFFClose(tiff);
      EXPECT_EQ(tryReading(contentsOf(path)), colours)
          << "photometric " << kind.photometric << ", format " << kind.format << ", " << kind.bits
          << " bits, " << kind.perPixel << " samples; "
          << (layout.tiled ? "tiles" : concat("strips of ", layout.rows)) << ", "
          << (layout.planes ? "planes" : "together") << ", compression " << layout.compression
          << ", " << layout.mode;
    }
  }
}

/// An entry of a TIFF directory: a tag and its SHORT (3) or LONG (4) values.
struct TiffEntry {
  std::uint16_t tag, type;
  std::vector<std::uint32_t> values;
};

/// A little-endian TIFF file of one strip of these bytes, whose directory has these entries,
/// ordered by their tags, besides those of its strip.
std::string tiffByHand(std::vector<TiffEntry> entries, const Bytes& strip) {
  const auto number = [](std::uint64_t n, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += char(n >> 8 * i);
    return bytes;
  };
  const auto bytesOf = [&](const TiffEntry& entry) {
    std::string bytes;
    for (const std::uint32_t value : entry.values) bytes += number(value, entry.type == 3 ? 2 : 4);
    return bytes;
  };
  // The values that do not fit in their entries follow the directory, and the strip them.
  const std::size_t data = 8 + 2 + 12 * (entries.size() + 2) + 4;
  std::string values;
  for (const TiffEntry& entry : entries) {
    if (bytesOf(entry).size() > 4) values += bytesOf(entry);
  }
  entries.push_back({273, 4, {static_cast<std::uint32_t>(data + values.size())}});
  entries.push_back({279, 4, {static_cast<std::uint32_t>(strip.size())}});
  std::ranges::sort(entries, {}, &TiffEntry::tag);
  std::string file = "II*\0"s + number(8, 4) + number(entries.size(), 2);
  std::size_t next = data;
  for (const TiffEntry& entry : entries) {
    std::string value = bytesOf(entry);
    if (value.size() > 4) value = number(next, 4), next += bytesOf(entry).size();
    file += number(entry.tag, 2) + number(entry.type, 2) + number(entry.values.size(), 4) + value +
            std::string(4 - value.size(), '\0');
  }
  return file + number(0, 4) + values + std::string(strip.begin(), strip.end());
}

TEST_F(StackFiles, ATiffPaletteHasAColourForEachIndex) {
  // Palettes of 3 x 2^bits values, red, green and blue, of indices 0 and 1 of a 1 x 2 picture, or
  // of other counts, which libtiff would drop with a warning, and read the indices as greys.
  const auto paletted = [&](int bits, int perPixel, std::optional<std::size_t> count) {
    std::vector<TiffEntry> entries{{256, 3, {1}},
                                   {257, 3, {2}},
                                   {258, 3, std::vector<std::uint32_t>(perPixel, bits)},
                                   {259, 3, {COMPRESSION_NONE}},
                                   {262, 3, {PHOTOMETRIC_PALETTE}},
                                   {277, 3, {static_cast<std::uint32_t>(perPixel)}},
                                   {278, 3, {2}}};
    if (count) {
      std::vector<std::uint32_t> colours(*count, 0);
      const std::size_t channel = std::size_t{1} << bits;
      for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = (i % channel + 1) * 0x1100 + i / channel * 0x2200;  // 17, 34 and 51 a step
      }
      entries.push_back({320, 3, colours});
    }
    // Indices 1 then 0, each of `bits` from the high bit of a byte down, then other samples.
    Bytes strip;
    for (const int index : {1, 0}) {
      strip.push_back(static_cast<unsigned char>(index << (8 - std::min(bits, 8))));
      if (bits == 16) strip.push_back(0);
      strip.insert(strip.end(), (perPixel - 1) * bits / 8, 0x7f);
    }
    return tiffByHand(entries, strip);
  };
  const std::optional<std::size_t> none;
  const std::pair<std::string, std::string> refused[] = {
      {paletted(8, 1, 767),
       "its ColorMap holds 767 values, but a palette of 8-bit indices has 768"},
      {paletted(8, 1, 769),
       "its ColorMap holds 769 values, but a palette of 8-bit indices has 768"},
      {paletted(8, 1, 48), "its ColorMap holds 48 values, but a palette of 8-bit indices has 768"},
      {paletted(16, 1, 768),
       "its ColorMap holds 768 values, but a palette of 16-bit indices has 196608"},
      {paletted(8, 1, none), "its pixels index a palette, but it has no ColorMap"},
      {paletted(8, 3, none), "its pixels index a palette, but it has no ColorMap"},
  };
  for (const auto& [contents, reason] : refused) {
    EXPECT_ERROR(read({fileOf(contents)}), ErrUserError,
                 "Cannot read the image file " + folder + "file: " + reason);
  }
  // Index 0 is (17, 51, 85) and index 1 (34, 68, 102), the high bytes of their entries.
  const Bytes colours{17, 51, 85, 34, 68, 102};
  for (const auto& [bits, perPixel] : {std::pair{4, 1}, {8, 1}, {8, 3}, {16, 1}}) {
    EXPECT_EQ(tryReading(paletted(bits, perPixel, std::size_t{3} << bits)), colours)
        << bits << " bits, " << perPixel << " samples";
  }
}

TEST_F(StackFiles, TiffYCbCrIsConvertedOrRefused) {
  // Greys, whose chroma is neutral, of a 21 x 19 picture that the YCbCr samples of 4 x 4 pixels,
  // or tiles of 16 x 16, do not fit. Libtiff converts them, but makes those of 4 x 4 pixels black
  // at the right and the bottom.
  constexpr int width = 21, height = 19;
  const auto luma = [](int x, int y) { return (x * 13 + y * 29) % 200 + 20; };
  Bytes greys;  // from the bottom row up
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) greys.insert(greys.end(), 3, luma(x, y));
  }
  const std::string path = folder + "ycbcr.tif";
  const auto subsampled = [&](int across, int down, bool tiled) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                     {TIFFTAG_IMAGELENGTH, height},
                                     {TIFFTAG_BITSPERSAMPLE, 8},
                                     {TIFFTAG_SAMPLESPERPIXEL, 3},
                                     {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR},
                                     {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG}}) {
      TIFFSetField(tiff, tag, value);
    }
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, across, down);
    const int unitWidth = tiled ? 16 : width, unitHeight = 16;
    if (tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, unitWidth);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, unitHeight);
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, unitHeight);
    }
    // Each sample of chroma follows the lumas of its pixels, row by row.
    int unit = 0;
    for (int top = 0; top < height; top += unitHeight) {
      for (int left = 0; left < width; left += unitWidth) {
        const int rows = tiled ? unitHeight : std::min(unitHeight, height - top);
        Bytes samples;
        for (int y = top; y < top + rows; y += down) {
          for (int x = left; x < left + unitWidth; x += across) {
            for (int j = 0; j < down; ++j) {
              for (int i = 0; i < across; ++i) samples.push_back(luma(x + i, y + j));
            }
            samples.insert(samples.end(), {128, 128});
          }
        }
        const auto write = tiled ? TIFFWriteRawTile : TIFFWriteRawStrip;
        write(tiff, unit++, samples.data(), std::ssize(samples));
      }
    }
    TIFFClose(tiff);
    return contentsOf(path);
  };
  for (const bool tiled : {false, true}) {
    for (const auto& [across, down] : {std::pair{1, 1}, {2, 1}, {2, 2}, {4, 2}}) {
      EXPECT_EQ(tryReading(subsampled(across, down, tiled)), greys) << across << " x " << down;
    }
    EXPECT_ERROR(read({fileOf(subsampled(4, 4, tiled))}), ErrUserError,
                 "Cannot read the image file " + folder +
                     "file: its samples are YCbCr colours subsampled 4 x 4, which cannot be read");
  }
  // In JPEG streams, which libjpeg converts: as libtiff's own conversion gives them.
  const Bytes colours = rowsOf(*randomImage({width, height, 1}), 3);
  for (const bool tiled : {false, true}) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                     {TIFFTAG_IMAGELENGTH, height},
                                     {TIFFTAG_BITSPERSAMPLE, 8},
                                     {TIFFTAG_SAMPLESPERPIXEL, 3},
                                     {TIFFTAG_COMPRESSION, COMPRESSION_JPEG},
                                     {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR},
                                     {TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB},
                                     {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG}}) {
      TIFFSetField(tiff, tag, value);
    }
    if (tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      for (int top = 0; top < height; top += 16) {
        for (int left = 0; left < width; left += 16) {
          Bytes tile(16 * 16 * 3);
          for (int y = top; y < std::min(height, top + 16); ++y) {
            std::copy_n(colours.begin() + 3 * (y * width + left), 3 * std::min(16, width - left),
                        tile.begin() + 3 * 16 * (y - top));
          }
          TIFFWriteTile(tiff, tile.data(), left, top, 0, 0);
        }
      }
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
      for (int y = 0; y < height; ++y) {
        TIFFWriteScanline(tiff, const_cast<unsigned char*>(colours.data()) + 3 * width * y, y, 0);
      }
    }
    TIFFClose(tiff);
    EXPECT_EQ(tryReading(contentsOf(path)), libtiffReads(path)) << (tiled ? "tiles" : "strips");
  }
}

TEST_F(StackFiles, AReducedCopyOfATiffPageIsNotAnotherPage) {
  const TiffPage page{1, 2, {10, 20}},
      thumbnail{1, 1, {99}, {{TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE}}};
  // In either byte order, and with the offsets of 8 bytes of BigTIFF.
  for (const char* mode : {"wl", "wb", "wl8", "wb8"}) {
    for (const auto& pages : {std::vector{page, thumbnail}, {thumbnail, page}}) {
      EXPECT_EQ(bytesOf(read({tiffOfPages("thumbnail.tif", pages, mode)})),
                Bytes({20, 20, 20, 10, 10, 10}))
          << mode;
    }
  }
}

TEST_F(StackFiles, EachSliceMustExistAndFitTheFirst) {
  randomImage({3, 3, 1})->save(folder + "small%d", "png");
  randomImage({3, 4, 1})->save(folder + "large%d", "png");
  const std::string small = folder + "small0", large = folder + "large0";
  EXPECT_ERROR(read({small, large}), ErrUserError,
               "The image file " + large + " has 3 x 4 pixels, but " + small + " has 3 x 3");
  EXPECT_THROW(read({large, small}), ErrUserError);
  // A size that the counts cannot complete is refused before the stack is read.
  EXPECT_THROW(ZEMImage3D("read", std::vector{small, large}, {1, 1, -1}), ErrSetupError);
  randomImage({3, 3, 1})->save(folder + "tiff%d", "tiff");
  const std::string tiff = folder + "tiff0";
  EXPECT_ERROR(read({small, tiff, small}), ErrUserError,
               "The image file " + tiff + " is TIFF, but " + small +
                   " is PNG: the files of a stack have one format");
  // One format may have several suffixes.
  const std::string local = metaImageOf("0.mha", "MET_UCHAR", {10, 20});
  EXPECT_EQ(bytesOf(read({local, metaImageOf("1.mhd", "MET_UCHAR", {30, 40})})),
            Bytes({10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}));
  EXPECT_THROW(read({local, small}), ErrUserError);
  EXPECT_ERROR(read({small, folder + "none"}), ErrUserError,
               "Cannot read the image file " + folder + "none: No such file or directory");
  EXPECT_THROW(read({folder}), ErrUserError);
  EXPECT_THROW(read({}), ErrUserError);
  EXPECT_FALSE(tryReading("some text"));
}

TEST_F(StackFiles, OnAnyNumberOfThreadsAStackIsReadTheSameAndRefusedForItsFirstBadFile) {
  constexpr int slices = 40;
  const auto image = randomImage({7, 5, slices});
  image->save(folder + "%02d.png", "png");
  std::vector<std::string> files;
  for (int z = 0; z < slices; ++z) files.push_back(folder + concat(z < 10 ? "0" : "", z, ".png"));
  const std::string cut = contentsOf(files[11]).substr(0, 60);
  randomImage({7, 6, 1})->save(folder + "other%d.png", "png");
  for (const unsigned threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    EXPECT_TRUE(read(files).compare(*image, 0)) << threads << " threads";
    std::vector<std::string> damaged = files;
    damaged[11] = fileOf(cut, "cut.png");
    damaged[25] = folder + "other0.png";
    damaged[37] = folder + "none.png";
    EXPECT_ERROR(read(damaged), ErrUserError,
                 "Cannot read the image file " + folder + "cut.png: it ends too soon")
        << threads << " threads";
  }
}

TEST_F(StackFiles, FilesOfTheFormatsKnownBySuffixAreRefusedWhereverTheyAreCut) {
  std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
  for (int row = 0; row < 2; ++row) {
    hdr += "\2\2\0\x08\x88\x80\x88\x40\x88\x20\x88\x80"s;  // runs of 8 pixels of each channel
  }
  std::ofstream(folder + "whole.hdr", std::ios::binary) << hdr;
  const std::string sound[] = {
      slcOf("plain.slc", 1, false, "\x0a\x14"s),
      slcOf("coded.slc", 1, true, "4 X\x82\x0a\x14\0"s),
      geSignaOf("plain.MR", 1, 2, 1, {0xff, 0xff, 0x80, 0}),
      geSignaOf("coded.CT", 4, 1, 4, {0xc0, 0x80, 0x80, 0x7f, 0x90, 0x01}, {1, 3}),
      metaImageOf("whole.mha", "MET_USHORT", {1, 0, 2, 0}),
      folder + "whole.hdr",
  };
  for (const std::string& path : sound) {
    const std::string whole = contentsOf(path);
    ASSERT_NO_THROW(read({path})) << path;
    const std::string cut = folder + "cut" + std::filesystem::path(path).extension().string();
    for (std::size_t i = 0; i < whole.size(); ++i) {
      std::ofstream(cut, std::ios::binary) << whole.substr(0, i);
      EXPECT_THROW(read({cut}), ErrUserError) << path << ", byte " << i;
    }
  }
}

TEST_F(StackFiles, SLCGESignaAndHDRFilesAreToldByTheirFirstBytesWhateverTheirNames) {
  // A scanner names its GE Signa files I.001, I.002 and so on. A MetaImage header has no bytes of
  // its own, and is told by its suffix alone.
  const std::pair<std::string, std::string> files[] = {
      {slcOf("plain.slc", 1, false, "\x0a\x14"s), slcOf("slice.dat", 1, false, "\x0a\x14"s)},
      {geSignaOf("plain.MR", 1, 2, 1, {0xff, 0xff, 0x80, 0}),
       geSignaOf("I.001", 1, 2, 1, {0xff, 0xff, 0x80, 0})},
      {hdrOf("one.hdr", "\n+Y 1 +X 1\n", "\x80\x40\x01\x80"s),
       hdrOf("one", "\n+Y 1 +X 1\n", "\x80\x40\x01\x80"s)},
  };
  for (const auto& [named, unnamed] : files) {
    EXPECT_EQ(bytesOf(read({unnamed})), bytesOf(read({named}))) << unnamed;
    EXPECT_EQ(bytesOf(read({named, unnamed})).size(), 2 * bytesOf(read({named})).size()) << unnamed;
  }
  const std::string header = metaImageOf("header.mha", "MET_UCHAR", {10, 20}),
                    text = folder + "header.txt";
  std::filesystem::copy_file(header, text, std::filesystem::copy_options::overwrite_existing);
  EXPECT_ERROR(read({text}), ErrUserError,
               "Cannot read the image file " + text + ": its format is unknown");
}

TEST_F(StackFiles, DamagedFilesAreRefused) {
  const auto image = randomImage({7, 5, 1});
  for (const std::string format : {"bmp", "jpg", "png", "pnm", "tiff"}) {
    image->save(folder + "%d", format);
    const std::string whole = contentsOf(folder + "0");
    const std::optional<Bytes> sound = tryReading(whole);
    ASSERT_TRUE(sound);
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(concat(format, ", byte ", i));
      EXPECT_FALSE(tryReading(whole.substr(0, i)));

      // Only PNG has checksums. In the others a wrong byte may just be another picture.
      std::string corrupted = whole;
      corrupted[i] ^= 0x41;
      if (const std::optional<Bytes> pixels = tryReading(corrupted)) {
        EXPECT_TRUE(format != "png" || pixels == sound);
        EXPECT_GT(std::ranges::max(*pixels), 0);
      }
    }
  }
}

TEST_F(StackFiles, AHeaderOfAnImpossibleSizeIsRefusedBeforeItsPixelsAreRead) {
  // 100000 x 100000 pixels, which would be 30 GB, in headers that are sound in all else.
  const std::string side = "\0\1\x86\xa0"s;
  const std::string cases[] = {
      "\x89PNG\r\n\x1a\n"s + pngChunk("IHDR", side + side + "\x08\0\0\0\0"s) +
          pngChunk("IDAT", "\x78\x9c\x63\0\0\0\1\0\1"s) + pngChunk("IEND", ""),
      "BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + "\xa0\x86\1\0\xa0\x86\1\0"s + "\1\0\x18\0"s +
          std::string(24, '\0'),
      "P6 100000 100000 255\n\0\0\0"s,
  };
  // A gigabyte more address space than the process has now shows what a reader asks for. Under
  // the address sanitizer, which reserves terabytes up front, there is no such limit.
#ifndef __SANITIZE_ADDRESS__
  rlimit usual{};
  getrlimit(RLIMIT_AS, &usual);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlimit tight{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (1L << 30)),
                     usual.rlim_max};
  setrlimit(RLIMIT_AS, &tight);
  const ScopeExit lift([&] { setrlimit(RLIMIT_AS, &usual); });
#endif
  for (const std::string& contents : cases) {
    EXPECT_ERROR(read({fileOf(contents)}), ErrUserError,
                 "Cannot read the image file " + folder + "file: its size is impossible");
  }
  TIFF* tiff = TIFFOpen((folder + "file").c_str(), "w");
  for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, 100000},
                                   {TIFFTAG_IMAGELENGTH, 100000},
                                   {TIFFTAG_BITSPERSAMPLE, 8},
                                   {TIFFTAG_SAMPLESPERPIXEL, 1},
                                   {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK}}) {
    TIFFSetField(tiff, tag, value);
  }
  TIFFWriteEncodedStrip(tiff, 0, std::string(8, '\0').data(), 8);
  TIFFClose(tiff);
  EXPECT_ERROR(read({folder + "file"}), ErrUserError,
               "Cannot read the image file " + folder + "file: its size is impossible");
}

/// How a read of a stack ended in a child process that had `seconds` for it and could write to
/// `room` bytes more than its parent: the summary of its refusal, "" if it was read, or what else
/// happened.
std::string readInChild(const std::vector<std::string>& paths, unsigned seconds, rlim_t room) {
  // The limit is on the writable memory that a process maps, used or not, which the sanitizers'
  // shadow memory is part of already.
  long dataKiB = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmData:")) dataKiB = std::stol(line.substr(7));
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    alarm(seconds);
    const rlim_t limit = (dataKiB << 10) + room;
    const rlimit memory{limit, limit};
    setrlimit(RLIMIT_DATA, &memory);
    std::string summary;
    try {
      ZEMImage3D("read", paths, {-1, -1, -1});
    } catch (const ErrError& error) {
      summary = error.summary();
    }
    if (write(pipeEnds[1], summary.data(), summary.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string ending;
  char buffer[512];
  for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    ending.append(buffer, count);
  }
  close(pipeEnds[0]);
  int exit = 0;
  waitpid(child, &exit, 0);
  if (WIFSIGNALED(exit)) {
    return WTERMSIG(exit) == SIGALRM ? "out of time" : concat("signal ", WTERMSIG(exit));
  }
  return WEXITSTATUS(exit) == 0 ? ending : concat("exit ", WEXITSTATUS(exit));
}

TEST_F(StackFiles, AHeaderThatClaimsMoreThanItsFileHoldsCostsNoMoreThanTheFile) {
  // 16000 x 16000 pixels, 768 MB as RGB, in files of a few bytes. A JPEG file that is coded in
  // several scans would be held whole, as 768 MB of coefficients, before its first row.
  const auto jpegBomb = [](JpegCoding coding) {
    std::string file = jpegOf(8, 3, Bytes(8 * 8 * 3, 100), coding);
    const std::size_t frame =
        file.find(coding == JpegCoding::progressive ? "\xff\xc2" : "\xff\xc0");
    file.replace(frame + 5, 4, "\x3e\x80\x3e\x80");  // height and width
    return file.substr(0, file.size() - 2);          // without the marker of its end
  };
  const std::string ends = "it ends too soon", missing = "some of its samples are missing";
  const std::string metaImage =
      "ObjectType = Image\nNDims = 2\nElementNumberOfChannels = 4\nElementType = MET_DOUBLE\n";
  const std::pair<std::string, std::string> cases[] = {
      {"BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + "\x80\x3e\0\0\x80\x3e\0\0"s + "\1\0\x18\0"s +
           std::string(64, '\0'),
       ends},
      {"P6 16000 16000 255\n"s + std::string(64, '\0'), ends},
      {pngFile(16000, 16000, 8, PNG_COLOR_TYPE_RGB, "\0"s), missing},
      {pngFile(16000, 16000, 8, PNG_COLOR_TYPE_RGB, "\0"s, "", true), missing},
      {jpegBomb(JpegCoding::baseline), ends},
      {jpegBomb(JpegCoding::progressive), ends},
  };
  for (const auto& [contents, reason] : cases) {
    EXPECT_EQ(readInChild({fileOf(contents)}, 60),
              "Cannot read the image file " + folder + "file: " + reason);
  }
  // TIFF files of 150 to 200 bytes, whose one strip or tile of 16000 x 16000 pixels holds 8 zeros
  // as they are, or deflated. Libtiff's conversion used to take room for the whole picture, and
  // for the whole of a strip or tile, before it had decoded any.
  const std::string deflated = "\x78\x9c\x63\x60\x80\0\0\0\x08\0\x01"s, zeros(8, '\0');
  const std::vector<std::pair<ttag_t, int>> wide{{TIFFTAG_IMAGEWIDTH, 16000},
                                                 {TIFFTAG_ROWSPERSTRIP, 16000}};
  const std::vector<std::pair<ttag_t, int>> tiled{{TIFFTAG_IMAGEWIDTH, 16000},
                                                  {TIFFTAG_TILEWIDTH, 16000},
                                                  {TIFFTAG_TILELENGTH, 16000},
                                                  {TIFFTAG_SAMPLESPERPIXEL, 3},
                                                  {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB}};
  const auto bomb = [&](const std::string& name, std::vector<std::pair<ttag_t, int>> fields,
                        int compression, const std::string& strile) {
    fields.emplace_back(TIFFTAG_COMPRESSION, compression);
    TiffPage page{16000, 16000, Bytes(strile.begin(), strile.end()), fields};
    return tiffOfPages(name, {page});
  };
  const auto withField = [](auto fields, ttag_t tag, int value) {
    fields.emplace_back(tag, value);
    return fields;
  };
  std::ofstream(folder + "runs.slc", std::ios::binary)
      << "11111 16000 16000 1 8\n1 1 1\n0 0 0 1\n0 0 X\n64 X";
  for (int run = 0; run < 32; ++run) std::ofstream(folder + "runs.slc", std::ios::app) << "\x7f\1";
  // Libtiff reads a strip of plain samples in parts of a few rows, the later ones past the end.
  const std::pair<std::string, std::string> bombs[] = {
      {bomb("turned.tif", withField(wide, TIFFTAG_ORIENTATION, ORIENTATION_TOPRIGHT),
            COMPRESSION_NONE, zeros),
       "it ends too soon"},
      {bomb("inverted.tif", withField(wide, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE),
            COMPRESSION_ADOBE_DEFLATE, deflated),
       missing},
      {bomb("tiled.tif", tiled, COMPRESSION_NONE, zeros), missing},
      {bomb("deflated.tif", tiled, COMPRESSION_ADOBE_DEFLATE, deflated), missing},
      // MetaImage headers of 4096 x 4096 and 16384 x 16384 doubles in 4 channels, 512 MB and 8 GB
      // of samples, over a few bytes of them, raw or deflated.
      {fileOf(metaImage + "DimSize = 4096 4096\nElementDataFile = LOCAL\n" + zeros, "raw.mha"),
       missing},
      {fileOf(metaImage +
                  "DimSize = 16384 16384\nCompressedData = True\nElementDataFile = LOCAL\n" +
                  zlibStream(std::string(1 << 20, '\0')),
              "deflated.mha"),
       missing},
      // An SLC plane of runs of 127 pixels, and GE Signa pictures 16,711,696 x 16 pixels wide, 800
      // MB as RGB: packed rows of 16 pixels, or none at all.
      {folder + "runs.slc", missing},
      {geSignaOf("wide.MR", 16711696, 16, 2, Bytes(512), std::vector<std::int16_t>(32, 16)),
       "its rows hold less than half of the pixels that its size says"},
      {geSignaOf("wide.CT", 16711696, 16, 3, Bytes(512)), ends},
      // A Radiance line of 2^28 pixels, too long to be coded, is 1 GB of them flat.
      {hdrOf("long.hdr", "\n-Y 1 +X 268435456\n", std::string(512, '\0')), ends},
  };
  for (const auto& [path, reason] : bombs) {
    EXPECT_EQ(readInChild({path}, 60), "Cannot read the image file " + path + ": " + reason);
  }
}

/// The stream that codes one strip of these rows of a grey picture, `width` samples of `bits`
/// each, as libtiff codes them.
Bytes codedStrip(const std::string& path, int compression, int bits, int width, const Bytes& rows,
                 int predictor = PREDICTOR_NONE) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  for (const auto& [tag, value] :
       {std::pair{TIFFTAG_IMAGEWIDTH, width},
        {TIFFTAG_IMAGELENGTH, static_cast<int>(rows.size() * 8 / bits / width)},
        {TIFFTAG_BITSPERSAMPLE, bits},
        {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
        {TIFFTAG_COMPRESSION, compression}}) {
    TIFFSetField(tiff, tag, value);
  }
  if (predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
  TIFFWriteEncodedStrip(tiff, 0, const_cast<unsigned char*>(rows.data()), std::ssize(rows));
  TIFFClose(tiff);
  tiff = TIFFOpen(path.c_str(), "r");
  Bytes stream(TIFFGetStrileByteCount(tiff, 0));
  TIFFReadRawStrip(tiff, 0, stream.data(), std::ssize(stream));
  TIFFClose(tiff);
  return stream;
}

TEST_F(StackFiles, ATiffStripOrTileIsDecodedIntoRoomThatGrowsAsItsSamplesCome) {
  // Files of a few hundred bytes, whose one strip or tile codes a few bytes of samples: of a row
  // of 2^28 64-bit floating-point numbers, 2 GB, grey or RGB; or of 1-bit pictures of 16384 x 8192
  // and 65536 x 4096 pixels, 16 and 32 MB of samples, but 400 and 800 MB as RGB.
  const std::string scratch = folder + "scratch.tif";
  const Bytes zeros(64, 0);
  const auto wideRow = [&](const std::string& name, int compression, int perPixel,
                           const Bytes& stream, int predictor = PREDICTOR_NONE) {
    std::vector<std::pair<ttag_t, int>> fields{
        {TIFFTAG_BITSPERSAMPLE, 64},
        {TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP},
        {TIFFTAG_COMPRESSION, compression},
        {TIFFTAG_ROWSPERSTRIP, 1},
        {TIFFTAG_SAMPLESPERPIXEL, perPixel},
        {TIFFTAG_PHOTOMETRIC, perPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK}};
    if (predictor != PREDICTOR_NONE) fields.emplace_back(TIFFTAG_PREDICTOR, predictor);
    return tiffOfPages(name, {{(1 << 28) / perPixel, 1, stream, fields}});
  };
  // Each strip or tile codes a first row, all white, and no more.
  const auto bilevel = [&](const std::string& name, int width, int height, int compression,
                           int side) {
    const std::string path = folder + name;
    const int across = side ? side : width;
    const Bytes stream = codedStrip(scratch, compression, 1, across, Bytes(across / 8, 0xff));
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                     {TIFFTAG_IMAGELENGTH, height},
                                     {TIFFTAG_BITSPERSAMPLE, 1},
                                     {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
                                     {TIFFTAG_COMPRESSION, compression}}) {
      TIFFSetField(tiff, tag, value);
    }
    if (side) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    }
    for (std::uint32_t strile = 0; strile < (side ? TIFFNumberOfTiles(tiff) : 1); ++strile) {
      const auto write = side ? TIFFWriteRawTile : TIFFWriteRawStrip;
      write(tiff, strile, const_cast<unsigned char*>(stream.data()), std::ssize(stream));
    }
    TIFFClose(tiff);
    return path;
  };
  const std::string missing = "some of its samples are missing";
  const std::pair<std::string, std::string> bombs[] = {
      {wideRow("packbits.tif", COMPRESSION_PACKBITS, 1,
               codedStrip(scratch, COMPRESSION_PACKBITS, 8, 64, zeros)),
       missing},
      {wideRow("lzw.tif", COMPRESSION_LZW, 1, codedStrip(scratch, COMPRESSION_LZW, 8, 64, zeros)),
       missing},
      {wideRow("lzma.tif", COMPRESSION_LZMA, 1,
               codedStrip(scratch, COMPRESSION_LZMA, 8, 64, zeros)),
       missing},
      {wideRow("zstd.tif", COMPRESSION_ZSTD, 1,
               codedStrip(scratch, COMPRESSION_ZSTD, 8, 64, zeros)),
       missing},
      {wideRow("jpeg.tif", COMPRESSION_JPEG, 1,
               codedStrip(scratch, COMPRESSION_JPEG, 8, 64, zeros)),
       "its rows are longer than JPEG can code them"},
      {wideRow("rgb.tif", COMPRESSION_LZW, 3, codedStrip(scratch, COMPRESSION_LZW, 8, 64, zeros)),
       missing},
      // A predictor takes whole rows, which would be 2 GB.
      {wideRow("predicted.tif", COMPRESSION_LZW, 1,
               codedStrip(scratch, COMPRESSION_LZW, 8, 64, zeros, PREDICTOR_HORIZONTAL),
               PREDICTOR_FLOATINGPOINT),
       missing},
      {bilevel("bilevel.tif", 16384, 8192, COMPRESSION_PACKBITS, 0), missing},
      // A fax's codec decodes whole rows, here 2 KB each.
      {bilevel("fax.tif", 16384, 8192, COMPRESSION_CCITTFAX4, 0), missing},
      // Tiles of 2 MB, whose band of rows is 1 GB as libtiff's raster.
      {bilevel("tiled.tif", 65536, 4096, COMPRESSION_LZW, 4096), missing},
  };
  for (const auto& [path, reason] : bombs) {
    EXPECT_EQ(readInChild({path}, 60), "Cannot read the image file " + path + ": " + reason)
        << std::filesystem::file_size(path) << " bytes";
  }
}

TEST_F(StackFiles, ATiffStripOrTileOfMoreThan16MBIsReadWhole) {
  // Each is decoded into room that grows: a strip a row at a time, a tile in parts that double;
  // a row that is longer than the first part, through its predictor, after its codec has shown
  // that it holds it. Sample k of each is k / 256 of white.
  struct Large {
    int width, height, bits, perPixel, predictor;
    bool tiled;
  };
  const Large cases[] = {
      {1700, 1700, 16, 3, PREDICTOR_NONE, false},
      {2048, 1536, 16, 3, PREDICTOR_HORIZONTAL, true},
      {2200000, 1, 64, 1, PREDICTOR_FLOATINGPOINT, false},
  };
  const auto level = [](std::size_t x, std::size_t y, int c) {
    return (x * 7 + y * 13 + c * 5) % 256;
  };
  const std::string path = folder + "large.tif";
  for (const auto& [width, height, bits, perPixel, predictor, tiled] : cases) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] :
         {std::pair{TIFFTAG_IMAGEWIDTH, width},
          {TIFFTAG_IMAGELENGTH, height},
          {TIFFTAG_BITSPERSAMPLE, bits},
          {TIFFTAG_SAMPLESPERPIXEL, perPixel},
          {TIFFTAG_SAMPLEFORMAT, bits == 64 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT},
          {TIFFTAG_PHOTOMETRIC, perPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK},
          {TIFFTAG_COMPRESSION, COMPRESSION_LZW},
          {TIFFTAG_PREDICTOR, predictor}}) {
      TIFFSetField(tiff, tag, value);
    }
    if (tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, width);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, height);
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    }
    PackedSamples samples;
    Bytes colours(std::size_t(width) * height * 3);  // from the bottom row up
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          const std::size_t k = level(x, y, perPixel == 3 ? c : 0);
          if (c < perPixel) {
            samples.put(bits == 64 ? std::bit_cast<std::uint64_t>(k / 256.0) : k << 8, bits);
          }
          colours[3 * ((std::size_t(height) - 1 - y) * width + x) + c] =
              bits == 64 ? k * 255 / 256 : (k << 8) / 257;
        }
      }
    }
    const auto write = tiled ? TIFFWriteEncodedTile : TIFFWriteEncodedStrip;
    write(tiff, 0, samples.bytes.data(), std::ssize(samples.bytes));
    TIFFClose(tiff);
    EXPECT_EQ(tryReading(contentsOf(path)), colours) << width << " x " << height;
  }
}

TEST_F(StackFiles, ATiffCodecTakesNoRoomBeforeItDecodesThatItsStreamOrItsWritersDoNotNeed) {
  // A file of strips of 16 rows or tiles 32 pixels square, whose sample k of each strip or tile
  // is (3k + its index) mod 251, or, in `runs`, 0 and 255 by turns every 4096, coded by libtiff
  // with these fields.
  using Fields = std::vector<std::pair<ttag_t, int>>;
  const auto written = [&](const std::string& name, int width, int height, const Fields& fields,
                           bool runs = false) {
    const std::string path = folder + name;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                     {TIFFTAG_IMAGELENGTH, height},
                                     {TIFFTAG_BITSPERSAMPLE, 8},
                                     {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
                                     {TIFFTAG_ROWSPERSTRIP, 16}}) {
      TIFFSetField(tiff, tag, value);
    }
    for (const auto& [tag, value] : fields) TIFFSetField(tiff, tag, value);
    const bool tiled = TIFFIsTiled(tiff);
    std::uint32_t down = 0;
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &down);
    for (std::uint32_t strile = 0;
         strile < (tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff)); ++strile) {
      const std::uint32_t rows = std::min(down, height - strile * down);
      Bytes samples(tiled ? TIFFTileSize(tiff) : TIFFVStripSize(tiff, rows));
      for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = runs ? (k / 4096 + strile) % 2 * 255 : (3 * k + strile) % 251;
      }
      const auto write = tiled ? TIFFWriteEncodedTile : TIFFWriteEncodedStrip;
      write(tiff, strile, samples.data(), std::ssize(samples));
    }
    TIFFClose(tiff);
    return path;
  };
  const auto streamOf = [](const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    Bytes stream(TIFFGetStrileByteCount(tiff, 0));
    const auto read = TIFFIsTiled(tiff) ? TIFFReadRawTile : TIFFReadRawStrip;
    read(tiff, 0, stream.data(), std::ssize(stream));
    TIFFClose(tiff);
    return stream;
  };
  const auto first = [](Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
  };
  const Fields rgb{{TIFFTAG_SAMPLESPERPIXEL, 3}, {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB}};
  const auto with = [](Fields fields, const Fields& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  };
  const std::string lerc = written("lerc.tif", 64, 100, {{TIFFTAG_COMPRESSION, COMPRESSION_LERC}});
  const std::string webp =
      written("webp.tif", 64, 64,
              with(rgb, {{TIFFTAG_COMPRESSION, COMPRESSION_WEBP}, {TIFFTAG_WEBP_LOSSLESS, 1}}));
  const std::string pixarLog =
      written("pixarlog.tif", 64, 100, {{TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG}});
  const std::string fax = written(
      "fax.tif", 64, 1, {{TIFFTAG_BITSPERSAMPLE, 1}, {TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3}});
  // The WebP stream of a picture 16383 pixels square, as large as WebP's get, cut short: a
  // lossless one's size is in 14 bits each, after its signature 0x2f.
  Bytes vast = first(streamOf(webp), 40);
  const std::uint32_t side = (16383 - 1) | (16383 - 1) << 14;
  for (int i = 0; i < 4; ++i) vast[21 + i] = (vast[21 + i] & (i == 3 ? 0xf0 : 0)) | side >> 8 * i;

  // Headers of a strip or tile of 16000 x 16000 pixels, 256 MB of grey or 768 MB of RGB, and more
  // for libtiff's numbers, over the first bytes of a stream; fax rows of 2^28 pixels, 32 MB, whose
  // codec would take 2 and 4 GB.
  const Fields side16000{{TIFFTAG_ROWSPERSTRIP, 16000}};
  const Fields tile16000{{TIFFTAG_TILEWIDTH, 16000}, {TIFFTAG_TILELENGTH, 16000}};
  const auto bomb = [&](const std::string& name, int width, int height, const Fields& fields,
                        const Bytes& stream) {
    return tiffOfPages(name, {{width, height, stream, fields}});
  };
  const Fields logL{{TIFFTAG_COMPRESSION, COMPRESSION_SGILOG},
                    {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGL},
                    {TIFFTAG_BITSPERSAMPLE, 16}};
  const Fields logLuv{{TIFFTAG_COMPRESSION, COMPRESSION_SGILOG},
                      {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV},
                      {TIFFTAG_SAMPLESPERPIXEL, 3},
                      {TIFFTAG_BITSPERSAMPLE, 16}};
  const std::string missing = "some of its samples are missing";
  const auto tooLarge = [](const std::string& codec, const std::string& pieces) {
    return "its " + codec + " " + pieces +
           " decode to more than 16777216 bytes each, more than are read: their codec takes room "
           "for a whole one before it decodes any";
  };
  const std::string tooWide =
      "its fax-coded rows are wider than 1048576 pixels, more than are read: their codec takes up "
      "to 16 bytes a pixel before it decodes any";
  const Bytes few(8, 0x80);
  const std::pair<std::string, std::string> bombs[] = {
      {bomb("lerc-strip.tif", 16000, 16000,
            with(side16000, {{TIFFTAG_COMPRESSION, COMPRESSION_LERC}}), first(streamOf(lerc), 16)),
       tooLarge("LERC", "strips")},
      // One row more than the 16 MB of LERC that are read.
      {bomb("lerc-larger.tif", 4096, 4097,
            {{TIFFTAG_ROWSPERSTRIP, 4097}, {TIFFTAG_COMPRESSION, COMPRESSION_LERC}},
            streamOf(lerc)),
       tooLarge("LERC", "strips")},
      {bomb("lerc-tile.tif", 16000, 16000,
            with(tile16000, {{TIFFTAG_COMPRESSION, COMPRESSION_LERC}}), first(streamOf(lerc), 16)),
       tooLarge("LERC", "tiles")},
      {bomb("webp-vast.tif", 16383, 16383,
            with(rgb, {{TIFFTAG_ROWSPERSTRIP, 16383}, {TIFFTAG_COMPRESSION, COMPRESSION_WEBP}}),
            vast),
       tooLarge("WebP", "strips")},
      // PixarLog's codec would take a 16-bit number for each sample, 512 MB.
      {bomb("pixarlog-vast.tif", 16000, 16000,
            with(side16000, {{TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG}}),
            first(streamOf(pixarLog), 16)),
       missing},
      // SGILog's, a 16-bit LogL or a 32-bit LogLuv number for each pixel, 512 MB or 1 GB.
      {bomb("logl-vast.tif", 16000, 16000, with(side16000, logL), few), missing},
      {bomb("logluv-vast.tif", 16000, 16000, with(side16000, logLuv), few), missing},
      {bomb("logluv24-vast.tif", 16000, 16000,
            with(with(side16000, logLuv), {{TIFFTAG_COMPRESSION, COMPRESSION_SGILOG24}}), few),
       missing},
      {bomb("fax3-vast.tif", 1 << 28, 1,
            {{TIFFTAG_BITSPERSAMPLE, 1}, {TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3}},
            streamOf(fax)),
       tooWide},
      {bomb("fax4-vast.tif", 1 << 28, 1,
            {{TIFFTAG_BITSPERSAMPLE, 1}, {TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4}},
            streamOf(fax)),
       tooWide},
  };
  for (const auto& [path, reason] : bombs) {
    EXPECT_EQ(readInChild({path}, 60), "Cannot read the image file " + path + ": " + reason);
  }

  // Fax strips cut short. Group 3's codec first meets the code of a row's end too soon in a
  // stream cut in half; Group 4's the end of a stream of the codes of eight rows like the white
  // one above, one bit each.
  const Fields faxStrip{{TIFFTAG_BITSPERSAMPLE, 1}, {TIFFTAG_ROWSPERSTRIP, 64}};
  const Fields group3 = with(faxStrip, {{TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3}}),
               group4 = with(faxStrip, {{TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4}});
  const Bytes halves = streamOf(written("group3.tif", 64, 64, group3));
  for (const std::string& cut : {bomb("cut3.tif", 64, 64, group3, first(halves, halves.size() / 2)),
                                 bomb("cut4.tif", 64, 64, group4, {0xff})}) {
    EXPECT_ERROR(read({cut}), ErrUserError, "Cannot read the image file " + cut + ": " + missing);
  }

  // Sound files of each come back as libtiff decodes them: in strips whose last is shorter, in
  // tiles, in planes; at the bounds, a LERC strip of 16 MB and fax rows of 2^20 pixels. Libtiff
  // writes SGILog numbers as signed integers, which are not read, so these files have no
  // SampleFormat, and unsigned ones.
  const auto logFile = [&](const std::string& name, const Fields& fields) {
    const std::string path = folder + name;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] :
         with({{TIFFTAG_IMAGEWIDTH, 64}, {TIFFTAG_IMAGELENGTH, 100}, {TIFFTAG_ROWSPERSTRIP, 16}},
              fields)) {
      TIFFSetField(tiff, tag, value);
    }
    TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    std::uint16_t perPixel = 1;
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &perPixel);
    std::string strips;
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
      std::vector<float> values(64 * std::min(16u, 100 - 16 * strip) * perPixel);
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = (k % 17 + strip) / 32.0f;
      TIFFWriteEncodedStrip(tiff, strip, values.data(), std::ssize(values) * 4);
    }
    TIFFClose(tiff);
    tiff = TIFFOpen(path.c_str(), "r");
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
      std::string stream(TIFFGetStrileByteCount(tiff, strip), '\0');
      TIFFReadRawStrip(tiff, strip, stream.data(), std::ssize(stream));
      offsets.push_back(8 + strips.size()), counts.push_back(stream.size());
      strips += stream;
    }
    TIFFClose(tiff);
    TiffEntries entries{{TIFFTAG_IMAGEWIDTH, {64}},
                        {TIFFTAG_IMAGELENGTH, {100}},
                        {TIFFTAG_ROWSPERSTRIP, {16}},
                        {TIFFTAG_BITSPERSAMPLE, std::vector<std::uint32_t>(perPixel, 16)},
                        {TIFFTAG_STRIPOFFSETS, offsets},
                        {TIFFTAG_STRIPBYTECOUNTS, counts}};
    for (const auto& [tag, value] : fields) {
      if (tag != TIFFTAG_BITSPERSAMPLE) entries[tag] = {std::uint32_t(value)};
    }
    std::ofstream(path, std::ios::binary) << tiffFileOf(strips, {entries});
    return path;
  };
  const Fields lercTiles{
      {TIFFTAG_COMPRESSION, COMPRESSION_LERC}, {TIFFTAG_TILEWIDTH, 32}, {TIFFTAG_TILELENGTH, 32}};
  const std::string sound[] = {
      lerc,
      written("lerc-tiles.tif", 64, 100, with(rgb, lercTiles)),
      written("lerc-16MB.tif", 4096, 4096,
              {{TIFFTAG_COMPRESSION, COMPRESSION_LERC}, {TIFFTAG_ROWSPERSTRIP, 4096}}, true),
      webp,
      written("webp-tiles.tif", 64, 100,
              with(rgb, {{TIFFTAG_COMPRESSION, COMPRESSION_WEBP},
                         {TIFFTAG_WEBP_LOSSLESS, 1},
                         {TIFFTAG_TILEWIDTH, 32},
                         {TIFFTAG_TILELENGTH, 32}})),
      pixarLog,
      written("pixarlog-rgb.tif", 64, 100,
              with(rgb, {{TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG}})),
      written("pixarlog-planes.tif", 64, 100,
              with(rgb, {{TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG},
                         {TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE}})),
      written("pixarlog-16.tif", 64, 100,
              {{TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG}, {TIFFTAG_BITSPERSAMPLE, 16}}),
      logFile("logl.tif", logL),
      logFile("logluv.tif", logLuv),
      logFile("logluv24.tif", with(logLuv, {{TIFFTAG_COMPRESSION, COMPRESSION_SGILOG24}})),
      written("fax3.tif", 1 << 20, 2,
              {{TIFFTAG_BITSPERSAMPLE, 1}, {TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3}}, true),
      written("fax4.tif", 1 << 20, 2,
              {{TIFFTAG_BITSPERSAMPLE, 1}, {TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4}}, true),
  };
  for (const std::string& path : sound) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> abgr(std::size_t(width) * height);
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, width, height, abgr.data(), ORIENTATION_BOTLEFT))
        << path;
    TIFFClose(tiff);
    Bytes colours;
    for (const std::uint32_t pixel : abgr) {
      colours.insert(colours.end(), {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)});
    }
    EXPECT_EQ(tryReading(contentsOf(path)), colours) << path;
  }
}

/// A progressive JPEG file of side x side flat pixels in `components` components, coded by hand in
/// the most scans that the format allows: one of the DC coefficients, then each of the 63 others
/// in 14, by successive approximation of 13 bits to none. Each of those scans is runs of ends of
/// band, of 32767 blocks at most, over every block of its component: a few bytes for a pass over
/// them all.
std::string jpegOfMostScans(int side, int components) {
  const auto segment = [](char marker, const std::string& data) {
    const std::size_t length = data.size() + 2;
    return "\xff"s + marker + char(length >> 8) + char(length) + data;
  };
  const auto sizes = [](int height, int width) {
    return std::string{char(height >> 8), char(height), char(width >> 8), char(width)};
  };
  const int blocks = side / 8 * (side / 8), rest = blocks % 32767,
            restBits = std::bit_width(unsigned(rest)) - 1;
  // The bits of a scan, from the high bit of each byte, a byte 0xff followed by a stuffed 0, and
  // the last byte filled with ones.
  std::string runs;
  std::uint32_t pending = 0;
  int count = 0;
  const auto put = [&](std::uint32_t value, int bits) {
    pending = pending << bits | value;
    for (count += bits; count >= 8; count -= 8) {
      runs += char(pending >> (count - 8));
      if (runs.back() == '\xff') runs += '\0';
    }
    pending &= (1u << count) - 1;
  };
  for (int run = 0; run < blocks / 32767; ++run) put(0, 1), put(32767 - 16384, 14);  // EOB14
  if (rest > 0) put(0b10, 2), put(rest - (1 << restBits), restBits);
  if (count > 0) put((1u << (8 - count)) - 1, 8 - count);

  std::string frame = "\x08"s + sizes(side, side) + char(components), dcScan{char(components)};
  for (char c = 1; c <= components; ++c) frame += {c, '\x11', '\0'}, dcScan += {c, '\0'};
  // The DC table has one code, 0, for a difference of 0; the AC table 0 for a run of 16384 or
  // more, and 10 for the shorter one of the rest.
  const std::string tables = "\0\1"s + std::string(15, '\0') + '\0' + "\x10\1\1"s +
                             std::string(14, '\0') + '\xe0' + char(restBits << 4);
  std::string file = "\xff\xd8"s + segment('\xdb', '\0' + std::string(64, '\1')) +
                     segment('\xc2', frame) + segment('\xc4', tables) +
                     segment('\xda', dcScan + "\0\0\0"s) +
                     std::string(std::size_t(blocks) * components / 8, '\0');
  for (char c = 1; c <= components; ++c) {
    for (char k = 1; k < 64; ++k) {
      for (int high = 0, low = 13; low >= 0; high = low--) {
        file += segment('\xda', {'\1', c, '\0', k, k, char(high << 4 | low)}) + runs;
      }
    }
  }
  return file + "\xff\xd9";
}

TEST_F(StackFiles, AJpegStreamOfTooManyScansIsRefusedBeforeTheyAreDecoded) {
  // 883 scans, each a pass over all the blocks of 4096 x 4096 pixels, or of 2048 x 2048 in three
  // components, took seconds to read, and for 16384 x 16384 pixels a minute, whether the file
  // ended or not.
  const std::string grey = jpegOfMostScans(4096, 1);
  for (const std::string& contents :
       {grey, grey.substr(0, grey.size() - 100), jpegOfMostScans(2048, 3)}) {
    EXPECT_EQ(readInChild({fileOf(contents)}, 10),
              "Cannot read the image file " + folder + "file: it has more than 64 scans");
  }
}

/// A TIFF file of one strip or tile of this JPEG stream, of greys or RGB, with these tables in its
/// JPEGTables if there are any.
std::string tiffOfJpeg(const std::string& path, const std::string& stream, int width, int height,
                       int components, bool tiled, const std::string& tables = "") {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  const int colours = components == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, width},
                                   {TIFFTAG_IMAGELENGTH, height},
                                   {TIFFTAG_BITSPERSAMPLE, 8},
                                   {TIFFTAG_SAMPLESPERPIXEL, components},
                                   {TIFFTAG_COMPRESSION, COMPRESSION_JPEG},
                                   {TIFFTAG_PHOTOMETRIC, colours},
                                   {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG}}) {
    TIFFSetField(tiff, tag, value);
  }
  if (tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, (width + 15) / 16 * 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, (height + 15) / 16 * 16);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  }
  if (!tables.empty()) {
    TIFFSetField(tiff, TIFFTAG_JPEGTABLES, std::uint32_t(tables.size()), tables.data());
  }
  const auto write = tiled ? TIFFWriteRawTile : TIFFWriteRawStrip;
  write(tiff, 0, const_cast<char*>(stream.data()), std::ssize(stream));
  TIFFClose(tiff);
  return path;
}

/// A JPEG stream's tables before its frame, as a stream of their own, and the stream without them.
std::pair<std::string, std::string> tablesApart(const std::string& stream) {
  std::string tables = "\xff\xd8", rest = "\xff\xd8";
  for (std::size_t at = 2; at + 4 <= stream.size();) {
    const int marker = static_cast<unsigned char>(stream[at + 1]);
    const std::size_t end = at + 2 +
                            (static_cast<unsigned char>(stream[at + 2]) << 8 |
                             static_cast<unsigned char>(stream[at + 3]));
    if (marker != 0xdb && marker != 0xc4 && marker != 0xe0) {
      return {tables + "\xff\xd9", rest + stream.substr(at)};
    }
    (marker == 0xe0 ? rest : tables) += stream.substr(at, end - at);
    at = end;
  }
  return {};
}

TEST_F(StackFiles, AJpegStripOrTileIsHeldToTheRuleOfJpegFiles) {
  // Streams of a few hundred bytes whose frames are coded in several scans, which libjpeg holds
  // whole as 128 bytes of coefficients a block, but whose scans have no coded data: a progressive
  // frame of 16384 x 16384 RGB (1.5 GB) with the header of a scan of the DC coefficients; a
  // sequential one with the header of a scan of one of its components (509 MB); a progressive
  // one of 15000 x 15000 greys (426 MB). Huffman codes spend a bit on each block of each scan; an
  // arithmetic coder may spend none, and its coefficients may take only what a refusal may.
  const auto segment = [](char marker, const std::string& data) {
    const std::size_t length = data.size() + 2;
    return "\xff"s + marker + char(length >> 8) + char(length) + data;
  };
  const auto withoutData = [&](char frame, int side, int components, int scanned) {
    std::string header =
        "\x08"s + char(side >> 8) + char(side) + char(side >> 8) + char(side) + char(components);
    std::string scan{char(scanned)};
    for (char c = 1; c <= components; ++c) header += {c, '\x11', '\0'};
    for (char c = 1; c <= scanned; ++c) scan += {c, '\0'};
    const std::string oneCode = '\1' + std::string(15, '\0') + '\0';
    const bool progressive = frame == '\xc2' || frame == '\xca';
    return "\xff\xd8"s + segment('\xdb', '\0' + std::string(64, '\1')) + segment(frame, header) +
           segment('\xc4', '\0' + oneCode) + segment('\xc4', '\x10' + oneCode) +
           segment('\xda', scan + (progressive ? "\0\0\0"s : "\0\x3f\0"s)) + "\xff\xd9";
  };
  const std::string progressive = withoutData('\xc2', 16384, 3, 3),
                    sequential = withoutData('\xc0', 16384, 3, 1),
                    grey = withoutData('\xc2', 15000, 1, 1),
                    arithmetic = withoutData('\xca', 16384, 3, 3);
  const auto [tables, rest] = tablesApart(progressive);
  const std::string ends = "it ends too soon",
                    unvouched =
                        "it is arithmetic-coded in fewer bits than its 12582912 blocks, "
                        "which cannot be read beyond 524288 blocks";
  const std::tuple<std::string, std::string, std::string> files[] = {
      {tiffOfJpeg(folder + "strip.tif", progressive, 16384, 16384, 3, false), progressive, ends},
      {tiffOfJpeg(folder + "tile.tif", progressive, 16384, 16384, 3, true), progressive, ends},
      {tiffOfJpeg(folder + "tables.tif", rest, 16384, 16384, 3, true, tables), progressive, ends},
      {tiffOfJpeg(folder + "sequential.tif", sequential, 16384, 16384, 3, false), sequential, ends},
      {tiffOfJpeg(folder + "grey.tif", grey, 15000, 15000, 1, false), grey, ends},
      {tiffOfJpeg(folder + "arithmetic.tif", arithmetic, 16384, 16384, 3, false), arithmetic,
       unvouched},
  };
  for (const auto& [path, stream, reason] : files) {
    for (const std::string& file : {path, fileOf(stream, "stream.jpg")}) {
      EXPECT_EQ(readInChild({file}, 10), "Cannot read the image file " + file + ": " + reason);
    }
  }
  // Sound streams, with their tables or without, read as the same streams in JPEG files.
  const Bytes greys = rowsOf(*randomImage({48, 32, 1}), 1);
  for (const JpegCoding coding : {JpegCoding::baseline, JpegCoding::progressive}) {
    const std::string stream = jpegOf(48, 1, greys, coding);
    const std::optional<Bytes> pixels = tryReading(stream);
    ASSERT_TRUE(pixels);
    const auto [shared, own] = tablesApart(stream);
    for (const bool tiled : {false, true}) {
      EXPECT_EQ(tryReading(contentsOf(tiffOfJpeg(folder + "file", stream, 48, 32, 1, tiled))),
                pixels);
      EXPECT_EQ(tryReading(contentsOf(tiffOfJpeg(folder + "file", own, 48, 32, 1, tiled, shared))),
                pixels);
    }
  }
}

TEST_F(StackFiles, ATiffFileThatLibtiffCannotFindMemoryForIsNotCalledDamaged) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers end the process when an allocation fails";
#endif
  // A progressive JPEG strip of 6000 x 6000 greys, which libjpeg holds whole inside libtiff, as
  // 72 MB of coefficients, before its first row: more than a child with 40 MB to spare has. The
  // file is sound, and reads where memory is not short.
  constexpr int side = 6000;
  Bytes greys(std::size_t{side} * side);
  for (std::size_t i = 0; i < greys.size(); ++i) greys[i] = (i % side + i / side * 3) % 251;
  const std::string stream = jpegOf(side, 1, greys, JpegCoding::progressive);
  const std::string path = tiffOfJpeg(folder + "large.tif", stream, side, side, 1, false);
  ASSERT_EQ(readInChild({path}, 60, 400L << 20), "");
  const std::uintmax_t tenths = std::filesystem::file_size(path) / 100000;
  EXPECT_EQ(
      readInChild({path}, 60, 40L << 20),
      concat("Cannot read the image file ", path,
             ": memory ran short, even reading one file at a time: it needs its ", tenths / 10, '.',
             tenths % 10, " MB in memory and room to decode ", side, " x ", side, " pixels"));
}

TEST_F(StackFiles, AnArithmeticCodedJpegTakesNoMoreMemoryThanARefusalMay) {
  // The coder spends next to nothing on a block of a flat picture, and takes zeros where the
  // bytes of a scan end: a file of a few hundred bytes may hold 16000 x 16000 pixels, whose
  // coefficients would take 768 MB before its first row, whether it ends or not. Smaller ones,
  // in fewer bits than their blocks, come back as the other codings give them.
  std::string file = jpegOf(8, 3, Bytes(8 * 8 * 3, 100), JpegCoding::arithmeticProgressive);
  file.replace(file.find("\xff\xca") + 5, 4, "\x3e\x80\x3e\x80");  // height and width
  const std::string reason =
      "it is arithmetic-coded in fewer bits than its 6000000 blocks, which cannot be read beyond "
      "524288 blocks";
  for (const std::string& contents : {file, file.substr(0, file.size() - 2)}) {
    EXPECT_EQ(readInChild({fileOf(contents)}, 10),
              "Cannot read the image file " + folder + "file: " + reason);
  }
  const Bytes flat(512 * 512, 100);
  const std::optional<Bytes> baseline = tryReading(jpegOf(512, 1, flat, JpegCoding::baseline));
  ASSERT_TRUE(baseline);
  EXPECT_EQ(tryReading(jpegOf(512, 1, flat, JpegCoding::arithmeticProgressive)), baseline);
}

/// The most memory that the process held while `work` ran, in MB over what it held before.
template <class Work>
long peakMegabytesOf(const Work& work) {
  const auto kibibytes = [](std::string_view key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(key)) return std::stol(line.substr(key.size()));
    }
    throw std::runtime_error("no " + std::string(key));
  };
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak is now what is held
  const long before = kibibytes("VmRSS:");
  work();
  return (kibibytes("VmHWM:") - before) >> 10;
}

TEST_F(StackFiles, ChunksAndRowsThatAHeaderClaimsCostNoMoreThanTheFile) {
  // PNG files of 45 bytes, whose ancillary chunk claims 2 GB, which libpng took and zeroed before
  // it read a byte of it. Under a limit on memory it would only have failed to, unseen, so the
  // file is read here, and what it held is measured.
  const std::string header = pngFile(1, 1, 8, PNG_COLOR_TYPE_GRAY, "\0\0"s).substr(0, 33);
  for (const std::string chunk : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL"}) {
    const std::string path = fileOf(header + "\x7f\xff\xff\xf0" + chunk + "abcd", chunk + ".png");
    const auto reading = [&] {
      EXPECT_ERROR(read({path}), ErrUserError,
                   "Cannot read the image file " + path + ": it ends too soon");
    };
    EXPECT_LT(peakMegabytesOf(reading), 100) << chunk;
  }
  // GE Signa pictures of 2^28 pixels, whose rows took 16 bytes each before the file was found to
  // hold none of them.
  for (const std::string& path :
       {geSignaOf("wide.MR", 2, 1 << 27, 1, {}), geSignaOf("tall.MR", 1, 1 << 28, 1, {})}) {
    EXPECT_EQ(readInChild({path}, 10), "Cannot read the image file " + path + ": it ends too soon");
  }
}

TEST_F(StackFiles, ALaterSliceOfAnotherSizeIsRefusedFromItsHeaderAlone) {
  // Each later file's header claims 16000 x 16000 pixels over a few bytes, which decoded would
  // cost 768 MB or more, or end too soon. The first files are of 3 x 3 pixels, or 1 x 2.
  for (const std::string format : {"png", "jpg", "bmp", "pnm"}) {
    randomImage({3, 3, 1})->save(folder + "small%d." + format, format);
  }
  std::string jpeg = jpegOf(8, 1, Bytes(64, 100), JpegCoding::progressive);
  jpeg.replace(jpeg.find("\xff\xc2") + 5, 4, "\x3e\x80\x3e\x80");  // height and width
  const std::string zeros(64, '\0');
  const std::tuple<std::string, std::string, std::string> stacks[] = {
      {folder + "small0.png",
       fileOf(pngFile(16000, 16000, 8, PNG_COLOR_TYPE_RGB, "\0"s), "large.png"), "3 x 3"},
      {folder + "small0.jpg", fileOf(jpeg, "large.jpg"), "3 x 3"},
      {folder + "small0.bmp",
       fileOf("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + "\x80\x3e\0\0\x80\x3e\0\0"s +
                  "\1\0\x18\0"s + zeros,
              "large.bmp"),
       "3 x 3"},
      {folder + "small0.pnm", fileOf("P6 16000 16000 255\n" + zeros, "large.pnm"), "3 x 3"},
      {metaImageOf("small.mha", "MET_UCHAR", {10, 20}),
       fileOf("NDims = 2\nDimSize = 16000 16000\nElementType = MET_DOUBLE\n"
              "ElementDataFile = LOCAL\n" +
                  zeros,
              "large.mha"),
       "1 x 2"},
      {slcOf("small.slc", 1, false, "\x0a\x14"s),
       fileOf("11111 16000 16000 1 8\n1 1 1\n0 0 0 0\n0 0 X" + zeros, "large.slc"), "1 x 2"},
      {geSignaOf("small.MR", 1, 2, 1, {0xff, 0xff, 0x80, 0}),
       geSignaOf("large.MR", 16000, 16000, 3, Bytes(64)), "1 x 2"},
      {hdrOf("small.hdr", "\n-Y 2 +X 1\n", "\x80\x80\x80\x80\x80\x80\x80\x80"s),
       hdrOf("large.hdr", "\n-Y 16000 +X 16000\n", zeros), "1 x 2"},
  };
  for (const auto& [first, later, size] : stacks) {
    EXPECT_EQ(
        readInChild({first, later}, 10),
        "The image file " + later + " has 16000 x 16000 pixels, but " + first + " has " + size);
  }
}

TEST_F(StackFiles, AStackThatMemoryCannotHoldNamesItsFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers end the process when an allocation fails";
#endif
  // 400 slices of 1000 x 1000 pixels are 1.2 GB as RGB, far more than the child may have: with
  // little more than it, the volume could be had, and the threads that read the files not.
  const std::string slice = fileOf("P5 1000 1000 255\n" + std::string(1000000, '\x80'));
  const std::vector<std::string> stack(400, slice);
  EXPECT_EQ(readInChild(stack, 60),
            "No memory for an image of (1000, 1000, 400) voxels, from the "
            "image files " +
                slice + " to " + slice);
}

TEST_F(StackFiles, WhatIsNotARegularFileIsRefusedAtOnce) {
  const std::string pipe = folder + "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, "/dev/zero"s, "/dev/stdin"s}) {
    EXPECT_EQ(readInChild({path}, 10),
              "Cannot read the image file " + path + ": it is not a regular file");
    // Nor is the file of a MetaImage header's samples.
    std::ofstream(folder + "header.mhd")
        << "NDims = 2\nDimSize = 1 2\nElementType = MET_UCHAR\nElementDataFile = " << path << '\n';
    EXPECT_EQ(readInChild({folder + "header.mhd"}, 10),
              "Cannot read the image file " + folder + "header.mhd: its data file " + path +
                  " cannot be read: it is not a regular file");
  }
}

TEST_F(StackFiles, AFileThatMemoryCannotHoldIsRefusedAtOnce) {
  // Sparse files, which take no room: one longer than a string can be, where a file system allows
  // it (a RAM disc may, when the test's does not), and one of a terabyte, which a string can be.
  const auto sparse = [&](std::uint64_t size) -> std::optional<std::string> {
    for (const std::string& path :
         {folder + "sparse", "/dev/shm/zem-sparse-" + std::to_string(getpid())}) {
      std::ofstream{path};
      if (truncate(path.c_str(), static_cast<off_t>(size)) == 0) return path;
      std::filesystem::remove(path);
    }
    return {};
  };
  const std::optional<std::string> longest = sparse(std::numeric_limits<off_t>::max());
  if (longest) {
    const ScopeExit remove([&] { std::filesystem::remove(*longest); });
    EXPECT_EQ(readInChild({*longest}, 10),
              "Cannot read the image file " + *longest + ": it is too large");
  }
  // The sanitizers end the process when an allocation fails.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const std::optional<std::string> terabyte = sparse(std::uint64_t{1} << 40);
  ASSERT_TRUE(terabyte);
  // It is too large for the memory, not for a string: the file is not at fault.
  EXPECT_EQ(readInChild({*terabyte}, 10),
            "Cannot read the image file " + *terabyte +
                ": memory ran short, even reading one file at a time: it needs its 1099.5 GB in "
                "memory");
#endif
  if (!longest) GTEST_SKIP() << "no file system here holds a file of 2^63 - 1 bytes";
}

TEST_F(StackFiles, SavingRefusesWhatItCannotDo) {
  const auto image = randomImage({2, 2, 2});
  EXPECT_ERROR(image->save(folder + "%d", "JPG"), ErrUserError, "Unrecognized image format!");
  for (const char* pattern :
       {"plain", "%s", "%n", "%d%d", "%d%", "%*d", "%ld", "%%d", "%999999d"}) {
    EXPECT_THROW(image->save(folder + pattern, "png"), ErrUserError) << pattern;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  // A link to a device is followed, and the device written in place.
  for (const char* format : {"bmp", "jpg", "png", "pnm", "ps", "tiff"}) {
    EXPECT_ERROR(image->save(folder + "none/%d", format), ErrUserError,
                 "Cannot write the file " + folder + "none/0: No such file or directory");
    if (!std::filesystem::is_character_file("/dev/full")) continue;
    std::filesystem::create_symlink("/dev/full", folder + format + "0");
    EXPECT_THROW(image->save(folder + format + "%d", format), ErrUserError) << format;
  }
}

TEST_F(StackFiles, ASaveThatFailsLeavesTheSlicesThatWereThere) {
  const auto image = randomImage({2, 2, 3});
  // The name of the last slice is a folder's, which cannot be written.
  std::filesystem::create_directory(folder + "s2.png");
  const auto failedSave = [&] {
    EXPECT_ERROR(image->save(folder + "s%d.png", "png"), ErrUserError,
                 "Cannot write the file " + folder + "s2.png: Is a directory");
  };
  failedSave();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  std::ofstream(folder + "s0.png") << "old";
  failedSave();
  EXPECT_EQ(contentsOf(folder + "s0.png"), "old");
  EXPECT_FALSE(std::filesystem::exists(folder + "s1.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

/// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    files[entry.path().filename()] = {std::istreambuf_iterator(file), {}};
  }
  return files;
}

/// How many descriptors a process has open.
long descriptorsOf(pid_t process) {
  const std::string fds = concat("/proc/", process, "/fd");
  std::error_code error;
  std::filesystem::directory_iterator entries(fds, error);
  return error ? -1 : std::distance(entries, {});
}

TEST_F(StackFiles, ASaveThatIsKilledOrStoppedLeavesNothingButTheSlicesThatWereThere) {
  const std::string pattern = folder + "s%04d.pnm";
  const ICoord3D counts{64, 64, 400};
  randomImage(counts)->save(pattern, "pnm");
  const auto old = filesIn(folder);
  ASSERT_EQ(old.size(), 400u);
  const auto image = randomImage(counts, 2);
  const auto expectTheOldSlices = [&] {
    const auto now = filesIn(folder);
    EXPECT_EQ(now.size(), old.size());
    for (const auto& [name, bytes] : now) {
      EXPECT_TRUE(old.contains(name) && old.at(name) == bytes) << name;
    }
  };

  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const long before = descriptorsOf(getpid());
    const pid_t child = fork();
    if (child == 0) {
      image->save(pattern, "pnm");
      _exit(0);
    }
    // Killed once it holds a few dozen new slices, open or named.
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && descriptorsOf(child) < before + 30 &&
           std::distance(std::filesystem::directory_iterator(folder), {}) == 400) {
      usleep(200);
    }
    kill(child, signal);
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
    expectTheOldSlices();
  }

  // Stopped from another thread, as Ctrl-C stops it.
  std::promise<std::shared_ptr<Progress>> started;
  Worker saver([&] {
    started.set_value(getProgress("Saving images", DEFINITE));
    EXPECT_THROW(image->save(pattern, "pnm"), ErrInterrupted);
  });
  const std::shared_ptr<Progress> progress = started.get_future().get();
  const auto& definite = dynamic_cast<const DefiniteProgress&>(*progress);
  while (definite.getFraction() < 0.1) usleep(200);
  progress->stop();
  saver.join();
  EXPECT_LT(definite.getFraction(), 1);
  expectTheOldSlices();
}

TEST_F(StackFiles, WhatASaveShortOfDescriptorsLeavesWhenItIsKilledTheNextSaveRemoves) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "UBSan needs descriptors of its own to check a vtable";
#endif
  const std::string pattern = folder + "s%04d.pnm";
  const ICoord3D counts{16, 16, 400};
  randomImage(counts)->save(pattern, "pnm");
  const auto old = filesIn(folder);
  const auto image = randomImage(counts, 2);
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &limit);
    image->save(pattern, "pnm");
    _exit(0);
  }
  // Killed once it has parked slices under hidden names.
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0 &&
         std::distance(std::filesystem::directory_iterator(folder), {}) < 500) {
    usleep(200);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
  EXPECT_GT(filesIn(folder).size(), old.size());
  // The old slices are as they were, and the next save of the same names leaves nothing else.
  for (const auto& [name, bytes] : old) EXPECT_EQ(filesIn(folder).at(name), bytes) << name;
  image->save(pattern, "pnm");
  std::vector<std::string> files;
  for (const auto& [name, bytes] : filesIn(folder)) files.push_back(folder + name);
  EXPECT_EQ(files.size(), old.size());
  EXPECT_EQ(bytesOf(read(files)), bytesOf(*image));
}

TEST_F(StackFiles, ASaveOfMoreSlicesThanDescriptorsSavesThemAllOrSaysWhatRanShort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "UBSan needs descriptors of its own to check a vtable, and reports a sound "
                  "object as a bad one when a cap leaves it none";
#endif
  const auto image = randomImage({3, 2, 40});
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit before = limit;
  const ScopeExit restore([&] { setrlimit(RLIMIT_NOFILE, &before); });
  const int lowest = dup(0);
  close(lowest);
  for (const auto& [format, suffix] :
       {std::pair{"pnm", ".pnm"}, {"tiff", ".tif"}, {"png", ".png"}}) {
    SCOPED_TRACE(format);
    const std::string here = concat(folder, format, '/');
    std::filesystem::create_directory(here);
    const std::string pattern = concat(here, "s%04d", suffix);
    // One descriptor: the new file takes it, and the writer has none.
    limit.rlim_cur = lowest + 1;
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_ERROR(image->save(pattern, format), ErrResourceShortage,
                 concat("Cannot write the file ", here, "s0000", suffix, ": Too many open files"));
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(std::filesystem::is_empty(here));
    // A few: the slices that are written are given names to let go of theirs.
    limit.rlim_cur = lowest + 6;
    setrlimit(RLIMIT_NOFILE, &limit);
    image->save(pattern, format);
    setrlimit(RLIMIT_NOFILE, &before);
    std::vector<std::string> files;
    for (const auto& [name, bytes] : filesIn(here)) files.push_back(here + name);
    EXPECT_EQ(files.size(), 40u);
    EXPECT_EQ(bytesOf(read(files)), bytesOf(*image));
  }
}

}  // namespace
}  // namespace zem
