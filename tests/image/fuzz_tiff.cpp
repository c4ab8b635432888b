// TIFF: its seeds, and its directories, which the mutations read and write again themselves,
// with the strips that they name, and through libtiff, to lay a seed's picture out otherwise.

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <tiffio.h>

#include "fuzz_slices.h"

namespace zem::fuzz {
namespace {

// ---- libtiff on memory.

/// A file in memory, which libtiff reads or writes through the procedures of open().
struct Memory {
  std::string bytes;
  toff_t at = 0;
};

Memory& memoryOf(thandle_t handle) { return *static_cast<Memory*>(handle); }

tmsize_t readMemory(thandle_t handle, void* into, tmsize_t size) {
  Memory& m = memoryOf(handle);
  const std::size_t count =
      m.at < m.bytes.size() ? m.bytes.copy(static_cast<char*>(into), size, m.at) : 0;
  m.at += count;
  return tmsize_t(count);
}

tmsize_t writeMemory(thandle_t handle, void* from, tmsize_t size) {
  Memory& m = memoryOf(handle);
  if (m.at + size > m.bytes.size()) m.bytes.resize(m.at + size);
  std::memcpy(m.bytes.data() + m.at, from, size);
  m.at += size;
  return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  toff_t& at = memoryOf(handle).at;
  if (whence == SEEK_CUR) return at += offset;
  return at = offset + (whence == SEEK_END ? memoryOf(handle).bytes.size() : 0);
}

/// libtiff's words on the fuzzer's own files, which are sound, say nothing that it needs.
int quietly(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using Open = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

Open open(Memory& memory, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietly, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietly, nullptr);
  TIFF* tiff = TIFFClientOpenExt(
      "fuzz", mode, &memory, readMemory, writeMemory, seekMemory, [](thandle_t) { return 0; },
      [](thandle_t handle) { return toff_t(memoryOf(handle).bytes.size()); },
      [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {}, options);
  TIFFOpenOptionsFree(options);
  return {tiff, TIFFClose};
}

// ---- A picture, as libtiff writes and reads it.

/// The samples of a picture and what they are, whatever the layout of the file that holds them.
struct Picture {
  std::uint32_t width, height;  // of the rows as stored
  int bits, spp, photometric, format, orientation;
  std::vector<std::uint16_t> extra = {};     // ExtraSamples
  std::vector<std::uint16_t> colormap = {};  // red, green and blue of 2^bits entries each, if any
  /// Rows from the first stored, of pixels of `spp` samples; a sample of fewer than 8 bits has a
  /// byte, the others their bytes in this machine's order, as libtiff gives and takes them.
  std::string samples = {};

  int sampleBytes() const { return bits < 8 ? 1 : bits / 8; }
  bool operator==(const Picture&) const = default;
  std::size_t at(std::uint32_t x, std::uint32_t y, int s) const {
    return ((std::size_t(y) * width + x) * spp + s) * sampleBytes();
  }
};

/// How a file lays a picture out.
struct Layout {
  bool little = true, tiled = false, separate = false;
  std::uint32_t tileWidth = 16, tileLength = 16, rowsPerStrip = height;
  int compression = COMPRESSION_NONE, predictor = PREDICTOR_NONE;
  /// Libtiff stores the bits of each byte of a strip or tile from the lowest if FILLORDER_LSB2MSB.
  int fillOrder = FILLORDER_MSB2LSB;
};

/// Samples [x, x + count) of row y, of sample `plane` or, if it is -1, of all, packed as a file
/// has them. Those past the width are 0.
std::string packed(const Picture& p, std::uint32_t y, std::uint32_t x, std::uint32_t count,
                   int plane) {
  const int first = plane < 0 ? 0 : plane, last = plane < 0 ? p.spp : plane + 1;
  const std::size_t n = std::size_t(count) * (last - first);
  std::string out(p.bits < 8 ? (n * p.bits + 7) / 8 : n * p.sampleBytes(), '\0');
  std::size_t k = 0;
  for (std::uint32_t i = x; i < x + count; ++i) {
    for (int s = first; s < last; ++s, ++k) {
      if (i >= p.width || y >= p.height) continue;
      if (p.bits >= 8) {
        out.replace(k * p.sampleBytes(), p.sampleBytes(), p.samples, p.at(i, y, s),
                    p.sampleBytes());
      } else {
        const std::size_t bit = k * p.bits;
        out[bit / 8] = char(std::uint8_t(out[bit / 8]) | std::uint8_t(p.samples[p.at(i, y, s)])
                                                             << (8 - p.bits - bit % 8));
      }
    }
  }
  return out;
}

/// The samples of a packed row of `count` samples.
std::string unpacked(const std::string& row, int bits, std::size_t count) {
  if (bits >= 8) return row.substr(0, count * (bits / 8));
  std::string out(count, '\0');
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t bit = k * bits;
    out[k] = char(std::uint8_t(row[bit / 8]) >> (8 - bits - bit % 8) & ((1 << bits) - 1));
  }
  return out;
}

std::string tiffOf(const Picture& p, const Layout& layout) {
  Memory memory;
  Open tiff = open(memory, layout.little ? "wl" : "wb");
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, p.format);
  TIFFSetField(t, TIFFTAG_ORIENTATION, p.orientation);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG,
               layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
  if (layout.predictor != PREDICTOR_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, layout.predictor);
  if (layout.fillOrder != FILLORDER_MSB2LSB) TIFFSetField(t, TIFFTAG_FILLORDER, layout.fillOrder);
  if (!p.extra.empty()) {
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(p.extra.size()), p.extra.data());
  }
  if (!p.colormap.empty()) {
    const std::size_t entries = p.colormap.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + entries,
                 p.colormap.data() + 2 * entries);
  }
  if (p.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
  const int planes = layout.separate ? p.spp : 1;
  for (int plane = 0; plane < planes; ++plane) {
    const int which = layout.separate ? plane : -1;
    if (layout.tiled) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tileWidth);
      TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tileLength);
      for (std::uint32_t top = 0; top < p.height; top += layout.tileLength) {
        for (std::uint32_t left = 0; left < p.width; left += layout.tileWidth) {
          std::string tile;
          for (std::uint32_t y = top; y < top + layout.tileLength; ++y) {
            tile += packed(p, y, left, layout.tileWidth, which);
          }
          TIFFWriteTile(t, tile.data(), left, top, 0, plane);
        }
      }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
      for (std::uint32_t y = 0; y < p.height; ++y) {
        std::string row = packed(p, y, 0, p.width, which);  // which libtiff swaps in place
        TIFFWriteScanline(t, row.data(), y, plane);
      }
    }
  }
  tiff.reset();
  return memory.bytes;
}

