// Reads thousands of damaged copies of sound slice files, each as a one-slice stack in a child
// process with a time and a memory limit, and counts how each read ended. A developer's tool, far
// too slow for the test suite: run it through scripts/fuzz-slices, under the sanitizers.
//
// A reader must refuse a damaged file with a reason, or read it whole and true. What else happens
// is counted by format, and each such file is kept, with how it ended, to be made into a test.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include "common/runtime/printing.h"
#include "common/runtime/zemerror.h"
#include "image/zemimage3d.h"
#include "jpegfiles.h"

namespace zem {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// ---- The seeds: small sound files of every kind that each format has.

struct File {
  std::string name, bytes;
  /// Whether it is text that a person could edit, whose numbers and words are mutated too.
  bool text = false;
  /// The bytes that a checksum covers, [first, second), if any: a change there must be refused.
  std::pair<std::size_t, std::size_t> checked{0, 0};
};

/// The first file is the one read; a MetaImage header may name a second, of its samples.
struct Seed {
  std::string name;
  std::vector<File> files;
};

constexpr int width = 17, height = 12;  // an odd width, so that rows are padded

/// A pattern with smooth parts and sharp ones, of channel c at (x, y), from the top row down.
int sampleAt(int x, int y, int c) { return (x * 13 + y * 29 + c * 71 + (x ^ y) * 5) & 0xff; }

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator(file), {}};
}

void save(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string bigEndian(std::uint32_t n, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char(n >> 8 * i);
  return out;
}

std::string littleEndian(std::uint32_t n, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(n >> 8 * i);
  return out;
}

struct PngKind {
  const char* name;
  int colorType, bits;
  bool interlaced;
  int level;  // of zlib; 0 stores the rows as they are, so that only the checksums guard them
};

std::string pngOf(const PngKind& kind) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep bytes, std::size_t count) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(bytes), count);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, kind.bits, kind.colorType,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kind.level);
  std::vector<png_color> palette(1 << std::min(kind.bits, 8));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {png_byte(i * 40), png_byte(255 - i * 16), png_byte(i * i)};
  }
  if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  const int channels = png_get_channels(png, info), white = (1 << kind.bits) - 1;
  std::vector<std::string> rows(height);
  for (int y = 0; y < height; ++y) {
    std::uint64_t bitsSoFar = 0;
    rows[y].assign(png_get_rowbytes(png, info), '\0');
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int value = kind.bits == 16 ? sampleAt(x, y, c) * 257 + x : sampleAt(x, y, c) & white;
        if (kind.bits == 16) {
          rows[y][bitsSoFar / 8] = char(value >> 8), rows[y][bitsSoFar / 8 + 1] = char(value);
        } else {
          rows[y][bitsSoFar / 8] |= char(value << (8 - kind.bits - bitsSoFar % 8));
        }
        bitsSoFar += kind.bits;
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (std::string& row : rows) pointers.push_back(reinterpret_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

/// The data of the IDAT chunks, which libpng writes one after the other.
std::pair<std::size_t, std::size_t> pixelChunks(const std::string& png) {
  std::size_t first = 0, last = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = std::uint32_t(std::uint8_t(png[at])) << 24 |
                               std::uint8_t(png[at + 1]) << 16 | std::uint8_t(png[at + 2]) << 8 |
                               std::uint8_t(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) {
      if (first == 0) first = at + 8;
      last = at + 8 + length;
    }
    at += 12 + length;
  }
  return {first, last};
}

std::vector<Seed> pngSeeds(const std::string&) {
  const PngKind kinds[] = {
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, 6},
      {"grey 16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, 9},
      {"grey 1 stored", PNG_COLOR_TYPE_GRAY, 1, false, 0},
      {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 1},
      {"rgb 8 interlaced stored", PNG_COLOR_TYPE_RGB, 8, true, 0},
      {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 6},
      {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, 6},
  };
  std::vector<Seed> seeds;
  for (const PngKind& kind : kinds) {
    const std::string bytes = pngOf(kind);
    seeds.push_back({kind.name, {{"slice.png", bytes, false, pixelChunks(bytes)}}});
  }
  return seeds;
}

struct TiffKind {
  const char* name;
  const char* mode;  // "l" little-endian, "b" big-endian
  int bits, components, compression, format, orientation, rowsPerStrip;
  bool tiled;
};

std::vector<Seed> tiffSeeds(const std::string& folder) {
  const TiffKind kinds[] = {
      {"grey 8", "wl", 8, 1, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 12, false},
      {"rgb 8 lzw big-endian", "wb", 8, 3, COMPRESSION_LZW, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT,
       4, false},
      {"grey 16 deflate", "wl", 16, 1, COMPRESSION_ADOBE_DEFLATE, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 5, false},
      {"rgb 8 deflate from the bottom", "wl", 8, 3, COMPRESSION_ADOBE_DEFLATE, SAMPLEFORMAT_UINT,
       ORIENTATION_BOTLEFT, 12, false},
      {"grey float", "wb", 32, 1, COMPRESSION_NONE, SAMPLEFORMAT_IEEEFP, ORIENTATION_TOPLEFT, 3,
       false},
      {"grey 8 signed packbits", "wl", 8, 1, COMPRESSION_PACKBITS, SAMPLEFORMAT_INT,
       ORIENTATION_TOPLEFT, 6, false},
      {"black and white fax", "wl", 1, 1, COMPRESSION_CCITTFAX4, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 12, false},
      {"rgb 8 tiled", "wl", 8, 3, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 0,
       true},
  };
  std::vector<Seed> seeds;
  const std::string path = folder + "seed.tif";
  for (const TiffKind& kind : kinds) {
    TIFF* tiff = TIFFOpen(path.c_str(), kind.mode);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.components);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, kind.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 kind.components == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, kind.format);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, kind.orientation);
    const int pixelBytes = kind.bits * kind.components / 8;
    const auto sample = [&](int x, int y, int c, char* out) {
      if (kind.format == SAMPLEFORMAT_IEEEFP) {
        const float value = sampleAt(x, y, c) / 255.0f;
        std::memcpy(out, &value, 4);
      } else if (kind.bits == 16) {
        const std::uint16_t value = sampleAt(x, y, c) * 257 + x;
        std::memcpy(out, &value, 2);
      } else {
        *out = char(sampleAt(x, y, c));
      }
    };
    if (kind.tiled) {
      constexpr int side = 16;
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
      for (int top = 0; top < height; top += side) {
        for (int left = 0; left < width; left += side) {
          std::string tile(side * side * pixelBytes, '\0');
          for (int y = top; y < std::min(height, top + side); ++y) {
            for (int x = left; x < std::min(width, left + side); ++x) {
              for (int c = 0; c < kind.components; ++c) {
                sample(x, y, c, &tile[((y - top) * side + x - left) * pixelBytes + c]);
              }
            }
          }
          TIFFWriteTile(tiff, tile.data(), left, top, 0, 0);
        }
      }
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kind.rowsPerStrip);
      if (kind.compression == COMPRESSION_ADOBE_DEFLATE) {
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      }
      for (int y = 0; y < height; ++y) {
        std::string row(kind.bits == 1 ? (width + 7) / 8 : width * pixelBytes, '\0');
        for (int x = 0; x < width; ++x) {
          if (kind.bits == 1) {
            row[x / 8] |= char((sampleAt(x, y, 0) > 128) << (7 - x % 8));
          } else {
            for (int c = 0; c < kind.components; ++c) {
              sample(x, y, c, &row[x * pixelBytes + c * kind.bits / 8]);
            }
          }
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
      }
    }
    TIFFClose(tiff);

    // Deflate's data carry a checksum; libtiff writes the strips one after the other.
    std::pair<std::size_t, std::size_t> checked{0, 0};
    if (kind.compression == COMPRESSION_ADOBE_DEFLATE) {
      tiff = TIFFOpen(path.c_str(), "r");
      const std::uint64_t *offsets = nullptr, *counts = nullptr;
      TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
      TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
      const int strips = TIFFNumberOfStrips(tiff);
      checked = {offsets[0], offsets[strips - 1] + counts[strips - 1]};
      TIFFClose(tiff);
    }
    seeds.push_back({kind.name, {{"slice.tif", contentsOf(path), false, checked}}});
  }
  return seeds;
}

