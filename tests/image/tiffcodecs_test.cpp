// The codecs that are decoded here, strip by strip and tile by tile, against libtiff's own
// decoding of the same files: the same bytes wherever libtiff reads a stream true, and a refusal
// wherever it refuses one.

#include "image/tiffcodecs.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include "common/runtime/printing.h"
#include "image/slice.h"
#include "image/tifffile.h"

namespace zem {
namespace {

using Bytes = std::vector<unsigned char>;
using Striles = std::vector<Bytes>;
using namespace std::string_literals;

// Returning 1 tells libtiff that the message is dealt with, so the refusals that the tests provoke
// do not go on to its global handlers.
int quietly(TIFF*, void*, const char*, const char*, va_list) { return 1; }

/// Each strip or tile of the file as libtiff decodes it, or nothing if it refuses one.
std::optional<Striles> libtiffDecodes(const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietly, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietly, nullptr);
  TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) return {};
  const bool tiled = TIFFIsTiled(tiff);
  const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  // Starts as an empty list and not as nothing, because nothing means a refusal. The reset below
  // also ends the loop, so one refused strile refuses the whole file.
  std::optional<Striles> striles(Striles{});
  for (std::uint32_t strile = 0; strile < count && striles; ++strile) {
    // The room is that of a full strile, which the last strip need not fill: with 21 one-byte
    // samples a row, 4 rows take 84 bytes and the last strip's 3 rows only 63. Cutting it to the
    // returned size keeps the unused end out of the comparison.
    Bytes room(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
    const tmsize_t size = tiled ? TIFFReadEncodedTile(tiff, strile, room.data(), -1)
                                : TIFFReadEncodedStrip(tiff, strile, room.data(), -1);
    if (size < 0) {
      striles.reset();
    } else {
      room.resize(size);
      striles->push_back(std::move(room));
    }
  }
  TIFFClose(tiff);
  return striles;
}

/// The same, decoded here, or nothing if one is refused.
std::optional<Striles> decodedHere(const std::string& bytes) {
  // Only BadSlice counts as a refusal. The logic_error for a file without a codec here is not
  // caught, so it fails the test instead of passing for an expected refusal.
  try {
    TiffFile file(bytes);
    const std::unique_ptr<TiffCodec> codec = TiffCodec::of(file);
    if (!codec) throw std::logic_error("a codec of libtiff's");
    Striles striles;
    for (std::uint32_t strile = 0; strile < file.striles(); ++strile) {
      TiffRoom room;
      codec->decode(strile, file.decodedSize(strile), room);
      striles.emplace_back(room.data(), room.data() + room.size());
    }
    return striles;
  } catch (const BadSlice&) {
    return {};
  }
}

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator(file), {}};
}

class TiffCodecs : public testing::Test {
protected:
  // Members are initialized before this body runs, so the folder already has its name. The process
  // id in it keeps test processes that run at the same time out of each other's files.
  TiffCodecs() { std::filesystem::create_directory(folder); }
  ~TiffCodecs() override { std::filesystem::remove_all(folder); }

  const std::string folder = concat(testing::TempDir(), "zem-tiffcodecs-", getpid(), '/');
};

struct SampleKind {
  int bits, format;
};
constexpr SampleKind bytes{8, SAMPLEFORMAT_UINT}, shorts{16, SAMPLEFORMAT_UINT},
    floats{32, SAMPLEFORMAT_IEEEFP};