/// The picture of a file of pixels in strips or tiles, unless its colours are subsampled.
std::optional<Picture> pictureOf(const std::string& bytes) {
  Memory memory{bytes};
  const Open tiff = open(memory, "r");
  TIFF* t = tiff.get();
  if (!t) return {};
  const auto field = [&](std::uint32_t tag, auto value) {
    TIFFGetFieldDefaulted(t, tag, &value);
    return value;
  };
  const std::uint16_t half = 0;
  const std::uint32_t whole = 0;
  Picture p{field(TIFFTAG_IMAGEWIDTH, whole),   field(TIFFTAG_IMAGELENGTH, whole),
            field(TIFFTAG_BITSPERSAMPLE, half), field(TIFFTAG_SAMPLESPERPIXEL, half),
            field(TIFFTAG_PHOTOMETRIC, half),   field(TIFFTAG_SAMPLEFORMAT, half),
            field(TIFFTAG_ORIENTATION, half)};
  std::uint16_t count = 0, *values = nullptr;
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &values))
    p.extra.assign(values, values + count);
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (p.photometric == PHOTOMETRIC_PALETTE &&
      TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    const std::size_t entries = std::size_t{1} << p.bits;
    for (const std::uint16_t* map : {red, green, blue}) {
      p.colormap.insert(p.colormap.end(), map, map + entries);
    }
  }
  std::uint16_t across = 1, down = 1;
  TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
  if (p.photometric == PHOTOMETRIC_YCBCR && across * down != 1) return {};
  const bool separate = field(TIFFTAG_PLANARCONFIG, half) == PLANARCONFIG_SEPARATE,
             tiled = TIFFIsTiled(t);
  const int planes = separate ? p.spp : 1, perPixel = separate ? 1 : p.spp;
  const std::uint32_t across_ = tiled ? field(TIFFTAG_TILEWIDTH, whole) : p.width,
                      down_ = tiled ? field(TIFFTAG_TILELENGTH, whole) : 1;
  p.samples.assign(std::size_t(p.width) * p.height * p.spp * p.sampleBytes(), '\0');
  // Each strip's row, or tile, into its place: the pixels of [left, left + across_) of rows
  // [top, top + down_).
  std::string unit(tiled ? TIFFTileSize(t) : TIFFScanlineSize(t), '\0');
  const std::size_t unitRow = tiled ? TIFFTileRowSize(t) : unit.size();
  for (int plane = 0; plane < planes; ++plane) {
    for (std::uint32_t top = 0; top < p.height; top += down_) {
      for (std::uint32_t left = 0; left < p.width; left += across_) {
        const bool read = tiled ? TIFFReadTile(t, unit.data(), left, top, 0, plane) >= 0
                                : TIFFReadScanline(t, unit.data(), top, plane) >= 0;
        if (!read) return {};
        for (std::uint32_t y = top; y < std::min(p.height, top + down_); ++y) {
          const std::string row = unpacked(unit.substr((y - top) * unitRow, unitRow), p.bits,
                                           std::size_t(across_) * perPixel);
          for (std::size_t k = 0; k < row.size() / p.sampleBytes(); ++k) {
            const std::uint32_t x = left + std::uint32_t(k / perPixel);
            if (x >= p.width) break;
            p.samples.replace(p.at(x, y, separate ? plane : int(k % perPixel)), p.sampleBytes(),
                              row, k * p.sampleBytes(), p.sampleBytes());
          }
        }
      }
    }
  }
  return p;
}

// ---- The seeds.

struct TiffKind {
  const char* name;
  const char* mode;  // "l" little-endian, "b" big-endian
  int bits, components, compression, format, orientation;
  std::uint32_t rowsPerStrip;
  bool tiled;
  int photometric = -1;    // if not grey or RGB by the components
  int extra = -1;          // what the last sample is, if it is an extra one
  bool longSizes = false;  // the width and height as LONG, which libtiff writes as SHORT
};

/// The value of sample c at (x, y) of a seed.
std::uint64_t seedSample(const TiffKind& kind, int photometric, int x, int y, int c) {
  const int value = sampleAt(x, y, c);
  if (photometric == PHOTOMETRIC_YCBCR && c > 0)
    return sampleAt(x & ~3, y & ~3, c);  // the hues of blocks of 4 x 4
  if (kind.bits < 8) return kind.bits == 1 ? value > 128 : value & ((1 << kind.bits) - 1);
  if (kind.bits == 16) return value * 257 + x;
  return value;
}

Picture seedPicture(const TiffKind& kind) {
  const int photometric = kind.photometric >= 0  ? kind.photometric
                          : kind.components >= 3 ? PHOTOMETRIC_RGB
                                                 : PHOTOMETRIC_MINISBLACK;
  Picture p{width, height, kind.bits, kind.components, photometric, kind.format, kind.orientation};
  if (kind.extra >= 0) p.extra = {std::uint16_t(kind.extra)};
  if (photometric == PHOTOMETRIC_PALETTE) {
    const int entries = 1 << kind.bits;
    p.colormap.resize(3 * entries);
    for (int i = 0; i < entries; ++i) {
      p.colormap[i] = std::uint16_t(i * 40 % 256 * 257);
      p.colormap[entries + i] = std::uint16_t((255 - i * 16 % 256) * 257);
      p.colormap[2 * entries + i] = std::uint16_t(i * i % 256 * 257);
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < kind.components; ++c) {
        const std::uint64_t value = seedSample(kind, photometric, x, y, c);
        if (kind.format == SAMPLEFORMAT_IEEEFP) {
          const float fraction = float(value) / 255.0f;
          p.samples.append(reinterpret_cast<const char*>(&fraction), 4);
        } else if (kind.bits == 16) {
          const std::uint16_t deep = std::uint16_t(value);
          p.samples.append(reinterpret_cast<const char*>(&deep), 2);
        } else {
          p.samples += char(value);
        }
      }
    }
  }
  return p;
}

// ---- The directories, read and written by hand.

/// The bytes of a value of each TIFF type, by its number; 0 for an unknown type.
int typeSize(int type) {
  constexpr int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type >= 0 && type < int(std::size(sizes)) ? sizes[type] : 0;
}

struct Entry {
  std::uint16_t tag, type;
  std::uint32_t count;
  std::string data;        // the values, in the file's byte order
  std::size_t at = 0;      // where it was read, or 0
  std::size_t dataAt = 0;  // where its values were read
};

/// A classic TIFF file: its bytes, and the directories that it chains.
struct Tiff {
  bool little;
  std::string bytes;
  std::vector<std::vector<Entry>> directories = {};
  std::vector<std::size_t> directoryAt = {};