struct JpegKind {
  const char* name;
  int components, quality;
  JpegCoding coding;
  bool fullHues;
};

std::vector<Seed> jpegSeeds(const std::string&) {
  const JpegKind kinds[] = {
      {"grey", 1, 90, JpegCoding::baseline, false},
      {"rgb 4:2:0", 3, 75, JpegCoding::baseline, false},
      {"rgb progressive", 3, 85, JpegCoding::progressive, false},
      {"rgb 4:4:4 with restarts", 3, 95, JpegCoding::restarts, true},
  };
  std::vector<Seed> seeds;
  for (const JpegKind& kind : kinds) {
    std::vector<unsigned char> rows;
    for (int y = 0; y < height; ++y) {
      for (int i = 0; i < width * kind.components; ++i) {
        rows.push_back(sampleAt(i / kind.components, y, i % kind.components));
      }
    }
    seeds.push_back({kind.name,
                     {{"slice.jpg", jpegOf(width, kind.components, rows, kind.coding, kind.quality,
                                           kind.fullHues)}}});
  }
  return seeds;
}

std::vector<Seed> bmpSeeds(const std::string&) {
  // bits, rows from the top, the 12-byte header of the first version
  const std::tuple<const char*, int, bool, bool> kinds[] = {
      {"rgb", 24, false, false},
      {"rgb from the top", 24, true, false},
      {"palette", 8, false, false},
      {"rgb of the old header", 24, false, true},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, bits, fromTop, old] : kinds) {
    const int rowBytes = (width * bits + 31) / 32 * 4, paletteBytes = bits == 8 ? 256 * 4 : 0;
    const int start = 14 + (old ? 12 : 40) + paletteBytes;
    std::string file = "BM" + littleEndian(start + rowBytes * height, 4) + littleEndian(0, 4) +
                       littleEndian(start, 4);
    if (old) {
      file += littleEndian(12, 4) + littleEndian(width, 2) + littleEndian(height, 2) +
              littleEndian(1, 2) + littleEndian(bits, 2);
    } else {
      file += littleEndian(40, 4) + littleEndian(width, 4) +
              littleEndian(fromTop ? -height : height, 4) + littleEndian(1, 2) +
              littleEndian(bits, 2) + littleEndian(0, 4) + littleEndian(rowBytes * height, 4) +
              littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(bits == 8 ? 256 : 0, 4) +
              littleEndian(0, 4);
    }
    for (int i = 0; i < paletteBytes / 4; ++i) file += std::string{char(i), char(i), char(i), 0};
    for (int row = 0; row < height; ++row) {
      const int y = fromTop ? row : height - 1 - row;
      std::string bytes(rowBytes, '\0');
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < bits / 8; ++c) bytes[x * bits / 8 + c] = char(sampleAt(x, y, c));
      }
      file += bytes;
    }
    seeds.push_back({name, {{"slice.bmp", file}}});
  }
  return seeds;
}

