#include "image/tiffcodecs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include <tiffio.h>
#include <zlib.h>

#include "common/runtime/printing.h"
#include "image/slice.h"
#include "image/tiffbounds.h"
#include "image/tifffile.h"
#include "image/tiffpredictors.h"

namespace zem {
namespace {

BadSlice moreSamples() { return BadSlice("it has more samples than its header says"); }
BadSlice missingSamples() { return BadSlice("some of its samples are missing"); }
BadSlice cutShort() {
  return BadSlice("its compressed samples are damaged (their stream is cut short)");
}

/// A strip or tile's room, after what `room` held before it, which grows as its samples come, to
/// at most the size of a whole strip or tile: the last strip may code rows past the picture's
/// end, which are dropped, but no more.
class Room {
public:
  Room(std::vector<unsigned char>& room, std::uint64_t most)
      : room_(room), at_(room.size()), most_(most) {}

  unsigned char* data() { return room_.data() + at_; }
  std::uint64_t size() const { return room_.size() - at_; }
  std::uint64_t most() const { return most_; }

  /// Room for `bytes` in all. Throws BadSlice for more than a whole strip or tile.
  void reserve(std::uint64_t bytes) {
    if (bytes <= size()) return;
    if (bytes > most_) throw moreSamples();
    const std::uint64_t first = std::min(most_, mostRoomOnTrust);
    room_.resize(at_ + std::min(most_, std::max({bytes, 2 * size(), first})));
  }

  /// Keeps the `whole` bytes of the strip or tile, of `count` decoded. Throws BadSlice if fewer.
  std::span<unsigned char> keep(std::uint64_t count, std::uint64_t whole) {
    if (count < whole) throw missingSamples();
    room_.resize(at_ + whole);
    return {data(), whole};
  }

private:
  std::vector<unsigned char>& room_;
  std::size_t at_;
  std::uint64_t most_;
};

/// A codec decoded here: the stream of each strip or tile, in the order of bits that the codec
/// reads, decoded into its room, and its samples then brought to the order that libtiff gives.
class OwnCodec : public TiffCodec {
public:
  OwnCodec(const TiffFile& file, bool predicted)
      : file_(file), order_(samplesOrderOf(file, predicted)), most_(file.mostDecodedSize()) {}

  void decode(std::uint32_t strile, std::uint64_t whole,
              std::vector<unsigned char>& room) override {
    const std::string_view coded = file_.codedBytes(strile, reversed_);
    Room out(room, most_);
    const std::uint64_t count = decodeStream(coded, whole, out);
    restoreSamples(order_, out.keep(count, whole));
  }

protected:
  /// Decodes a stream into `out`, and gives the bytes that it decoded to. Throws BadSlice for a
  /// stream that is damaged, or cut short before the strip or tile's `whole` bytes.
  virtual std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) = 0;

private:
  const TiffFile& file_;
  TiffSamplesOrder order_;
  std::uint64_t most_;
  std::string reversed_;  // the stream's bytes, where FillOrder stores them from the low bit
};

/// Samples as they are. The file holds all of each strip or tile, as was checked before.
class Uncompressed final : public OwnCodec {
public:
  explicit Uncompressed(const TiffFile& file) : OwnCodec(file, false) {}

protected:
  std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) override {
    const std::uint64_t count = std::min<std::uint64_t>(coded.size(), whole);
    out.reserve(count);
    std::memcpy(out.data(), coded.data(), count);
    return count;
  }
};

/// Runs of bytes: a byte n of 0 to 127 is followed by n + 1 bytes as they are, one of -1 to -127
/// by a byte repeated 1 - n times; -128 is nothing.
class PackBits final : public OwnCodec {
public:
  explicit PackBits(const TiffFile& file) : OwnCodec(file, false) {}

protected:
  std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) override {
    const auto* in = reinterpret_cast<const unsigned char*>(coded.data());
    const std::size_t size = coded.size();
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < size;) {
      const int header = static_cast<signed char>(in[at++]);
      if (header == -128) continue;
      const std::size_t run = header < 0 ? 1 - header : header + 1;
      const std::size_t given =
          header < 0 ? std::min<std::size_t>(1, size - at) : std::min(run, size - at);
      if (given == 0 || (header >= 0 && given < run)) {
        // A run cut by the stream's end, which may be padding after the samples.
        if (count + (header < 0 ? 0 : given) < whole) throw cutShort();
        if (header >= 0) {
          out.reserve(count + given);
          std::memcpy(out.data() + count, in + at, given);
          count += given;
        }
        break;
      }
      out.reserve(count + run);
      if (header < 0) {
        std::memset(out.data() + count, in[at], run);
        at += 1;
      } else {
        std::memcpy(out.data() + count, in + at, run);
        at += run;
      }
      count += run;
    }
    return count;
  }
};