  std::uint64_t number(std::size_t at, int count) const {
    return numberAt(bytes, at, count, little);
  }
  std::string encoded(std::uint64_t n, int count) const {
    return little ? littleEndian(n, count) : bigEndian(n, count);
  }
  std::vector<std::uint64_t> values(const Entry& entry) const {
    const int size = typeSize(entry.type);
    std::vector<std::uint64_t> out;
    for (std::size_t at = 0; size && at + size <= entry.data.size(); at += size) {
      out.push_back(numberAt(entry.data, at, size, little));
    }
    return out;
  }
  Entry entry(std::uint16_t tag, std::uint16_t type,
              const std::vector<std::uint64_t>& values) const {
    Entry e{tag, type, std::uint32_t(values.size()), ""};
    for (const std::uint64_t v : values) e.data += encoded(v, typeSize(type));
    return e;
  }
  Entry* find(std::size_t d, std::uint16_t tag) {
    const auto e = std::ranges::find(directories[d], tag, &Entry::tag);
    return e == directories[d].end() ? nullptr : &*e;
  }
  /// Sets a tag's values, in its place or in the order of the tags.
  void set(std::size_t d, std::uint16_t tag, std::uint16_t type,
           const std::vector<std::uint64_t>& values) {
    if (Entry* e = find(d, tag)) {
      *e = entry(tag, type, values);
      return;
    }
    auto& entries = directories[d];
    entries.insert(std::ranges::find_if(entries, [&](const Entry& e) { return e.tag > tag; }),
                   entry(tag, type, values));
  }
  void drop(std::size_t d, std::uint16_t tag) {
    std::erase_if(directories[d], [&](const Entry& e) { return e.tag == tag; });
  }
  /// Appends bytes at an even offset, and tells where they start.
  std::uint64_t append(const std::string& data) {
    if (bytes.size() % 2) bytes += '\0';
    bytes += data;
    return bytes.size() - data.size();
  }
};

std::optional<Tiff> parsed(const std::string& bytes) {
  if (bytes.size() < 8 || !(bytes.starts_with("II") || bytes.starts_with("MM"))) return {};
  Tiff tiff{bytes.starts_with("II"), bytes};
  if (tiff.number(2, 2) != 42) return {};  // not BigTIFF
  std::set<std::uint64_t> seen;
  for (std::uint64_t at = tiff.number(4, 4);
       at != 0 && seen.insert(at).second && seen.size() <= 16;) {
    if (at + 2 > bytes.size()) return {};
    const std::size_t n = tiff.number(at, 2);
    if (at + 2 + 12 * n + 4 > bytes.size()) return {};
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = at + 2 + 12 * i;
      Entry entry{std::uint16_t(tiff.number(e, 2)), std::uint16_t(tiff.number(e + 2, 2)),
                  std::uint32_t(tiff.number(e + 4, 4)), "", e};
      const std::uint64_t size = std::uint64_t(entry.count) * typeSize(entry.type);
      entry.dataAt = size <= 4 ? e + 8 : tiff.number(e + 8, 4);
      if (entry.dataAt + size > bytes.size()) return {};
      entry.data = bytes.substr(entry.dataAt, size);
      entries.push_back(std::move(entry));
    }
    tiff.directories.push_back(std::move(entries));
    tiff.directoryAt.push_back(at);
    at = tiff.number(at + 2 + 12 * n, 4);
  }
  return tiff;
}

/// The file's bytes as they are, then each directory after the values that do not fit in it, in
/// order; equal values are written once. The last directory names directory `loop` as the next,
/// if it is given.
std::string written(const Tiff& tiff, std::optional<std::size_t> loop = {}) {
  std::string out = tiff.bytes;
  std::map<std::string, std::uint64_t> placed;
  std::vector<std::uint64_t> starts;
  std::size_t pointer = 4;  // where the offset of the next directory goes
  const auto align = [&] {
    if (out.size() % 2) out += '\0';
  };
  for (const std::vector<Entry>& directory : tiff.directories) {
    for (const Entry& e : directory) {
      if (e.data.size() <= 4 || placed.contains(e.data)) continue;
      align();
      placed[e.data] = out.size();
      out += e.data;
    }
    align();
    starts.push_back(out.size());
    out.replace(pointer, 4, tiff.encoded(out.size(), 4));
    out += tiff.encoded(directory.size(), 2);
    for (const Entry& e : directory) {
      out += tiff.encoded(e.tag, 2) + tiff.encoded(e.type, 2) + tiff.encoded(e.count, 4);
      out += e.data.size() <= 4 ? e.data + std::string(4 - e.data.size(), '\0')
                                : tiff.encoded(placed[e.data], 4);
    }
    pointer = out.size();
    out += tiff.encoded(0, 4);
  }
  if (loop) out.replace(pointer, 4, tiff.encoded(starts[*loop], 4));
  return out;
}

/// The offsets and byte counts of the strips or tiles of directory d.
std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> strilesOf(Tiff& tiff,
                                                                            std::size_t d) {
  const bool tiled = tiff.find(d, TIFFTAG_TILEOFFSETS) != nullptr;
  const Entry* offsets = tiff.find(d, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS);
  const Entry* counts = tiff.find(d, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS);
  if (!offsets || !counts) return {};
  return {tiff.values(*offsets), tiff.values(*counts)};
}

/// Sets the strips of directory 0 to these, all LONG.
void setStrips(Tiff& tiff, const std::vector<std::uint64_t>& offsets,
               const std::vector<std::uint64_t>& counts) {
  tiff.set(0, TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets);
  tiff.set(0, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts);
}