std::vector<Seed> pnmSeeds(const std::string&) {
  const std::tuple<const char*, const char*, int> kinds[] = {
      {"grey 8", "P5\n17 12\n255\n", 255},
      {"grey 16", "P5 17 12 65535\n", 65535},
      {"grey of 15", "P5\n# fifteen levels\n17\n12\n15\n", 15},
      {"rgb 8 with a comment", "P6\n# made here\n17 12\n255\n", 255},
      {"rgb of 1000", "P6 17 12 1000 ", 1000},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, header, white] : kinds) {
    std::string file = header;
    const int components = header[1] == '6' ? 3 : 1;
    for (int y = 0; y < height; ++y) {
      for (int i = 0; i < width * components; ++i) {
        const int value = sampleAt(i / components, y, i % components) * white / 255;
        file += white > 255 ? bigEndian(value, 2) : std::string(1, char(value));
      }
    }
    seeds.push_back({name, {{"slice.pnm", file, true}}});
  }
  return seeds;
}

/// Runs of one byte where the plane has them, else bytes as they are, then a count of 0.
std::string slcRuns(const std::string& plane) {
  std::string codes;
  for (std::size_t i = 0; i < plane.size();) {
    std::size_t same = 1;
    while (i + same < plane.size() && same < 127 && plane[i + same] == plane[i]) ++same;
    if (same >= 3) {
      codes += char(same), codes += plane[i];
      i += same;
    } else {
      const std::size_t count = std::min<std::size_t>(plane.size() - i, 5);
      codes += char(0x80 | count) + plane.substr(i, count);
      i += count;
    }
  }
  return codes + '\0';
}

std::vector<Seed> slcSeeds(const std::string&) {
  std::vector<Seed> seeds;
  for (const bool coded : {false, true}) {
    constexpr int planes = 1;  // a slice file holds one
    std::string file = concat("11111 ", width, " ", height, " ", planes, " 8\n1.0 1.0 1.5\n0 0 0 ",
                              int(coded), "\n2 1 X\7\7\1\2\3\4");
    for (int z = 0; z < planes; ++z) {
      std::string plane;
      for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) plane += char(x < 6 ? 40 * z : sampleAt(x, y, z));
      }
      file += coded ? concat(slcRuns(plane).size(), " X", slcRuns(plane)) : plane;
    }
    seeds.push_back({coded ? "coded" : "plain", {{"slice.slc", file, true}}});
  }
  return seeds;
}

/// A change from the last value in 7 or 14 bits, or the new value in 16.
std::string geSignaCode(std::uint16_t value, std::uint16_t last) {
  const int change = std::int16_t(value - last);
  if (change >= -64 && change < 64) return std::string(1, char(change & 0x7f));
  if (change >= -8192 && change < 8192) {
    return std::string{char(0x80 | (change >> 8 & 0x3f)), char(change)};
  }
  return "\xc0"s + bigEndian(value, 2);
}

std::vector<Seed> geSignaSeeds(const std::string&) {
  const std::pair<const char*, int> kinds[] = {
      {"plain", 1}, {"packed", 2}, {"coded", 3}, {"packed and coded", 4}};
  std::vector<Seed> seeds;
  for (const auto& [name, compression] : kinds) {
    const bool packed = compression % 2 == 0, coded = compression >= 3;
    std::string file(4096, '\0');
    const auto put = [&](std::size_t at, const std::string& bytes) {
      file.replace(at, bytes.size(), bytes);
    };
    put(0, "IMGF");
    for (const auto& [at, n] :
         {std::pair{4, 4096}, {8, width}, {12, height}, {16, 16}, {20, compression}, {64, 1024}}) {
      put(at, bigEndian(n, 4));
    }
    std::uint16_t last = 0;
    for (int y = 0; y < height; ++y) {
      const int left = packed ? y % 4 : 0, count = packed ? width - left - y % 3 : width;
      if (packed) put(1024 + 4 * y, bigEndian(left, 2) + bigEndian(count, 2));
      for (int x = left; x < left + count; ++x) {
        const std::uint16_t value = sampleAt(x, y, 0) * 200 + (x % 5 == 0 ? 9000 : 0);
        file += coded ? geSignaCode(value, last) : bigEndian(value, 2);
        last = value;
      }
    }
    seeds.push_back({name, {{compression % 2 ? "slice.MR" : "slice.CT", file}}});
  }
  return seeds;
}