/// A picture of 21 x 11 pixels of `perPixel` samples, side by side or in planes, in strips of 4
/// rows (the last of 3) or in tiles of 16 x 16 that stand out of it to the right and below,
/// written by libtiff. Its samples come in runs, and
/// repeat, so that every codec has strings and runs to code as well as single bytes.
std::string writeTiff(const std::string& path, SampleKind kind, int perPixel, int planar,
                      bool tiled, int compression, int predictor, int fillOrder, const char* mode) {
  constexpr std::uint32_t width = 21, height = 11, side = 16;
  std::mt19937 random(7);
  TIFF* tiff = TIFFOpen(path.c_str(), mode);
  for (const auto& [tag, value] :
       {std::pair{TIFFTAG_IMAGEWIDTH, int(width)},
        {TIFFTAG_IMAGELENGTH, int(height)},
        {TIFFTAG_BITSPERSAMPLE, kind.bits},
        {TIFFTAG_SAMPLEFORMAT, kind.format},
        {TIFFTAG_SAMPLESPERPIXEL, perPixel},
        {TIFFTAG_PLANARCONFIG, planar},
        {TIFFTAG_PHOTOMETRIC, perPixel == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB},
        {TIFFTAG_COMPRESSION, compression},
        {TIFFTAG_FILLORDER, fillOrder}}) {
    TIFFSetField(tiff, tag, value);
  }
  // libtiff knows the predictor tag only once a codec that uses it is chosen, so this must come
  // after the compression is set above.
  if (predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
  const std::uint32_t across = tiled ? side : width, down = tiled ? side : 4;
  if (tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, down);
  }
  const std::size_t sampleBytes = kind.bits / 8;
  // The value carries over from sample to sample and from strile to strile, and is drawn anew
  // about once in three samples, which makes the runs. A float gets value / 999, between 0 and 1;
  // the integers get the value's first bytes, so on a little-endian machine 999 becomes 231 in 8
  // bits.
  std::uint32_t value = 0;
  const std::uint32_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (std::uint32_t strile = 0; strile < striles; ++strile) {
    const int together = planar == PLANARCONFIG_CONTIG ? perPixel : 1;
    Bytes samples(std::size_t(across) * down * together * sampleBytes);
    for (std::size_t at = 0; at < samples.size(); at += sampleBytes) {
      if (random() % 3 == 0) value = random() % 1000;
      const float fraction = float(value) / 999;
      std::memcpy(
          samples.data() + at,
          kind.bits == 32 ? static_cast<const void*>(&fraction) : static_cast<const void*>(&value),
          sampleBytes);
    }
    const auto write = tiled ? TIFFWriteEncodedTile : TIFFWriteEncodedStrip;
    // Separate planes number their strips one plane after the other, and the remainder starts each
    // plane at its top again. With 3 strips a plane, strip 5 has 5 % 3 = 2, so its top row is 8
    // and it has min(4, 11 - 8) = 3 rows. Without the remainder the unsigned height - top would
    // wrap round. Tiles are written whole, with the part outside the picture.
    const std::uint32_t top = strile % ((height + down - 1) / down) * down;
    const std::uint32_t rows = tiled ? down : std::min(down, height - top);
    write(tiff, strile, samples.data(), tmsize_t(samples.size() / down * rows));
  }
  // Closing writes the file's directory, so the contents can be read back only afterwards.
  TIFFClose(tiff);
  return contentsOf(path);
}

TEST_F(TiffCodecs, EachStripOrTileDecodesAsLibtiffDecodesIt) {
  struct Coding {
    SampleKind kind;
    int compression, predictor;
  };
  std::vector<Coding> codings;
  // This makes 10 codings for each integer kind and 14 for floats, 34 in all. Each is written in 2
  // fill orders, 3 sample layouts, strips and tiles, and 2 byte orders, which comes to 816 files.
  // The floating-point predictor is kept to floats because libtiff refuses it for integer samples.
  for (const SampleKind kind : {bytes, shorts, floats}) {
    codings.push_back({kind, COMPRESSION_NONE, PREDICTOR_NONE});
    codings.push_back({kind, COMPRESSION_PACKBITS, PREDICTOR_NONE});
    for (const int compression :
         {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZMA, COMPRESSION_ZSTD}) {
      codings.push_back({kind, compression, PREDICTOR_NONE});
      codings.push_back({kind, compression, PREDICTOR_HORIZONTAL});
      if (kind.format == SAMPLEFORMAT_IEEEFP) {
        codings.push_back({kind, compression, PREDICTOR_FLOATINGPOINT});
      }
    }
  }
  const std::string path = folder + "coded.tif";
  for (const auto& [kind, compression, predictor] : codings) {
    for (const int fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
      for (const auto& [perPixel, planar] : {std::pair{1, PLANARCONFIG_CONTIG},
                                             {3, PLANARCONFIG_CONTIG},
                                             {3, PLANARCONFIG_SEPARATE}}) {
        for (const bool tiled : {false, true}) {
          for (const char* mode : {"wl", "wb"}) {
            const std::string file = writeTiff(path, kind, perPixel, planar, tiled, compression,
                                               predictor, fillOrder, mode);
            const std::optional<Striles> expected = libtiffDecodes(path);
            // Without this, a file that both sides refuse would compare equal, nothing against
            // nothing, and the coding would pass untested.
            ASSERT_TRUE(expected);
            EXPECT_EQ(decodedHere(file), expected)
                << kind.bits << "-bit samples, " << perPixel << " a pixel in planar " << planar
                << ", compression " << compression << ", predictor " << predictor << ", fill order "
                << fillOrder << (tiled ? ", tiles" : ", strips") << ", byte order " << mode;
          }
        }
      }
    }
  }
}