std::vector<Seed> tiffSeeds() {
  const TiffKind kinds[] = {
      {"grey 8", "wl", 8, 1, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 12, false,
       -1, -1, true},
      {"rgb 8 lzw big-endian", "wb", 8, 3, COMPRESSION_LZW, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT,
       4, false, -1, -1, true},
      {"grey 16 deflate", "wl", 16, 1, COMPRESSION_ADOBE_DEFLATE, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 5, false},
      {"rgb 8 deflate from the bottom", "wl", 8, 3, COMPRESSION_ADOBE_DEFLATE, SAMPLEFORMAT_UINT,
       ORIENTATION_BOTLEFT, 12, false},
      {"grey float", "wb", 32, 1, COMPRESSION_NONE, SAMPLEFORMAT_IEEEFP, ORIENTATION_TOPLEFT, 3,
       false, -1, -1, true},
      {"grey 8 signed packbits", "wl", 8, 1, COMPRESSION_PACKBITS, SAMPLEFORMAT_INT,
       ORIENTATION_TOPLEFT, 6, false, -1, -1, true},
      {"black and white fax in one strip", "wl", 1, 1, COMPRESSION_CCITTFAX4, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 0xffffffff, false, -1, -1, true},
      {"rgb 8 tiled", "wl", 8, 3, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 0,
       true},
      {"grey 8 tiled lzw big-endian", "wb", 8, 1, COMPRESSION_LZW, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 0, true},
      {"palette 8", "wl", 8, 1, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 12, false,
       PHOTOMETRIC_PALETTE, -1, true},
      {"palette 4 big-endian", "wb", 4, 1, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT,
       5, false, PHOTOMETRIC_PALETTE},
      {"palette 8 and an extra sample lzw", "wb", 8, 2, COMPRESSION_LZW, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 4, false, PHOTOMETRIC_PALETTE, EXTRASAMPLE_UNSPECIFIED},
      {"grey and alpha 8", "wl", 8, 2, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 12,
       false, -1, EXTRASAMPLE_UNASSALPHA},
      {"min-is-white 8 and associated alpha", "wl", 8, 2, COMPRESSION_NONE, SAMPLEFORMAT_UINT,
       ORIENTATION_TOPLEFT, 6, false, PHOTOMETRIC_MINISWHITE, EXTRASAMPLE_ASSOCALPHA},
      {"min-is-white 16", "wb", 16, 1, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 12,
       false, PHOTOMETRIC_MINISWHITE},
      {"ycbcr", "wl", 8, 3, COMPRESSION_NONE, SAMPLEFORMAT_UINT, ORIENTATION_TOPLEFT, 12, false,
       PHOTOMETRIC_YCBCR},
  };
  std::vector<Seed> seeds;
  for (const TiffKind& kind : kinds) {
    Layout layout{kind.mode[1] == 'l', kind.tiled};
    layout.rowsPerStrip = kind.rowsPerStrip;
    layout.compression = kind.compression;
    if (kind.compression == COMPRESSION_ADOBE_DEFLATE) layout.predictor = PREDICTOR_HORIZONTAL;
    std::string bytes = tiffOf(seedPicture(kind), layout);
    Tiff tiff = parsed(bytes).value();
    if (kind.longSizes) {
      for (const std::uint16_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH}) {
        tiff.set(0, tag, TIFF_LONG, {tiff.values(*tiff.find(0, tag))[0]});
      }
      bytes = written(tiff);
    }
    // Deflate's data carry a checksum; libtiff writes the strips one after the other.
    std::pair<std::size_t, std::size_t> checked{0, 0};
    if (kind.compression == COMPRESSION_ADOBE_DEFLATE) {
      const auto [offsets, counts] = strilesOf(tiff, 0);
      checked = {offsets.front(), offsets.back() + counts.back()};
    }
    seeds.push_back({kind.name, {{"slice.tif", bytes, false, checked}}});
  }
  return seeds;
}

// ---- Where the mutations that know no format find the fields, units and streams.

std::vector<Field> tiffFields(const std::vector<File>& files) {
  const std::optional<Tiff> tiff = parsed(files[0].bytes);
  if (!tiff) return {};
  const Field::Coding coding = tiff->little ? Field::Coding::little : Field::Coding::big;
  std::vector<Field> fields{{0, 4, 4, coding}};  // the offset of the first directory
  for (std::size_t d = 0; d < tiff->directories.size(); ++d) {
    const std::vector<Entry>& entries = tiff->directories[d];
    fields.push_back({0, tiff->directoryAt[d], 2, coding});  // the count of its entries
    for (const Entry& e : entries) {
      for (const auto& [offset, bytes] : {std::pair{0, 2}, {2, 2}, {4, 4}}) {
        fields.push_back({0, e.at + offset, std::size_t(bytes), coding});  // tag, type, count
      }
      if (e.dataAt != e.at + 8) fields.push_back({0, e.at + 8, 4, coding});  // the offset
      // Its values, but not all of a long table; rationals as their two numbers.
      const int size = std::min(typeSize(e.type), e.type == TIFF_DOUBLE ? 8 : 4);
      for (std::size_t i = 0; size && i < std::min<std::size_t>(e.data.size() / size, 32); ++i) {
        const Field::Role role = i > 0                          ? Field::Role::other
                                 : e.tag == TIFFTAG_IMAGEWIDTH  ? Field::Role::width
                                 : e.tag == TIFFTAG_IMAGELENGTH ? Field::Role::height
                                                                : Field::Role::other;
        fields.push_back({0, e.dataAt + i * size, std::size_t(size), coding, 0, 0, role});
      }
    }
    fields.push_back({0, tiff->directoryAt[d] + 2 + 12 * entries.size(), 4, coding});  // the next
  }
  return fields;
}

/// The header, the directories, the values apart from them, and the strips or tiles.
std::vector<Unit> tiffUnits(const std::string& bytes) {
  std::optional<Tiff> tiff = parsed(bytes);
  if (!tiff) return {};
  std::vector<Unit> units{{0, 8}};
  for (std::size_t d = 0; d < tiff->directories.size(); ++d) {
    units.emplace_back(tiff->directoryAt[d],
                       tiff->directoryAt[d] + 6 + 12 * tiff->directories[d].size());
    for (const Entry& e : tiff->directories[d]) {
      if (e.data.size() > 4) units.emplace_back(e.dataAt, e.dataAt + e.data.size());
    }
    const auto [offsets, counts] = strilesOf(*tiff, d);
    for (std::size_t i = 0; i < std::min(offsets.size(), counts.size()); ++i) {
      units.emplace_back(offsets[i], offsets[i] + counts[i]);
    }
  }
  std::ranges::sort(units);
  std::vector<Unit> apart;
  for (const Unit& unit : units) {
    if (unit.first < unit.second && unit.second <= bytes.size() &&
        (apart.empty() || apart.back().second <= unit.first)) {
      apart.push_back(unit);
    }
  }
  return apart;
}

bool deflated(Tiff& tiff) {
  const Entry* compression = tiff.find(0, TIFFTAG_COMPRESSION);
  if (!compression) return false;
  const std::uint64_t c = tiff.values(*compression)[0];
  return c == COMPRESSION_ADOBE_DEFLATE || c == COMPRESSION_DEFLATE;
}

std::vector<std::string> tiffStreams(const std::vector<File>& files) {
  std::optional<Tiff> tiff = parsed(files[0].bytes);
  if (!tiff || !deflated(*tiff)) return {};
  const auto [offsets, counts] = strilesOf(*tiff, 0);
  std::vector<std::string> streams;
  for (std::size_t i = 0; i < offsets.size(); ++i)
    streams.push_back(tiff->bytes.substr(offsets[i], counts[i]));
  return streams;
}

void replaceTiffStream(std::vector<File>& files, std::size_t which, const std::string& stream) {
  Tiff tiff = parsed(files[0].bytes).value();
  auto [offsets, counts] = strilesOf(tiff, 0);
  offsets[which] = tiff.append(stream);
  counts[which] = stream.size();
  const bool tiled = tiff.find(0, TIFFTAG_TILEOFFSETS);
  tiff.set(0, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets);
  tiff.set(0, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts);
  files[0].bytes = written(tiff);
}

// ---- Codec streams by hand.