std::vector<Seed> hdrSeeds(const std::string&) {
  std::vector<Seed> seeds;
  for (const bool runs : {true, false}) {
    std::string file =
        concat("#?RADIANCE\n# made here\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y ", height,
               " +X ", width, "\n");
    for (int y = 0; y < height; ++y) {
      // Mantissas under an exponent of 128 are below 1.
      const auto rgbe = [&](int x, int c) { return c == 3 ? 128 : x < 9 ? 64 : sampleAt(x, y, c); };
      if (!runs) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < 4; ++c) file += char(rgbe(x, c));
        }
        continue;
      }
      file += "\2\2"s + bigEndian(width, 2);
      for (int c = 0; c < 4; ++c) {
        if (c == 3) {
          file += char(128 + width), file += char(128);
          continue;
        }
        file += char(128 + 9), file += char(64);  // a run, then the rest as they are
        file += char(width - 9);
        for (int x = 9; x < width; ++x) file += char(rgbe(x, c));
      }
    }
    seeds.push_back({runs ? "runs" : "flat", {{"slice.hdr", file, true}}});
  }
  return seeds;
}

struct MetaKind {
  const char* name;
  const char* type;
  int sampleBytes, components, planes;
  bool zlib;
};

/// The header, and the samples, local or in a file of their own.
Seed metaImageOf(const MetaKind& kind, bool local) {
  std::string samples;
  for (int z = 0; z < kind.planes; ++z) {
    for (int y = height - 1; y >= 0; --y) {
      for (int i = 0; i < width * kind.components; ++i) {
        const int value = sampleAt(i / kind.components, y, i % kind.components + z);
        if (kind.type == "MET_FLOAT"s) {
          const float fraction = value / 255.0f;
          samples.append(reinterpret_cast<const char*>(&fraction), 4);
        } else {
          samples += littleEndian(kind.sampleBytes == 2 ? value * 128 : value, kind.sampleBytes);
        }
      }
    }
  }
  if (kind.zlib) {
    std::string packed(compressBound(samples.size()), '\0');
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(samples.data()), samples.size(), 9);
    samples = packed.substr(0, size);
  }
  std::string header = concat("ObjectType = Image\nNDims = ", kind.planes > 1 ? 3 : 2,
                              "\nDimSize = ", width, " ", height);
  if (kind.planes > 1) header += concat(" ", kind.planes);
  header += concat("\nElementSpacing = 1 1", kind.planes > 1 ? " 2" : "",
                   "\nElementType = ", kind.type, "\nElementNumberOfChannels = ", kind.components);
  if (kind.zlib) header += concat("\nCompressedData = True\nCompressedDataSize = ", samples.size());
  header += "\nBinaryDataByteOrderMSB = False\nElementDataFile = ";
  const std::pair<std::size_t, std::size_t> checked{0, kind.zlib ? samples.size() : 0};
  if (!local) {
    return {kind.name,
            {{"slice.mhd", header + "slice.raw\n", true}, {"slice.raw", samples, false, checked}}};
  }
  header += "LOCAL\n";
  return {kind.name,
          {{"slice.mha",
            header + samples,
            true,
            {header.size() + checked.first, header.size() + checked.second}}}};
}

std::vector<Seed> metaImageSeeds(bool local) {
  const MetaKind kinds[] = {
      {"uchar", "MET_UCHAR", 1, 1, 1, false},       {"ushort", "MET_USHORT", 2, 1, 1, false},
      {"float", "MET_FLOAT", 4, 1, 1, false},       {"rgb uchar", "MET_UCHAR", 1, 3, 1, false},
      {"short", "MET_SHORT", 2, 1, 1, false},       {"uchar zlib", "MET_UCHAR", 1, 1, 1, true},
      {"ushort zlib", "MET_USHORT", 2, 1, 1, true},
  };
  std::vector<Seed> seeds;
  for (const MetaKind& kind : kinds) seeds.push_back(metaImageOf(kind, local));
  return seeds;
}

struct Format {
  const char* name;
  std::function<std::vector<Seed>(const std::string& folder)> seeds;
  /// Whether the CRC of every chunk that a mutant damaged is mended, most of the time, so that
  /// the damage reaches the pixels.
  bool pngChunks = false;
};

const Format formats[] = {
    {"png", pngSeeds, true},
    {"tiff", tiffSeeds},
    {"jpeg", jpegSeeds},
    {"bmp", bmpSeeds},
    {"pnm", pnmSeeds},
    {"slc", slcSeeds},
    {"gesigna", geSignaSeeds},
    {"hdr", hdrSeeds},
    {"mha", [](const std::string&) { return metaImageSeeds(true); }},
    {"mhd", [](const std::string&) { return metaImageSeeds(false); }},
};

