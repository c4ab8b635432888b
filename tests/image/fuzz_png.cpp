// PNG: its seeds, and its chunks, whose CRCs the mutations mend.

#include <algorithm>
#include <ranges>

#include <png.h>
#include <zlib.h>

#include "fuzz_slices.h"

namespace zem::fuzz {
namespace {

using namespace std::string_literals;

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

/// A chunk of a PNG file: where it starts, the length of its data, and its name.
struct Chunk {
  std::size_t at, length;
  std::string name;
  std::size_t end() const { return at + 12 + length; }
};

/// The chunks that the file holds whole, after its signature.
std::vector<Chunk> chunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = numberAt(png, at, 4, false);
    if (length > png.size() - at - 12) break;
    chunks.push_back({at, length, png.substr(at + 4, 4)});
    at = chunks.back().end();
  }
  return chunks;
}

std::string chunkOf(const std::string& name, const std::string& data) {
  const std::string named = name + data;
  return bigEndian(data.size(), 4) + named +
         bigEndian(crc32(0, reinterpret_cast<const Bytef*>(named.data()), named.size()), 4);
}

/// The data of the IDAT chunks, which libpng writes one after the other.
std::pair<std::size_t, std::size_t> pixelChunks(const std::string& png) {
  std::size_t first = 0, last = 0;
  for (const Chunk& chunk : chunksOf(png)) {
    if (chunk.name != "IDAT") continue;
    if (first == 0) first = chunk.at + 8;
    last = chunk.at + 8 + chunk.length;
  }
  return {first, last};
}

std::vector<Seed> pngSeeds() {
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

/// Each chunk's length and name, and the header's numbers: its size, depth, colours and methods.
std::vector<Field> pngFields(const std::vector<File>& files) {
  std::vector<Field> fields;
  for (const Chunk& chunk : chunksOf(files[0].bytes)) {
    for (const std::size_t at : {chunk.at, chunk.at + 4}) {
      fields.push_back(fieldAt(at, 4, Field::Coding::big));
    }
    if (chunk.name != "IHDR" || chunk.length != 13) continue;
    fields.push_back(fieldAt(chunk.at + 8, 4, Field::Coding::big, Field::Role::width));
    fields.push_back(fieldAt(chunk.at + 12, 4, Field::Coding::big, Field::Role::height));
    for (std::size_t i = 16; i < 21; ++i)
      fields.push_back(fieldAt(chunk.at + i, 1, Field::Coding::big));
  }
  return fields;
}

std::vector<Unit> pngUnits(const std::string& png) {
  std::vector<Unit> units;
  for (const Chunk& chunk : chunksOf(png)) units.emplace_back(chunk.at, chunk.end());
  return units;
}

/// Recomputes the CRC of every chunk whose bytes the file holds whole.
void mendChunks(std::string& png) {
  for (const Chunk& chunk : chunksOf(png)) {
    const auto* named = reinterpret_cast<const Bytef*>(png.data() + chunk.at + 4);
    png.replace(chunk.at + 8 + chunk.length, 4, bigEndian(crc32(0, named, chunk.length + 4), 4));
  }
}

/// The compressed rows, which may lie in several chunks, as one stream.
std::vector<std::string> pngStreams(const std::vector<File>& files) {
  std::string stream;
  for (const Chunk& chunk : chunksOf(files[0].bytes)) {
    if (chunk.name == "IDAT") stream += files[0].bytes.substr(chunk.at + 8, chunk.length);
  }
  if (stream.empty()) return {};
  return {stream};
}

/// The IDAT chunks in the place of the first, each of at most `most` bytes of the stream, and
/// an empty one after each of them if `empties`.
void replaceRows(std::string& png, const std::string& stream, std::size_t most, bool empties) {
  std::string chunks;
  for (std::size_t at = 0; at < stream.size(); at += most) {
    chunks += chunkOf("IDAT", stream.substr(at, most));
    if (empties) chunks += chunkOf("IDAT", "");
  }
  std::size_t first = 0;
  for (const Chunk& chunk : chunksOf(png) | std::views::reverse) {
    if (chunk.name != "IDAT") continue;
    png.erase(chunk.at, chunk.end() - chunk.at);
    first = chunk.at;
  }
  if (first) png.insert(first, chunks);
}

const Kind pngKinds[] = {
    // An ancillary or unknown chunk whose length claims far more than the file has: its data is
    // the rest of the file, or a few bytes.
    {"huge-chunk", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const std::vector<Chunk> chunks = chunksOf(files[0].bytes);
       if (chunks.size() < 2) return false;
       static constexpr const char* names[] = {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL",
                                               "sCAL", "iCCP", "vpAg", "prVt"};
       static constexpr std::uint32_t lengths[] = {0x7ffffff0, 0x7fffffff, 0x10000000, 0x1000000};
       const std::size_t at = chunks[1 + r.below(chunks.size() - 1)].at;
       std::string& png = files[0].bytes;
       const std::uint32_t length = r.pick(lengths);
       png.insert(at, bigEndian(length, 4) + r.pick(names) + "Comment");
       if (r.below(2)) png.resize(at + 8 + r.below(16));
       return true;
     }},
    // A sound chunk that a reader skips: text, a time, a private chunk, or bytes after the end.
    {"ancillary", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const std::vector<Chunk> chunks = chunksOf(files[0].bytes);
       if (chunks.size() < 3) return false;
       const std::string added[] = {
           chunkOf("tEXt", "Comment"s + '\0' + "made here"),
           chunkOf("zTXt", "Comment"s + '\0' + '\0' + deflated("made here", 9)),
           chunkOf("iTXt", "Comment"s + std::string(4, '\0') + "made here"),
           chunkOf("tIME", bigEndian(2024, 2) + "\x05\x06\x07\x08\x09"),
           chunkOf("prVt", r.run(300)),
       };
       std::string& png = files[0].bytes;
       switch (r.below(3)) {
         case 0: png.insert(chunks[1].at, r.pick(added)); break;      // after the header
         case 1: png.insert(chunks.back().at, r.pick(added)); break;  // before the end
         default: png += r.run(100);                                  // after it
       }
       return true;
     }},
    {"idat-split", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const std::vector<std::string> streams = pngStreams(files);
       if (streams.empty()) return false;
       constexpr std::size_t sizes[] = {1, 2, 7, 100};
       const std::size_t size = r.pick(sizes);
       replaceRows(files[0].bytes, streams[0], size, r.below(3) == 0);
       return true;
     }},
};

}  // namespace

const Format pngFormat{
    "png",
    pngSeeds,
    {.fields = pngFields,
     .units = pngUnits,
     .mend = [](std::vector<File>& files) { mendChunks(files[0].bytes); },
     .streams = pngStreams,
     .replaceStream =
         [](std::vector<File>& files, std::size_t, const std::string& stream) {
           replaceRows(files[0].bytes, stream, std::size_t{1} << 31, false);
         },
     .own = pngKinds},
};

}  // namespace zem::fuzz