/// LZW codes of zeros that each name the string that they make: 0, then 00, 000 and so on, about
/// 7 MB from each table of 4 KB. The codes widen from 9 bits as the table fills, one code early,
/// as TIFF's LZW does.
std::string lzwOfZeros(int tables, bool ended) {
  HighBits bits;
  const auto widthFor = [](std::uint32_t next) {
    return next <= 510 ? 9 : next <= 1022 ? 10 : next <= 2046 ? 11 : 12;
  };
  constexpr std::uint32_t clear = 256, end = 257, first = 258, last = 4093;
  for (int t = 0; t < tables; ++t) {
    bits.put(clear, t == 0 ? 9 : widthFor(last + 1));
    bits.put(0, 9);
    for (std::uint32_t code = first; code <= last; ++code) bits.put(code, widthFor(code));
  }
  if (ended) bits.put(end, widthFor(last + 1));
  return bits.bytes();
}

/// The bytes of each strip of directory 0, once decoded, if it is of contiguous strips.
std::vector<std::uint64_t> stripSizes(Tiff& tiff) {
  if (tiff.find(0, TIFFTAG_TILEOFFSETS)) return {};
  const auto value = [&](std::uint16_t tag, std::uint64_t otherwise) {
    const Entry* e = tiff.find(0, tag);
    return e && !tiff.values(*e).empty() ? tiff.values(*e)[0] : otherwise;
  };
  const std::uint64_t w = value(TIFFTAG_IMAGEWIDTH, 0), h = value(TIFFTAG_IMAGELENGTH, 0),
                      spp = value(TIFFTAG_SAMPLESPERPIXEL, 1),
                      bits = value(TIFFTAG_BITSPERSAMPLE, 1),
                      rows = std::min(value(TIFFTAG_ROWSPERSTRIP, h), h);
  if (value(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != PLANARCONFIG_CONTIG || rows == 0)
    return {};
  std::vector<std::uint64_t> sizes;
  for (std::uint64_t top = 0; top < h; top += rows) {
    sizes.push_back((w * spp * bits + 7) / 8 * std::min(rows, h - top));
  }
  return sizes;
}

/// Replaces each strip with what `code` makes of its decoded size, under this compression.
template <class Code>
bool recodeStrips(std::vector<File>& files, int compression, const Code& code) {
  Tiff tiff = parsed(files[0].bytes).value();
  const std::vector<std::uint64_t> sizes = stripSizes(tiff);
  if (sizes.empty()) return false;
  std::vector<std::uint64_t> offsets, counts;
  for (const std::uint64_t size : sizes) {
    const std::string strip = code(size);
    offsets.push_back(tiff.append(strip));
    counts.push_back(strip.size());
  }
  setStrips(tiff, offsets, counts);
  tiff.set(0, TIFFTAG_COMPRESSION, TIFF_SHORT, {std::uint64_t(compression)});
  tiff.drop(0, TIFFTAG_PREDICTOR);
  files[0].bytes = written(tiff);
  return true;
}

/// PackBits codes of a strip of `size` bytes that go wrong: runs past it, a literal past the end of
/// the data, or codes that make nothing.
std::string packBitsOverrun(Random& r, std::uint64_t size) {
  std::string codes;
  switch (r.below(3)) {
    case 0:
      while (codes.size() / 2 * 128 < 2 * size + 128) codes += "\x81\x2a";  // runs of 128
      break;
    case 1: codes = std::string("\x7f") + std::string(1 + r.below(100), '\x2a'); break;
    default: codes = std::string(1 + r.below(1000), '\x80');  // the code that does nothing
  }
  return codes;
}

/// A directory of strips of a picture, with only the tags that it needs: `spp` samples a pixel,
/// grey or RGB, the rest extra.
std::vector<Entry> stripsDirectory(const Tiff& tiff, std::uint64_t w, std::uint64_t h, int bits,
                                   int spp, int format, int compression, std::uint64_t rows,
                                   const std::vector<std::uint64_t>& offsets,
                                   const std::vector<std::uint64_t>& counts) {
  const int colours = spp < 3 ? 1 : 3;
  std::vector<Entry> entries{
      tiff.entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, {w}),
      tiff.entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, {h}),
      tiff.entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, std::vector<std::uint64_t>(spp, bits)),
      tiff.entry(TIFFTAG_COMPRESSION, TIFF_SHORT, {std::uint64_t(compression)}),
      tiff.entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT,
                 {std::uint64_t(colours == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)}),
      tiff.entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets),
      tiff.entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {std::uint64_t(spp)}),
      tiff.entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {rows}),
      tiff.entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts),
      tiff.entry(TIFFTAG_PLANARCONFIG, TIFF_SHORT, {PLANARCONFIG_CONTIG}),
  };
  if (spp > colours) {
    entries.push_back(
        tiff.entry(TIFFTAG_EXTRASAMPLES, TIFF_SHORT,
                   std::vector<std::uint64_t>(spp - colours, EXTRASAMPLE_UNSPECIFIED)));
  }
  entries.push_back(
      tiff.entry(TIFFTAG_SAMPLEFORMAT, TIFF_SHORT, std::vector<std::uint64_t>(spp, format)));
  return entries;
}

/// Many strips whose offsets all name one Deflate stream, of zeros, that fills one strip: little
/// file, much inflating. A sound file, of few pixels, which a read takes little memory for, but
/// of many samples to the pixel: up to 2 TB of them.
bool shareStrips(Random& r, const Structure&, std::vector<File>& files) {
  Tiff tiff = parsed(files[0].bytes).value();
  constexpr std::uint64_t stripCounts[] = {1024, 65536}, rowCounts[] = {1, 16, 1024},
                          widths[] = {1, 17}, samples[] = {1, 3, 4096};
  constexpr std::pair<int, int> types[] = {
      {8, SAMPLEFORMAT_UINT}, {32, SAMPLEFORMAT_IEEEFP}, {64, SAMPLEFORMAT_IEEEFP}};
  const std::uint64_t w = r.pick(widths), spp = r.pick(samples);
  const auto [bits, format] = r.pick(types);
  std::uint64_t rows = r.pick(rowCounts), strips = r.pick(stripCounts);
  constexpr std::uint64_t mostStrip = std::uint64_t{1} << 25, mostPixels = std::uint64_t{1} << 22;
  while (rows > 1 && w * rows * spp * bits / 8 > mostStrip) rows /= 2;
  while (strips > 1 && w * rows * strips > mostPixels) strips /= 2;
  const std::string stream = zerosDeflated(w * rows * spp * bits / 8);
  const std::uint64_t at = tiff.append(stream);
  tiff.directories = {stripsDirectory(
      tiff, w, rows * strips, bits, int(spp), format, COMPRESSION_ADOBE_DEFLATE, rows,
      std::vector<std::uint64_t>(strips, at), std::vector<std::uint64_t>(strips, stream.size()))};
  files[0].bytes = written(tiff);
  return true;
}