// ---- The mutations.

/// The same sequence for the same seed, whatever the standard library.
struct Random {
  std::mt19937_64 engine;
  std::size_t below(std::size_t n) { return n == 0 ? 0 : engine() % n; }
  template <class Items>
  const auto& pick(const Items& items) {
    return items[below(std::size(items))];
  }
};

/// Half of the damage falls among the first bytes, where the headers are.
std::size_t offsetIn(Random& random, const std::string& bytes) {
  return random.below(random.below(2) ? std::min<std::size_t>(bytes.size(), 128) : bytes.size());
}

void setField(Random& random, std::string& bytes, int size) {
  static constexpr std::uint32_t values[] = {0,          1,          0xffffffff, 0x7fff,    0x8000,
                                             0x7fffffff, 0x80000000, 0x40000000, 0x00ffffff};
  if (bytes.size() < std::size_t(size)) return;
  const std::uint32_t value =
      random.below(6) ? random.pick(values) : std::uint32_t(random.engine());
  const std::string field = random.below(2) ? bigEndian(value, size) : littleEndian(value, size);
  bytes.replace(std::min(offsetIn(random, bytes), bytes.size() - size), size, field);
}

/// [first, last) of each run of the characters that `is` takes.
std::vector<std::pair<std::size_t, std::size_t>> runsOf(const std::string& bytes, int (*is)(int)) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!is(static_cast<unsigned char>(bytes[i]))) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < bytes.size() && is(static_cast<unsigned char>(bytes[i]))) ++i;
    runs.emplace_back(first, i);
  }
  return runs;
}

struct Mutation {
  const char* name;
  bool textOnly;
  void (*apply)(Random&, std::string&);
};

const Mutation mutations[] = {
    {"bit", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] ^= char(1 << r.below(8)); }},
    {"zero", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] = 0; }},
    {"ff", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] = char(0xff); }},
    {"byte", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] = char(r.engine()); }},
    {"field16", false, [](Random& r, std::string& b) { setField(r, b, 2); }},
    {"field32", false, [](Random& r, std::string& b) { setField(r, b, 4); }},
    {"cut", false, [](Random& r, std::string& b) { b.resize(r.below(b.size())); }},
    {"duplicate", false,
     [](Random& r, std::string& b) {
       const std::size_t at = offsetIn(r, b),
                         count = 1 + r.below(std::min<std::size_t>(64, b.size() - at));
       b.insert(at, b.substr(at, count));
     }},
    {"delete", false,
     [](Random& r, std::string& b) {
       const std::size_t at = offsetIn(r, b);
       b.erase(at, 1 + r.below(std::min<std::size_t>(64, b.size() - at)));
     }},
    {"number", true,
     [](Random& r, std::string& b) {
       static constexpr std::string_view numbers[] = {
           "0", "-1", "2147483647", "2147483648", "4294967296", "99999999999999999999", "1e30"};
       const auto runs = runsOf(b, [](int c) { return int(std::isdigit(c)); });
       if (runs.empty()) return;
       const auto [first, last] = r.pick(runs);
       b.replace(first, last - first, r.pick(numbers));
     }},
    {"word", true,
     [](Random& r, std::string& b) {
       const auto runs = runsOf(b, [](int c) { return int(std::isalpha(c) || c == '_'); });
       if (runs.empty()) return;
       const auto [first, last] = r.pick(runs);
       switch (r.below(4)) {
         case 0: b.erase(first, last - first); break;                                 // gone
         case 1: b.erase(first + (last - first) / 2, (last - first + 1) / 2); break;  // halved
         case 2: b[first + r.below(last - first)] ^= 0x20; break;  // a letter's case changed
         default: b.insert(first, b.substr(first, last - first));  // doubled
       }
     }},
};

/// Recomputes the CRC of every chunk whose bytes the file holds whole.
void mendChunks(std::string& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t(std::uint8_t(png[at])) << 24 |
                                 std::uint8_t(png[at + 1]) << 16 | std::uint8_t(png[at + 2]) << 8 |
                                 std::uint8_t(png[at + 3]);
    if (length > png.size() - at - 12) return;
    const auto* chunk = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    png.replace(at + 8 + length, 4, bigEndian(crc32(0, chunk, length + 4), 4));
    at += 12 + length;
  }
}

// ---- Each mutant in a child.

enum class Ending { refused, same, other, suspect, complained, crashed, outOfTime, outOfMemory };
constexpr const char* endingNames[] = {"refused",    "same",    "other",       "suspect",
                                       "complained", "crashed", "out-of-time", "out-of-memory"};
constexpr int endings = std::size(endingNames);

struct Mutant {
  std::string format, seed, mutation;
  int index;
  std::vector<File> files;
  std::size_t damaged;  // which of them
  bool cut, inChecked;  // a cut of the seed; damage only where a checksum guards
};