/// LZW codes, each as wide as the decoder reads it then: the usual codes from the high bit of
/// each byte, widened one code early, or old-style ones from the low bit, widened when they must.
std::string lzwOf(const std::vector<int>& codes, bool oldStyle = false) {
  std::string bytes;
  // Of these bits only the lowest `held` are still to be written, fewer than 8 between codes. In
  // the usual order the written ones stay above them until they are shifted out, and the casts to
  // char cut them off.
  std::uint64_t bits = 0;
  int held = 0, next = 258;
  bool first = true;  // after a clearing, a code adds no string
  for (const int code : codes) {
    const int early = oldStyle ? 0 : 1;
    // The width follows the number of the next string, as a decoder's does. After a clearing the
    // n-th code leaves next at 257 + n, so the 255th is the first of 10 bits in the usual style
    // (511 + 1) and the 256th in the old style. Past 4096 the width stays at 12.
    const int width = next + early >= 2048   ? 12
                      : next + early >= 1024 ? 11
                      : next + early >= 512  ? 10
                                             : 9;
    // The codes 256 and 'A' (65) give the bytes 80 10 40 in hexadecimal in the usual order, and 00
    // 83 00 in the old one, the last byte being padding around two bits. A first byte of 0
    // followed by one with its low bit set is how libtiff recognizes an old-style stream, so such
    // streams must start with a clearing.
    if (oldStyle) {
      bits |= std::uint64_t(code) << held;
    } else {
      bits = bits << width | code;
    }
    held += width;
    for (; held >= 8; held -= 8) {
      bytes += char(oldStyle ? bits : bits >> (held - 8));
      if (oldStyle) bits >>= 8;
    }
    // The clearing itself has been written at the old width by now; only the codes after it go
    // back to 9 bits.
    if (code == 256) {
      next = 258, first = true;
    } else if (code != 257) {
      if (!first) ++next;
      first = false;
    }
  }
  if (held > 0) bytes += char(oldStyle ? bits : bits << (8 - held));
  return bytes;
}

/// The clearing, then `count` codes of the letter A, each of which adds a string to the table,
/// then the end: 1 + count samples.
std::vector<int> codesOfAs(int count) {
  // One more A than strings, because the first code after a clearing adds none. The 4861st string
  // has the number 258 + 4860 = 5118, which no 12-bit code can name, yet the table still has to
  // take it.
  std::vector<int> codes{256};
  codes.insert(codes.end(), count + 1, 'A');
  codes.push_back(257);
  return codes;
}