/// A picture of a few pixels in tiles that may be far larger than it, all of which name one
/// Deflate stream of zeros that fills a tile: as writers of tiles of one size make them, or far
/// past them, up to 128 GB of padding for one pixel. Its samples are integers, or floating-point
/// numbers, which the floating-point predictor may code, a whole tile row at a time.
bool tilesFarOut(Random& r, const Structure&, std::vector<File>& files) {
  Tiff tiff = parsed(files[0].bytes).value();
  constexpr std::uint64_t sides[] = {16, 256, 1024, 2048, 4096, 16384, 65536},
                          pictureSides[] = {1, 3, 17, 300}, samples[] = {1, 3, 4};
  constexpr int bitCounts[] = {8, 16, 32, 64};
  const std::uint64_t w = r.pick(pictureSides), h = r.pick(pictureSides), side = r.pick(sides),
                      spp = r.pick(samples);
  const int bits = r.pick(bitCounts);
  const bool floats = bits >= 32;
  const std::uint64_t tiles = (w + side - 1) / side * ((h + side - 1) / side);
  const std::string stream = zerosDeflated(side * side * spp * bits / 8);
  const std::uint64_t at = tiff.append(stream);
  tiff.directories = {stripsDirectory(tiff, w, h, bits, int(spp),
                                      floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT,
                                      COMPRESSION_ADOBE_DEFLATE, h, {at}, {stream.size()})};
  if (floats && r.below(2)) tiff.set(0, TIFFTAG_PREDICTOR, TIFF_SHORT, {PREDICTOR_FLOATINGPOINT});
  tiff.drop(0, TIFFTAG_STRIPOFFSETS), tiff.drop(0, TIFFTAG_STRIPBYTECOUNTS);
  tiff.drop(0, TIFFTAG_ROWSPERSTRIP);
  tiff.set(0, TIFFTAG_TILEWIDTH, TIFF_LONG, {side});
  tiff.set(0, TIFFTAG_TILELENGTH, TIFF_LONG, {side});
  tiff.set(0, TIFFTAG_TILEOFFSETS, TIFF_LONG, std::vector<std::uint64_t>(tiles, at));
  tiff.set(0, TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, std::vector<std::uint64_t>(tiles, stream.size()));
  files[0].bytes = written(tiff);
  return true;
}

/// One strip, of a JPEG file of many scans.
bool jpegOfManyScans(Random& r, const Structure&, std::vector<File>& files) {
  Tiff tiff = parsed(files[0].bytes).value();
  const ManyScans jpeg = manyScansJpeg(r, true);
  const std::uint64_t at = tiff.append(jpeg.file);
  tiff.directories = {stripsDirectory(tiff, jpeg.width, jpeg.height, 8, 1, SAMPLEFORMAT_UINT,
                                      COMPRESSION_JPEG, jpeg.height, {at}, {jpeg.file.size()})};
  files[0].bytes = written(tiff);
  return true;
}

// ---- Directories chained and games with tags.

/// Directory 0, then copies of it, `reduced` (a reduced-resolution image, such as a thumbnail)
/// or as more pages; or those copies first. The last may name an earlier directory as its next.
bool chain(Random& r, std::vector<File>& files, bool reduced, bool looped) {
  Tiff tiff = parsed(files[0].bytes).value();
  constexpr std::size_t counts[] = {2, 100, 5000, 20000, 65535};
  const std::size_t n = looped ? 1 + r.below(3) : r.pick(counts);
  std::vector<Entry> copy = tiff.directories[0];
  tiff.directories.resize(1);
  if (reduced) tiff.set(0, TIFFTAG_SUBFILETYPE, TIFF_LONG, {FILETYPE_REDUCEDIMAGE});
  std::swap(copy, tiff.directories[0]);
  tiff.directories.resize(n, copy);
  if (!looped && r.below(2)) std::ranges::reverse(tiff.directories);  // the picture last
  files[0].bytes = written(tiff, looped ? std::optional(r.below(n)) : std::nullopt);
  return true;
}

/// A game with the tags of directory 0: one dropped, one doubled, or two swapped, so that they are
/// out of order.
bool playWithTags(Random& r, std::vector<File>& files, int game) {
  Tiff tiff = parsed(files[0].bytes).value();
  std::vector<Entry>& entries = tiff.directories[0];
  const std::size_t i = r.below(entries.size()), j = r.below(entries.size());
  switch (game) {
    case 0: entries.erase(entries.begin() + i); break;
    case 1: entries.insert(entries.begin() + i, entries[i]); break;
    default:
      if (i == j) return false;
      std::swap(entries[i], entries[j]);
  }
  files[0].bytes = written(tiff);
  return true;
}

// ---- A seed's picture laid out otherwise.

/// How an orientation places the rows that a file stores: whether they are the picture's columns,
/// and whether they, and the samples along each, run against its left-to-right and top-to-bottom.
struct Placing {
  int orientation;
  bool rowsAreColumns, rowsReversed, samplesReversed;
};

/// By the format's definitions. From 1 to 4, row 0 is at the top, its sample 0 on the left; on
/// the right; at the bottom on the right; at the bottom on the left. From 5 to 8, row 0 is the
/// left column, its sample 0 at the top; the right, at the top; the right, at the bottom; the
/// left, at the bottom.
Placing placingOf(int orientation) {
  const int k = (orientation - 1) % 4;
  const bool columns = orientation >= 5;
  return {orientation, columns, columns ? k == 1 || k == 2 : k >= 2,
          columns ? k >= 2 : k == 1 || k == 2};
}

/// The stored row and sample of the picture's pixel (x, y), for a picture of w x h.
std::pair<std::uint32_t, std::uint32_t> storedAt(const Placing& placing, std::uint32_t x,
                                                 std::uint32_t y, std::uint32_t w,
                                                 std::uint32_t h) {
  const std::uint32_t storedWidth = placing.rowsAreColumns ? h : w,
                      storedHeight = placing.rowsAreColumns ? w : h;
  auto [row, sample] = placing.rowsAreColumns ? std::pair(x, y) : std::pair(y, x);
  if (placing.rowsReversed) row = storedHeight - 1 - row;
  if (placing.samplesReversed) sample = storedWidth - 1 - sample;
  return {row, sample};
}