struct Expected {
  ICoord3D size;
  std::vector<unsigned char> pixels;
};

/// The child's limit on memory it may write to: 100 MB over what it had when it was made.
constexpr long extraBytes = 100L << 20;

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}

/// Reads the file in this child, writes how it ended to `result`, and ends.
[[noreturn]] void readHere(const std::string& path, const Expected& expected,
                           const std::string& folder, unsigned seconds) {
  // The resident memory that the child shares with its parent, which grows as the parent runs.
  std::ofstream(folder + "start") << statusKiB("VmRSS:");
  const int errors = open((folder + "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(errors, STDERR_FILENO);
  alarm(seconds);
  const rlim_t limit = (statusKiB("VmData:") << 10) + extraBytes;
  const rlimit memory{limit, limit};
  setrlimit(RLIMIT_DATA, &memory);
  std::string ending;
  try {
    const ZEMImage3D image("fuzz", std::vector{path}, {-1, -1, -1});
    const auto pixels = image.getPixels();
    ending = image.sizeInPixels() == expected.size && std::ranges::equal(pixels, expected.pixels)
                 ? "same"
                 : concat("other\n", image.sizeInPixels()[0], " x ", image.sizeInPixels()[1], " x ",
                          image.sizeInPixels()[2], " pixels");
  } catch (const ErrError& error) {
    ending = "refused\n" + error.summary();
  } catch (const std::exception& error) {
    ending = concat("escaped\n", typeid(error).name(), ": ", error.what());
  }
  std::ofstream(folder + "result") << ending;
  _exit(0);
}

struct Outcome {
  Ending ending;
  std::string detail;  // the reason of a refusal, or what went wrong
  long peakKiB;        // over what a child that reads a seed takes for it
};

bool mentions(const std::string& text, std::initializer_list<const char*> words) {
  return std::ranges::any_of(words, [&](const char* word) { return text.find(word) != text.npos; });
}

Outcome classify(const Mutant& mutant, int status, long peakKiB, const std::string& result,
                 const std::string& complaints) {
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  const bool sanitizer =
      mentions(complaints, {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                            "UndefinedBehaviorSanitizer"});
  const std::string kind = firstLine(result),
                    detail = result.substr(std::min(result.size(), kind.size() + 1));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return {Ending::outOfTime, "", peakKiB};
  if (peakKiB > extraBytes >> 10 ||
      mentions(complaints,
               {"out of memory", "allocation-size-too-big", "exceeds maximum supported size"})) {
    return {Ending::outOfMemory, firstLine(complaints), peakKiB};
  }
  if (sanitizer || WIFSIGNALED(status) || WEXITSTATUS(status) != 0 || kind == "escaped" ||
      kind.empty()) {
    const std::string why = WIFSIGNALED(status) ? concat("signal ", WTERMSIG(status))
                            : kind == "escaped" ? detail
                                                : firstLine(complaints);
    return {Ending::crashed, why, peakKiB};
  }
  if (kind == "refused") {
    // The reason follows the file's name and a colon.
    const std::string reason = detail.substr(std::min(detail.size(), detail.find(": ") + 2));
    // Refused for want of memory, which a header-only file must never be.
    const bool memory = mentions(reason, {"it is too large", "out of memory", "Out of memory",
                                          "Insufficient memory", "Failed to allocate memory"});
    return {memory ? Ending::outOfMemory : Ending::refused, reason, peakKiB};
  }
  if (!complaints.empty()) return {Ending::complained, firstLine(complaints), peakKiB};
  if (kind == "same") return {Ending::same, "", peakKiB};
  if (mutant.cut) return {Ending::suspect, "cut short, yet read with other pixels", peakKiB};
  if (mutant.inChecked) {
    return {Ending::suspect, "damaged where a checksum guards it, yet read with other pixels",
            peakKiB};
  }
  return {Ending::other, detail, peakKiB};
}

// ---- The run.

struct Options {
  std::vector<std::string> formats;
  int mutants = 2000, jobs = 3;
  unsigned seed = 1, seconds = 20;
  std::string out = "fuzz-slices";
};

struct Tally {
  int counts[endings] = {};
  long peakKiB = 0;
  std::map<std::string, int> reasons;
};

/// A mutant of one of the seeds of its format, the same for the same (seed, format, index).
Mutant mutantOf(const Format& format, std::span<const Seed> seeds, unsigned seed, int index) {
  std::uint64_t name = 14695981039346656037U;  // FNV-1a
  for (const char c : std::string_view(format.name))
    name = (name ^ std::uint8_t(c)) * 1099511628211U;
  Random random{std::mt19937_64(name ^ std::uint64_t(seed) << 32 ^ std::uint64_t(index))};
  const Seed& from = random.pick(seeds);
  Mutant mutant{format.name, from.name, "", index, from.files, random.below(from.files.size()),
                false,       false};
  File& file = mutant.files[mutant.damaged];
  // One mutation, or now and then two.
  for (int n = random.below(4) ? 1 : 2; n > 0 && !file.bytes.empty(); --n) {
    const Mutation* mutation = nullptr;
    do {
      mutation = &random.pick(mutations);
    } while (mutation->textOnly && !file.text);
    mutation->apply(random, file.bytes);
    mutant.mutation += (mutant.mutation.empty() ? "" : "+") + std::string(mutation->name);
  }
  const std::string& sound = from.files[mutant.damaged].bytes;
  mutant.cut = file.bytes.size() < sound.size() && sound.starts_with(file.bytes);
  // What changed is what lies between the bytes that it shares with the seed at each end.
  const std::size_t shortest = std::min(sound.size(), file.bytes.size());
  const std::size_t head = std::ranges::mismatch(sound, file.bytes).in1 - sound.begin();
  const std::size_t tail = std::min<std::size_t>(
      shortest - head,
      std::ranges::mismatch(sound.rbegin(), sound.rend(), file.bytes.rbegin(), file.bytes.rend())
              .in1 -
          sound.rbegin());
  const auto [first, last] = from.files[mutant.damaged].checked;
  mutant.inChecked = first < last && head >= first && sound.size() - tail <= last && !mutant.cut;
  if (format.pngChunks && random.below(4)) mendChunks(file.bytes);
  return mutant;
}

void keep(const Options& options, const Mutant& mutant, const Outcome& outcome,
          const std::string& complaints) {
  const std::string folder = concat(options.out, "/", endingNames[int(outcome.ending)], "/",
                                    mutant.format, "-", mutant.index, "-", mutant.mutation, "/");
  fs::create_directories(folder);
  for (const File& file : mutant.files) save(folder + file.name, file.bytes);
  std::ofstream(folder + "ending.txt")
      << "read: " << mutant.files[0].name << "\nseed: " << mutant.format << " " << mutant.seed
      << "\nmutation: " << mutant.mutation << " of " << mutant.files[mutant.damaged].name
      << "\nending: " << endingNames[int(outcome.ending)] << "\n"
      << outcome.detail << "\npeak memory over a seed's: " << outcome.peakKiB << " KiB\n"
      << "standard error:\n"
      << complaints;
}

/// The seeds that the readers take, with their pixels. A sound file that is refused is a fault
/// already, and is told and left out.
std::vector<std::pair<Seed, Expected>> readSeeds(const std::string& folder, std::vector<Seed> seeds,
                                                 const char* format) {
  std::vector<std::pair<Seed, Expected>> taken;
  for (Seed& seed : seeds) {
    for (const File& file : seed.files) save(folder + file.name, file.bytes);
    try {
      const ZEMImage3D image("seed", std::vector{folder + seed.files[0].name}, {-1, -1, -1});
      Expected pixels{image.sizeInPixels(), {image.getPixels().begin(), image.getPixels().end()}};
      taken.emplace_back(std::move(seed), std::move(pixels));
    } catch (const ErrError& error) {
      std::cerr << "The sound " << format << " seed \"" << seed.name
                << "\" is refused, and left out: " << error.summary() << "\n";
    }
  }
  if (taken.empty()) throw std::runtime_error(concat("No ", format, " seed is read"));
  return taken;
}

/// A child that reads the first of these files, which it finds in `folder`.
pid_t startChild(const Options& options, const std::string& folder, const std::vector<File>& files,
                 const Expected& expected) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const File& file : files) save(folder + file.name, file.bytes);
  std::cout.flush();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(concat("fork: ", std::strerror(errno)));
  if (child == 0) {
    readHere(folder + files[0].name, expected, folder, options.seconds);
  }
  return child;
}