/// A zlib stream of these bytes.
std::string deflated(const std::string& bytes) {
  // compress reads the size as the room it may use and overwrites it with the length it wrote, to
  // which the stream is then cut.
  uLongf size = compressBound(bytes.size());
  std::string stream(size, '\0');
  compress(reinterpret_cast<Bytef*>(stream.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  stream.resize(size);
  return stream;
}

TEST_F(TiffCodecs, AStreamThatLibtiffRefusesIsRefusedAndOneThatCodesMoreSamplesToo) {
  // With `same`, both decode to equal bytes; with `refused`, neither decodes; with
  // `refusedHereOnly`, libtiff returns the samples it has room for and the codec here refuses the
  // stream.
  enum Ending { same, refused, refusedHereOnly };
  struct Case {
    const char* what;
    int compression, samples;
    // A std::string and not a C string, because streams may contain zero bytes; the s suffix on
    // the literals below keeps what follows such a byte.
    std::string stream;
    Ending ending;
  };
  const std::string sixteen(16, 'A');
  std::string badChecksum = deflated(sixteen);
  // A zlib stream ends with the four bytes of its checksum, so this spoils the checksum and leaves
  // the compressed data intact.
  badChecksum.back() ^= 1;
  // In the first LZW stream 258 stands for AB, which makes ABAB. In {256, 'A', 258, 259, 257} each
  // string is used by the very code that defines it: A, AA and AAA, 6 samples. In PackBits, 02
  // copies the next 3 bytes and fd, which is -3, repeats the next byte 4 times, so the first such
  // stream gives 7 samples. The literals are split after an escape because the letters A to D
  // would otherwise be read as more of its hexadecimal digits.
  const Case cases[] = {
      {"LZW", COMPRESSION_LZW, 4, lzwOf({256, 'A', 'B', 258, 257}), same},
      {"LZW that does not start with a clearing", COMPRESSION_LZW, 4,
       lzwOf({'A', 'B', 'C', 'D', 257}), refused},
      {"LZW whose string is its own code's", COMPRESSION_LZW, 6, lzwOf({256, 'A', 258, 259, 257}),
       same},
      {"LZW of a code past its table", COMPRESSION_LZW, 3, lzwOf({256, 'A', 259, 257}), refused},
      {"LZW of a code after the clearing", COMPRESSION_LZW, 3, lzwOf({256, 258, 257}), refused},
      {"LZW without its end", COMPRESSION_LZW, 2, lzwOf({256, 'A', 'B'}), same},
      {"LZW cut short", COMPRESSION_LZW, 4, lzwOf({256, 'A', 'B'}), refused},
      {"LZW of more samples", COMPRESSION_LZW, 2, lzwOf({256, 'A', 'B', 'C', 257}),
       refusedHereOnly},
      {"LZW whose full table takes its 4861st string", COMPRESSION_LZW, 4862,
       lzwOf(codesOfAs(4861)), same},
      {"LZW whose full table takes a 4862nd string", COMPRESSION_LZW, 4863, lzwOf(codesOfAs(4862)),
       refused},
      {"old-style LZW", COMPRESSION_LZW, 6, lzwOf({256, 'A', 258, 259, 257}, true), same},
      {"old-style LZW of a code past its table", COMPRESSION_LZW, 3,
       lzwOf({256, 'A', 259, 257}, true), refused},
      {"old-style LZW whose full table takes its 4861st string", COMPRESSION_LZW, 4862,
       lzwOf(codesOfAs(4861), true), same},
      {"old-style LZW whose full table takes a 4862nd string", COMPRESSION_LZW, 4863,
       lzwOf(codesOfAs(4862), true), refused},
      {"PackBits", COMPRESSION_PACKBITS, 7,
       "\x02"
       "ABC\xfd"
       "D"s,
       same},
      {"PackBits of a no-op", COMPRESSION_PACKBITS, 3,
       "\x80\x02"
       "ABC"s,
       same},
      {"PackBits cut in a run of bytes past the samples", COMPRESSION_PACKBITS, 3,
       "\x05"
       "ABC"s,
       same},
      {"PackBits cut in a run of bytes", COMPRESSION_PACKBITS, 4,
       "\x05"
       "ABC"s,
       refused},
      {"PackBits cut before a repeated byte", COMPRESSION_PACKBITS, 4,
       "\x02"
       "ABC\xfd"s,
       refused},
      {"PackBits of more samples", COMPRESSION_PACKBITS, 3,
       "\x02"
       "ABC\x00"
       "D"s,
       refusedHereOnly},
      {"Deflate", COMPRESSION_ADOBE_DEFLATE, 16, deflated(sixteen), same},
      {"Deflate of a damaged checksum", COMPRESSION_ADOBE_DEFLATE, 16, badChecksum, refused},
      {"Deflate without its checksum", COMPRESSION_ADOBE_DEFLATE, 16,
       deflated(sixteen).substr(0, deflated(sixteen).size() - 4), refused},
      {"Deflate of fewer samples", COMPRESSION_ADOBE_DEFLATE, 17, deflated(sixteen), refused},
      {"Deflate of more samples", COMPRESSION_ADOBE_DEFLATE, 15, deflated(sixteen),
       refusedHereOnly},
  };
  const std::string path = folder + "hand.tif";
  for (const auto& [what, compression, samples, stream, ending] : cases) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, samples},
                                     {TIFFTAG_IMAGELENGTH, 1},
                                     {TIFFTAG_BITSPERSAMPLE, 8},
                                     {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
                                     {TIFFTAG_COMPRESSION, compression},
                                     {TIFFTAG_ROWSPERSTRIP, 1}}) {
      TIFFSetField(tiff, tag, value);
    }
    // The raw write stores the bytes as they are, past libtiff's encoder, which is what lets a
    // malformed stream into the file. The picture is one row in one strip, so its width is the
    // number of samples that a decoder must find.
    TIFFWriteRawStrip(tiff, 0, const_cast<char*>(stream.data()), tmsize_t(stream.size()));
    TIFFClose(tiff);
    const std::optional<Striles> libtiffs = libtiffDecodes(path),
                                 here = decodedHere(contentsOf(path));
    // This checks libtiff's side as well, so a case whose ending does not match what libtiff
    // really does fails here.
    EXPECT_EQ(libtiffs.has_value(), ending != refused) << what;
    EXPECT_EQ(here, ending == same ? libtiffs : std::nullopt) << what;
  }
}

}  // namespace
}  // namespace zem