/// Stores the same picture from another corner.
void reorient(Picture& p, const Placing& to) {
  const Placing from = placingOf(p.orientation);
  const std::uint32_t w = from.rowsAreColumns ? p.height : p.width,
                      h = from.rowsAreColumns ? p.width : p.height;
  Picture out = p;
  out.orientation = to.orientation;
  out.width = to.rowsAreColumns ? h : w;
  out.height = to.rowsAreColumns ? w : h;
  const std::size_t pixel = std::size_t(p.spp) * p.sampleBytes();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto [fromRow, fromSample] = storedAt(from, x, y, w, h);
      const auto [toRow, toSample] = storedAt(to, x, y, w, h);
      out.samples.replace(out.at(toSample, toRow, 0), pixel, p.samples,
                          p.at(fromSample, fromRow, 0), pixel);
    }
  }
  p = std::move(out);
}

/// Whether the greys may be stored from white down, the same picture.
bool invertible(const Picture& p) {
  return (p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE) &&
         p.format == SAMPLEFORMAT_UINT && p.bits <= 16;
}

void invert(Picture& p) {
  p.photometric =
      p.photometric == PHOTOMETRIC_MINISBLACK ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
  const std::uint32_t white = (std::uint32_t{1} << p.bits) - 1;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      char* grey = p.samples.data() + p.at(x, y, 0);
      if (p.bits == 16) {
        std::uint16_t value;
        std::memcpy(&value, grey, 2);
        value = std::uint16_t(white - value);
        std::memcpy(grey, &value, 2);
      } else {
        *grey = char(white - std::uint8_t(*grey));
      }
    }
  }
}

/// The compressions that libtiff writes for these samples, all lossless.
std::vector<int> compressionsFor(const Picture& p) {
  std::vector<int> out{COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                       COMPRESSION_PACKBITS};
  if (p.bits == 1 && p.spp == 1)
    out.insert(out.end(), {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4});
  for (const int codec : {COMPRESSION_LZMA, COMPRESSION_ZSTD}) {
    if (TIFFIsCODECConfigured(codec)) out.push_back(codec);
  }
  return out;
}

Layout randomLayout(Random& r, const Picture& p) {
  Layout layout{r.below(2) == 0};
  // Tiles and separate planes are read for unsigned samples of up to 16 bits, of any colours but
  // subsampled ones.
  const bool anyLayout =
      p.format == SAMPLEFORMAT_UINT && p.bits <= 16 && p.photometric != PHOTOMETRIC_YCBCR;
  layout.tiled = anyLayout && r.below(2);
  layout.separate = anyLayout && p.spp > 1 && r.below(2);
  layout.tileWidth = 16 * std::uint32_t(1 + r.below(3));
  layout.tileLength = 16 * std::uint32_t(1 + r.below(2));
  const std::uint32_t rows[] = {1, 2, 5, p.height, std::uint32_t(1 + r.below(p.height))};
  layout.rowsPerStrip = r.pick(rows);
  layout.compression = r.pick(compressionsFor(p));
  const bool predicted =
      layout.compression == COMPRESSION_LZW || layout.compression == COMPRESSION_ADOBE_DEFLATE ||
      layout.compression == COMPRESSION_LZMA || layout.compression == COMPRESSION_ZSTD;
  if (predicted && r.below(2)) {
    if (p.format == SAMPLEFORMAT_IEEEFP) layout.predictor = PREDICTOR_FLOATINGPOINT;
    if (p.format != SAMPLEFORMAT_IEEEFP && p.bits >= 8) layout.predictor = PREDICTOR_HORIZONTAL;
  }
  return layout;
}

/// The same picture in other strips or tiles, planes, compression and byte order, stored from
/// another corner, or with its greys from white down, and with the bits of each byte in this order.
bool relay(Random& r, std::vector<File>& files, int fillOrder) {
  std::optional<Picture> p = pictureOf(files[0].bytes);
  if (!p) return false;
  if (invertible(*p) && r.below(3) == 0) invert(*p);
  if (r.below(2)) reorient(*p, placingOf(int(1 + r.below(8))));
  Layout layout = randomLayout(r, *p);
  layout.fillOrder = fillOrder;
  const std::string bytes = tiffOf(*p, layout);
  // Libtiff's own writing of some layouts is not sound: floats by the predictor of their bytes,
  // in a big-endian file. A layout that it does not read back as written is left out.
  if (pictureOf(bytes) != p) return false;
  files[0].bytes = bytes;
  return true;
}

/// The colours of a YCbCr seed subsampled, each block of pixels sharing the hues that it has: a
/// data unit of its greys, then its two hues.
bool subsample(Random& r, const Structure&, std::vector<File>& files) {
  std::optional<Picture> p = pictureOf(files[0].bytes);
  if (!p || p->photometric != PHOTOMETRIC_YCBCR || p->orientation != ORIENTATION_TOPLEFT)
    return false;
  constexpr std::pair<std::uint32_t, std::uint32_t> blocks[] = {
      {2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}};
  const auto [across, down] = r.pick(blocks);
  const std::uint32_t unitsAcross = (p->width + across - 1) / across,
                      rows = down * std::uint32_t(1 + r.below((p->height + down - 1) / down));
  Memory memory;
  Open tiff = open(memory, r.below(2) ? "wl" : "wb");
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p->width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p->height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, across, down);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
  for (std::uint32_t top = 0, strip = 0; top < p->height; top += rows, ++strip) {
    std::string units;
    for (std::uint32_t y0 = top; y0 < std::min(p->height, top + rows); y0 += down) {
      for (std::uint32_t u = 0; u < unitsAcross; ++u) {
        const std::uint32_t x0 = u * across;
        for (std::uint32_t y = y0; y < y0 + down; ++y) {
          for (std::uint32_t x = x0; x < x0 + across; ++x) {
            units += p->samples[p->at(std::min(x, p->width - 1), std::min(y, p->height - 1), 0)];
          }
        }
        units += p->samples[p->at(x0, y0, 1)];
        units += p->samples[p->at(x0, y0, 2)];
      }
    }
    TIFFWriteRawStrip(t, strip, units.data(), tmsize_t(units.size()));
  }
  tiff.reset();
  files[0].bytes = memory.bytes;
  return true;
}

/// A palette file whose ColorMap is damaged or missing, which libtiff drops with a warning: a
/// reader must not take the indices for greys.
bool damagePalette(Random& r, const Structure&, std::vector<File>& files) {
  std::optional<Picture> p = pictureOf(files[0].bytes);
  if (!p || p->photometric != PHOTOMETRIC_PALETTE || p->spp != 1) return false;
  const int damage = int(r.below(7));
  if (damage == 4 || damage == 5) {  // three samples a pixel
    std::string tripled;
    for (const char index : p->samples) tripled += std::string(3, index);
    p->samples = tripled;
    p->spp = 3;
  }
  if (damage == 6) {  // 16-bit indices, with a map of 8-bit ones
    if (p->bits != 8) return false;
    std::string wide;
    for (const char index : p->samples) wide += littleEndian(std::uint8_t(index), 2);
    p->samples = wide;
    p->bits = 16;
    std::vector<std::uint16_t> map(3 * 65536);
    for (int c = 0; c < 3; ++c)
      std::copy_n(p->colormap.begin() + c * 256, 256, map.begin() + c * 65536);
    p->colormap = map;
  }
  Tiff tiff = parsed(tiffOf(*p, Layout{r.below(2) == 0})).value();
  std::string& map = tiff.find(0, TIFFTAG_COLORMAP)->data;
  switch (damage) {
    case 0: map.resize(map.size() - 2); break;                 // one value too few
    case 1: map += map.substr(0, 2); break;                    // one too many
    case 2: map.resize(2 * (p->bits == 8 ? 48 : 768)); break;  // a map of other bits
    case 6: map.resize(2 * 768); break;
    case 5: break;
    default: tiff.drop(0, TIFFTAG_COLORMAP);
  }
  if (Entry* e = tiff.find(0, TIFFTAG_COLORMAP)) e->count = std::uint32_t(e->data.size() / 2);
  files[0].bytes = written(tiff);
  return true;
}