/// A reason without the path, which libtiff gives, or the numbers, which would split a reason in
/// many.
std::string reasonOf(std::string detail, const std::string& folder) {
  for (std::size_t at; (at = detail.find(folder)) != detail.npos;) detail.erase(at, folder.size());
  std::string reason;
  for (std::size_t i = 0; i < detail.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(detail[i]));
    if (!digit || reason.empty() || reason.back() != '#') reason += digit ? '#' : detail[i];
  }
  return reason;
}

Tally fuzz(const Options& options, const Format& format, const std::string& work) {
  std::vector<Seed> seeds;
  std::vector<Expected> expected;
  for (auto& [seed, pixels] : readSeeds(work, format.seeds(work), format.name)) {
    seeds.push_back(std::move(seed));
    expected.push_back(std::move(pixels));
  }
  Tally tally;
  struct Running {
    Mutant mutant;
    std::string folder;
  };
  std::map<pid_t, Running> running;
  std::vector<std::string> freeFolders;
  for (int job = 0; job < options.jobs; ++job) freeFolders.push_back(concat(work, "job", job, "/"));
  // The memory that a child took for its read, over what it had from its parent.
  const auto takenKiB = [](const std::string& folder, const rusage& usage) {
    long startKiB = 0;
    std::ifstream(folder + "start") >> startKiB;
    return usage.ru_maxrss - startKiB;
  };
  // What reading a sound file takes, against which a mutant's memory is measured.
  long soundKiB = 0;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    int status = 0;
    rusage usage{};
    wait4(startChild(options, freeFolders[0], seeds[i].files, expected[i]), &status, 0, &usage);
    soundKiB = std::max(soundKiB, takenKiB(freeFolders[0], usage));
  }
  const auto collect = [&] {
    int status = 0;
    rusage usage{};
    const pid_t child = wait4(-1, &status, 0, &usage);
    if (child < 0) throw std::runtime_error(concat("wait4: ", std::strerror(errno)));
    auto node = running.extract(child);
    const Running& done = node.mapped();
    const std::string complaints = contentsOf(done.folder + "stderr");
    const Outcome outcome = classify(done.mutant, status, takenKiB(done.folder, usage) - soundKiB,
                                     contentsOf(done.folder + "result"), complaints);
    ++tally.counts[int(outcome.ending)];
    tally.peakKiB = std::max(tally.peakKiB, outcome.peakKiB);
    if (outcome.ending == Ending::refused) ++tally.reasons[reasonOf(outcome.detail, done.folder)];
    if (outcome.ending != Ending::refused && outcome.ending != Ending::same &&
        outcome.ending != Ending::other) {
      keep(options, done.mutant, outcome, complaints);
    }
    freeFolders.push_back(done.folder);
  };
  for (int index = 0; index < options.mutants; ++index) {
    if (freeFolders.empty()) collect();
    Mutant mutant = mutantOf(format, seeds, options.seed, index);
    const std::string folder = freeFolders.back();
    freeFolders.pop_back();
    // Which seed, for its pixels: the mutant keeps the seed's name.
    const auto seed = std::ranges::find(seeds, mutant.seed, &Seed::name) - seeds.begin();
    const pid_t child = startChild(options, folder, mutant.files, expected[seed]);
    running.emplace(child, Running{std::move(mutant), folder});
  }
  while (!running.empty()) collect();
  return tally;
}