/// LZW codes of 9 to 12 bits, each of which stands for a string of bytes: a byte, or the string
/// of an earlier code and one byte more. The usual codes are read from the high bit of each byte
/// and grow a bit wider one code before they must; the first writers' old-style codes, which a
/// stream tells by its first two bytes, from the low bit, and when they must. A stream starts
/// with the code that clears the table, as libtiff requires, and its table, once full, takes
/// strings that no code can name for 1023 codes more before another clear, as libtiff's does for
/// the old-style writers, and no more.
class Lzw final : public OwnCodec {
public:
  explicit Lzw(const TiffFile& file) : OwnCodec(file, true) {
    for (int code = 0; code < clear; ++code) {
      length_[code] = 1;
      suffix_[code] = first_[code] = static_cast<unsigned char>(code);
    }
  }

protected:
  std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) override {
    const bool oldStyle =
        coded.size() >= 2 && coded[0] == 0 && (static_cast<unsigned char>(coded[1]) & 1);
    return oldStyle ? decodeCodes<true>(coded, whole, out) : decodeCodes<false>(coded, whole, out);
  }

private:
  static constexpr int clear = 256, end = 257, firstFree = 258, tableSize = 4096, widest = 12;
  static constexpr int mostEntries = tableSize + 1023;

  template <bool lowBitFirst>
  std::uint64_t decodeCodes(std::string_view coded, std::uint64_t whole, Room& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(coded.data());
    const std::size_t size = coded.size();
    std::size_t at = 0;
    std::uint64_t bits = 0;  // read from the stream and not yet used, `held` of them
    int held = 0;
    int width = 9, next = firstFree, previous = -1;
    bool cleared = false;
    std::uint64_t count = 0;
    unsigned char* into = out.data();
    std::uint64_t room = out.size();
    for (;;) {
      while (held < width && at < size) {
        bits = lowBitFirst ? bits | std::uint64_t{in[at++]} << held : bits << 8 | in[at++];
        held += 8;
      }
      if (held < width) break;  // the stream's bytes are used up
      const int mask = (1 << width) - 1;
      int code;
      if constexpr (lowBitFirst) {
        code = static_cast<int>(bits) & mask;
        bits >>= width;
      } else {
        code = static_cast<int>(bits >> (held - width)) & mask;
      }
      held -= width;
      if (code == clear) {
        width = 9, next = firstFree, previous = -1, cleared = true;
        continue;
      }
      if (code == end) return count;
      if (!cleared || code > next || (previous < 0 && code > clear) ||
          (previous >= 0 && next == mostEntries)) {
        throw BadSlice("its compressed samples are damaged (a code that its LZW table lacks)");
      }
      if (previous >= 0) {
        if (next < tableSize) {
          prefix_[next] = static_cast<std::uint16_t>(previous);
          first_[next] = first_[previous];
          suffix_[next] = code == next ? first_[previous] : first_[code];
          length_[next] = length_[previous] + 1;
        }
        ++next;
        if (next + (lowBitFirst ? 0 : 1) >= 1 << width && width < widest) ++width;
      }
      const std::uint32_t length = length_[code];
      if (count + length > room) {
        out.reserve(count + length);
        into = out.data(), room = out.size();
      }
      unsigned char* last = into + count + length - 1;
      for (int c = code; c >= clear; c = prefix_[c]) *last-- = suffix_[c];
      *last = first_[code];
      count += length;
      previous = code;
    }
    if (count < whole) throw cutShort();
    return count;
  }

  std::array<std::uint16_t, tableSize> prefix_{};
  std::array<std::uint32_t, tableSize> length_{};
  std::array<unsigned char, tableSize> suffix_{}, first_{};
};

/// A zlib stream, which must end, its checksum read, once it has given the samples.
class Deflate final : public OwnCodec {
public:
  explicit Deflate(const TiffFile& file) : OwnCodec(file, true) {
    if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
  }
  ~Deflate() override { inflateEnd(&stream_); }

protected:
  std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) override {
    inflateReset(&stream_);
    stream_.avail_in = 0;
    std::uint64_t count = 0;
    unsigned char spare = 0;  // where a stream that has given a whole strip may give more
    for (;;) {
      if (stream_.avail_in == 0 && !coded.empty()) {
        stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(coded.size(), 1u << 30));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
        coded.remove_prefix(stream_.avail_in);
      }
      if (count == out.size() && count < out.most()) out.reserve(count + 1);
      const bool full = count == out.size();  // a whole strip or tile
      const std::uint64_t free = full ? 1 : std::min<std::uint64_t>(out.size() - count, 1u << 30);
      stream_.next_out = full ? &spare : out.data() + count;
      stream_.avail_out = static_cast<uInt>(free);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const std::uint64_t given = free - stream_.avail_out;
      if (full && given > 0) throw moreSamples();
      count += given;
      switch (result) {
        case Z_OK: continue;
        case Z_STREAM_END: return count;
        case Z_BUF_ERROR:  // all its bytes are used, and it has not ended
          if (count < whole) throw missingSamples();
          throw cutShort();
        case Z_MEM_ERROR: throw std::bad_alloc();
        default:
          throw BadSlice(concat("its compressed samples are damaged (",
                                stream_.msg ? stream_.msg : "of an unknown kind", ")"));
      }
    }
  }

private:
  z_stream stream_{};
};

}  // namespace

std::unique_ptr<TiffCodec> TiffCodec::of(const TiffFile& file) {
  switch (file.field(TIFFTAG_COMPRESSION)) {
    case COMPRESSION_NONE: return std::make_unique<Uncompressed>(file);
    case COMPRESSION_PACKBITS: return std::make_unique<PackBits>(file);
    case COMPRESSION_LZW: return std::make_unique<Lzw>(file);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return std::make_unique<Deflate>(file);
    default: return nullptr;
  }
}

}  // namespace zem