/// The bits of each byte the other way round, as a file of the other FillOrder stores them.
std::string bitsReversed(std::string bytes) {
  for (char& byte : bytes) {
    std::uint8_t b = std::uint8_t(byte), reversed = 0;
    for (int bit = 0; bit < 8; ++bit, b >>= 1) reversed = std::uint8_t(reversed << 1 | (b & 1));
    byte = char(reversed);
  }
  return bytes;
}

/// The bytes of one strip or tile, or of all, with their bits reversed, and no FillOrder that says
/// so: damage that a codec's checks must see as the codec does.
bool reverseBits(Random& r, const Structure&, std::vector<File>& files) {
  Tiff tiff = parsed(files[0].bytes).value();
  const auto [offsets, counts] = strilesOf(tiff, 0);
  if (offsets.empty() || offsets.size() != counts.size()) return false;
  const bool all = r.below(2);
  const std::size_t one = r.below(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (!all && i != one) continue;
    if (offsets[i] + counts[i] > files[0].bytes.size()) return false;
    files[0].bytes.replace(offsets[i], counts[i],
                           bitsReversed(files[0].bytes.substr(offsets[i], counts[i])));
  }
  return true;
}

/// One strip or tile of a JPEG frame without data, whose tables are in its stream or in the
/// file's JPEGTables, as the picture of a TIFF file of its size.
bool jpegFrameWithoutData(Random& r, std::vector<File>& files, bool arithmetic) {
  Tiff tiff = parsed(files[0].bytes).value();
  const bool apart = r.below(2), tiled = r.below(2);
  const FrameWithoutData jpeg = jpegFrameWithoutData(r, apart, arithmetic);
  const std::uint64_t at = tiff.append(jpeg.stream);
  std::vector<Entry> entries =
      stripsDirectory(tiff, jpeg.width, jpeg.height, 8, jpeg.components, SAMPLEFORMAT_UINT,
                      COMPRESSION_JPEG, jpeg.height, {at}, {jpeg.stream.size()});
  tiff.directories = {entries};
  if (tiled) {
    // A tile's sides are multiples of 16; the frame may be smaller than its tile.
    tiff.drop(0, TIFFTAG_STRIPOFFSETS), tiff.drop(0, TIFFTAG_STRIPBYTECOUNTS);
    tiff.drop(0, TIFFTAG_ROWSPERSTRIP);
    const auto sixteens = [](std::uint64_t n) { return (n + 15) / 16 * 16; };
    tiff.set(0, TIFFTAG_TILEWIDTH, TIFF_LONG, {sixteens(jpeg.width)});
    tiff.set(0, TIFFTAG_TILELENGTH, TIFF_LONG, {sixteens(jpeg.height)});
    tiff.set(0, TIFFTAG_TILEOFFSETS, TIFF_LONG, {at});
    tiff.set(0, TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, {jpeg.stream.size()});
  }
  if (apart) {
    tiff.set(0, TIFFTAG_JPEGTABLES, TIFF_UNDEFINED,
             std::vector<std::uint64_t>(jpeg.tables.begin(), jpeg.tables.end()));
  }
  files[0].bytes = written(tiff);
  return true;
}

const Kind tiffKinds[] = {
    {"tag-dropped", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& f) { return playWithTags(r, f, 0); }},
    {"tag-doubled", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& f) { return playWithTags(r, f, 1); }},
    {"tags-swapped", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& f) { return playWithTags(r, f, 2); }},
    {"pages", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& f) { return chain(r, f, false, false); }},
    {"reduced-copies", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& f) { return chain(r, f, true, false); }},
    {"ifd-loop", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& f) {
       return chain(r, f, r.below(2) == 0, true);
     }},
    {"shared-strips", Expect::anything, shareStrips},
    {"tiles-far-out", Expect::anything, tilesFarOut},
    {"packbits-overrun", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& f) {
       return recodeStrips(f, COMPRESSION_PACKBITS,
                           [&](std::uint64_t size) { return packBitsOverrun(r, size); });
     }},
    {"lzw-overrun", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& f) {
       const int tables = int(1 + r.below(2));
       const bool ended = r.below(2);
       return recodeStrips(f, COMPRESSION_LZW,
                           [&](std::uint64_t) { return lzwOfZeros(tables, ended); });
     }},
    {"lzw-overrun-fill-order-2", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& f) {
       const int tables = int(1 + r.below(2));
       const bool ended = r.below(2);
       if (!recodeStrips(f, COMPRESSION_LZW,
                         [&](std::uint64_t) { return bitsReversed(lzwOfZeros(tables, ended)); })) {
         return false;
       }
       Tiff tiff = parsed(f[0].bytes).value();
       tiff.set(0, TIFFTAG_FILLORDER, TIFF_SHORT, {FILLORDER_LSB2MSB});
       f[0].bytes = written(tiff);
       return true;
     }},
    {"bits-reversed", Expect::anything, reverseBits},
    {"jpeg-scans", Expect::anything, jpegOfManyScans},
    {"jpeg-frame-without-data", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& f) {
       return jpegFrameWithoutData(r, f, false);
     }},
    {"jpeg-arithmetic-frame-without-data", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& f) {
       return jpegFrameWithoutData(r, f, true);
     }},
    {"relaid", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& f) {
       return relay(r, f, FILLORDER_MSB2LSB);
     }},
    {"relaid-fill-order-2", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& f) {
       return relay(r, f, FILLORDER_LSB2MSB);
     }},
    {"subsampled", Expect::seeds, subsample},
    {"palette-damaged", Expect::noOther, damagePalette},
};

}  // namespace

const Format tiffFormat{
    "tiff",
    tiffSeeds,
    {.fields = tiffFields,
     .units = tiffUnits,
     .streams = tiffStreams,
     .replaceStream = replaceTiffStream,
     .own = tiffKinds},
};

}  // namespace zem::fuzz