void report(const std::vector<std::pair<std::string, Tally>>& tallies) {
  std::printf("%-8s %7s", "format", "mutants");
  for (const char* name : endingNames)
    std::printf(" %*s", std::max<int>(7, std::strlen(name)), name);
  std::printf(" %10s\n", "peak MB");
  for (const auto& [format, tally] : tallies) {
    std::printf("%-8s %7d", format.c_str(),
                std::accumulate(std::begin(tally.counts), std::end(tally.counts), 0));
    for (int i = 0; i < endings; ++i) {
      std::printf(" %*d", std::max<int>(7, std::strlen(endingNames[i])), tally.counts[i]);
    }
    std::printf(" %10.1f\n", tally.peakKiB / 1024.0);
  }
  for (const auto& [format, tally] : tallies) {
    std::vector<std::pair<int, std::string>> reasons;
    for (const auto& [reason, count] : tally.reasons) reasons.emplace_back(-count, reason);
    std::ranges::sort(reasons);
    std::printf("\n%s refused, by reason:\n", format.c_str());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      if (i == 12) {
        std::printf("  ... and %zu reasons more\n", reasons.size() - i);
        break;
      }
      std::printf("  %6d  %s\n", -reasons[i].first, reasons[i].second.c_str());
    }
  }
}

int run(int argc, char** argv) {
  Options options;
  if (argc % 2 == 0) {
    std::cerr << "usage: " << argv[0]
              << " [--formats png,tiff,...] [--mutants N] [--seed S] [--jobs J] [--seconds T]"
                 " [--out FOLDER]\n";
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--formats") {
      for (std::size_t at = 0; at <= value.size();) {
        const std::size_t end = std::min(value.find(',', at), value.size());
        options.formats.push_back(value.substr(at, end - at));
        at = end + 1;
      }
    } else if (option == "--mutants") {
      options.mutants = std::stoi(value);
    } else if (option == "--seed") {
      options.seed = std::stoul(value);
    } else if (option == "--jobs") {
      options.jobs = std::max(1, std::stoi(value));
    } else if (option == "--seconds") {
      options.seconds = std::stoul(value);
    } else if (option == "--out") {
      options.out = value;
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  std::vector<const Format*> chosen;
  for (const Format& format : formats) {
    if (options.formats.empty() || std::ranges::count(options.formats, format.name)) {
      chosen.push_back(&format);
    }
  }
  if (chosen.size() != (options.formats.empty() ? std::size(formats) : options.formats.size())) {
    std::cerr << "The formats are:";
    for (const Format& format : formats) std::cerr << " " << format.name;
    std::cerr << "\n";
    return 2;
  }
  fs::remove_all(options.out);
  const std::string work = concat(options.out, "/work/");
  std::vector<std::pair<std::string, Tally>> tallies;
  for (const Format* format : chosen) {
    const std::string folder = concat(work, format->name, "/");
    fs::create_directories(folder);
    tallies.emplace_back(format->name, fuzz(options, *format, folder));
    std::cerr << format->name << " done\n";
  }
  fs::remove_all(work);
  report(tallies);
  return 0;
}

}  // namespace
}  // namespace zem

int main(int argc, char** argv) {
  try {
    return zem::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
