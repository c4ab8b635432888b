#include "image/tiffcodecs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <lzma.h>
#include <tiffio.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // for the frame's window
#include <zstd.h>
#include <zstd_errors.h>

#include "common/runtime/printing.h"
#include "image/slice.h"
#include "image/tiffbounds.h"
#include "image/tifffile.h"
#include "image/tiffpredictors.h"

namespace zem {
namespace {

/// A size of memory as people write it, such as "4 GiB".
std::string sizeInWords(std::uint64_t bytes) {
  constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  double size = static_cast<double>(bytes);
  while (size >= 1024 && unit < 4) size /= 1024, ++unit;
  return concat(static_cast<std::uint64_t>(std::llround(size)), " ", units[unit]);
}

BadSlice moreSamples() { return BadSlice("it has more samples than its header says"); }
BadSlice missingSamples() { return BadSlice("some of its samples are missing"); }
BadSlice cutShort() {
  return BadSlice("its compressed samples are damaged (their stream is cut short)");
}

/// Copies bytes from `from` onward to where Room::write() puts them.
auto copyFrom(const void* from) {
  return [from](unsigned char* to, std::uint64_t at, std::uint64_t length) {
    std::memcpy(to, static_cast<const unsigned char*>(from) + at, length);
  };
}

/// A strip or tile's room, after what `room` held before it, which grows as its samples come, to
/// at most the size of a whole strip or tile: the last strip may code rows past the picture's
/// end, which are dropped, but no more. For a part of a tile, the room holds the kept bytes of
/// its rows alone, and the stream is read only as far as the last of them. A part whose rows are
/// decoded whole has each decoded into the room of one row, and brought to its samples there by
/// `order` before its kept bytes are taken.
class Room {
public:
  Room(TiffRoom& room, std::uint64_t most) : room_(room), at_(room.size()), most_(most) {}
  Room(TiffRoom& room, const StrilePart& part, const TiffSamplesOrder& order)
      : room_(room),
        at_(room.size()),
        most_(part.kept()),
        part_(&part),
        order_(&order),
        end_(part.decoded()) {}

  unsigned char* data() { return room_.data() + at_; }
  std::uint64_t size() const { return room_.size() - at_; }
  std::uint64_t most() const { return most_; }
  /// Whether it is of a part, whose bytes are written where they are kept by write().
  bool ofPart() const { return part_ != nullptr; }
  /// Whether the stream has been read as far as the part needs, once `count` bytes are decoded.
  bool done(std::uint64_t count) const { return part_ && count >= end_; }

  /// Room for `bytes` in all. Throws BadSlice for more than a whole strip or tile.
  void reserve(std::uint64_t bytes) {
    if (bytes <= size()) return;
    if (bytes > most_) throw moreSamples();
    const std::uint64_t first = std::min(most_, mostRoomOnTrust);
    room_.resize(at_ + std::min(most_, std::max({bytes, 2 * size(), first})));
  }

  /// Where a streaming decoder writes next, once `count` bytes are decoded: at most `atOnce` bytes
  /// of room, grown if it is full, or, past a whole strip or tile, one spare byte, which only a
  /// stream that codes more samples fills. Of a part, bytes that are not kept go to a scratch
  /// room, used again and again; of one whose rows are decoded whole, all go to the row's room.
  std::span<unsigned char> next(std::uint64_t count, std::uint64_t atOnce) {
    if (part_) {
      const std::uint64_t column = count % part_->rowBytes;
      if (part_->rowsWhole) return inRow(column, atOnce);
      if (column < part_->keptBytes) {
        const std::uint64_t to = count / part_->rowBytes * part_->keptBytes + column,
                            length = std::min(part_->keptBytes - column, atOnce);
        reserve(to + length);
        return {data() + to, length};
      }
      constexpr std::uint64_t scratch = 1 << 16;
      if (scratch_.empty()) scratch_.resize(std::min(scratch, part_->rowBytes - part_->keptBytes));
      return {scratch_.data(), std::min({part_->rowBytes - column, scratch_.size(), atOnce})};
    }
    if (count == size() && count < most_) reserve(count + 1);
    if (count == size()) return {&spare_, 1};
    return {data() + count, std::min(size() - count, atOnce)};
  }

  /// The bytes decoded once a decoder has written `given` more after `count`, where next() put
  /// them. Throws BadSlice past a whole strip or tile.
  std::uint64_t advance(std::uint64_t count, std::uint64_t given) {
    if (!part_ && count + given > most_) throw moreSamples();
    if (part_ && part_->rowsWhole && given > 0) endRow(count + given);
    return count + given;
  }

  /// Of a part, puts the `length` bytes that a stream decodes to after `count`, those that `copy`
  /// copies to where it is told, as far as the part's last kept byte, and gives the bytes decoded
  /// after them. `copy(to, from, length)` copies bytes `from` to `from + length` of them.
  template <class Copy>
  std::uint64_t write(std::uint64_t count, std::uint64_t length, const Copy& copy) {
    const std::uint64_t first = count, last = std::min(count + length, end_);
    if (part_->rowsWhole) {
      while (count < last) {
        const std::span<unsigned char> into = inRow(count % part_->rowBytes, last - count);
        copy(into.data(), count - first, into.size());
        endRow(count += into.size());
      }
      return count;
    }
    while (count < last) {
      const std::uint64_t column = count % part_->rowBytes;
      if (column >= part_->keptBytes) {
        count += std::min(part_->rowBytes - column, last - count);
        continue;
      }
      const std::uint64_t to = count / part_->rowBytes * part_->keptBytes + column,
                          given = std::min(part_->keptBytes - column, last - count);
      reserve(to + given);
      copy(data() + to, count - first, given);
      count += given;
    }
    return count;
  }

  /// Keeps the `whole` bytes of the strip or tile, of `count` decoded, or the kept bytes of a
  /// part. Throws BadSlice if fewer.
  std::span<unsigned char> keep(std::uint64_t count, std::uint64_t whole) {
    if (part_) whole = end_;
    if (count < whole) throw missingSamples();
    const std::uint64_t kept = part_ ? part_->kept() : whole;
    room_.resize(at_ + kept);
    return {data(), kept};
  }

private:
  /// The room of the row from `column` on, at most `atOnce` bytes, grown as the row comes.
  std::span<unsigned char> inRow(std::uint64_t column, std::uint64_t atOnce) {
    if (column == row_.size()) {
      constexpr std::uint64_t first = 1 << 16;
      row_.resize(std::min(part_->rowBytes, std::max(2 * row_.size(), first)));
    }
    return {row_.data() + column, std::min(row_.size() - column, atOnce)};
  }

  /// Once `count` bytes are decoded: if they end a row, its samples, and its kept bytes kept.
  void endRow(std::uint64_t count) {
    if (count % part_->rowBytes != 0) return;
    const std::uint64_t to = (count / part_->rowBytes - 1) * part_->keptBytes;
    reserve(to + part_->keptBytes);
    restoreRow(*order_, {row_.data(), part_->rowBytes}, {data() + to, part_->keptBytes});
  }

  TiffRoom& room_;
  std::size_t at_;
  std::uint64_t most_;
  const StrilePart* part_ = nullptr;
  const TiffSamplesOrder* order_ = nullptr;
  std::uint64_t end_ = 0;
  unsigned char spare_ = 0;
  std::vector<unsigned char> scratch_;
  TiffRoom row_;  // of a part whose rows are decoded whole
};

/// A codec decoded here: the stream of each strip or tile, in the order of bits that the codec
/// reads, decoded into its room, and its samples then brought to the order that libtiff gives.
class OwnCodec : public TiffCodec {
public:
  OwnCodec(const TiffFile& file, bool predicted)
      : file_(file), order_(samplesOrderOf(file, predicted)), most_(file.mostDecodedSize()) {}

  void decode(std::uint32_t strile, std::uint64_t whole, TiffRoom& room) override {
    const std::string_view coded = file_.codedBytes(strile, reversed_);
    Room out(room, most_);
    const std::uint64_t count = decodeStream(coded, whole, out);
    restoreSamples(order_, out.keep(count, whole));
  }

  void decode(std::uint32_t strile, const StrilePart& part, TiffRoom& room) override {
    if (part.whole) return decode(strile, file_.decodedSize(strile), room);
    const std::string_view coded = file_.codedBytes(strile, reversed_);
    Room out(room, part, order_);
    const std::uint64_t count = decodeStream(coded, part.decoded(), out);
    const std::span<unsigned char> kept = out.keep(count, part.decoded());
    if (part.rowsWhole) return;  // each row was brought to its samples as it ended
    TiffSamplesOrder order = order_;
    order.rowBytes = part.keptBytes;  // each row as far as it is kept
    restoreSamples(order, kept);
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
    if (out.ofPart()) return out.write(0, count, copyFrom(coded.data()));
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
          if (out.ofPart()) return out.write(count, given, copyFrom(in + at));
          out.reserve(count + given);
          std::memcpy(out.data() + count, in + at, given);
          count += given;
        }
        break;
      }
      if (out.ofPart()) {
        const unsigned char byte = in[at];
        count = header < 0 ? out.write(count, run,
                                       [byte](unsigned char* to, std::uint64_t, std::uint64_t n) {
                                         std::memset(to, byte, n);
                                       })
                           : out.write(count, run, copyFrom(in + at));
        if (out.done(count)) return count;
        at += header < 0 ? 1 : run;
        continue;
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
      previous = code;
      if (out.ofPart()) {
        // The string, then those of its bytes that are kept.
        unsigned char* last = string_.data() + length - 1;
        for (int c = code; c >= clear; c = prefix_[c]) *last-- = suffix_[c];
        *last = first_[code];
        count = out.write(count, length, copyFrom(string_.data()));
        if (out.done(count)) return count;
        continue;
      }
      if (count + length > room) {
        out.reserve(count + length);
        into = out.data(), room = out.size();
      }
      unsigned char* last = into + count + length - 1;
      for (int c = code; c >= clear; c = prefix_[c]) *last-- = suffix_[c];
      *last = first_[code];
      count += length;
    }
    if (count < whole) throw cutShort();
    return count;
  }

  std::array<std::uint16_t, tableSize> prefix_{};
  std::array<std::uint32_t, tableSize> length_{};
  std::array<unsigned char, tableSize> suffix_{}, first_{}, string_{};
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
    for (;;) {
      if (stream_.avail_in == 0 && !coded.empty()) {
        stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(coded.size(), 1u << 30));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
        coded.remove_prefix(stream_.avail_in);
      }
      const std::span<unsigned char> into = out.next(count, 1u << 30);
      stream_.next_out = into.data();
      stream_.avail_out = static_cast<uInt>(into.size());
      const int result = inflate(&stream_, Z_NO_FLUSH);
      count = out.advance(count, into.size() - stream_.avail_out);
      if (out.done(count)) return count;
      switch (result) {
        case Z_OK: continue;
        case Z_STREAM_END: return count;
        case Z_BUF_ERROR:  // all its bytes are used, and it has not ended
          if (count < whole) throw missingSamples();
          throw cutShort();
        default: throwZlibRefusal(result, stream_.msg);
      }
    }
  }

private:
  z_stream stream_{};
};

/// An xz stream, as libtiff's LZMA codec reads it, whose dictionary is held to what its strip or
/// tile calls for: the decoder takes room for the whole dictionary that the stream names, which
/// its header may make 4 GiB for a strip of a few bytes. A dictionary larger than both the strip
/// or tile and liblzma's presets is refused, and liblzma is held to the room of the largest
/// allowed.
class Lzma final : public OwnCodec {
public:
  explicit Lzma(const TiffFile& file)
      : OwnCodec(file, true), dictionary_(std::max(file.mostDecodedPart(), mostLzmaDictionary)) {
    lzma_options_lzma largest{};
    lzma_lzma_preset(&largest, 0);
    largest.dict_size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(dictionary_, UINT32_MAX));
    const lzma_filter chain[] = {{LZMA_FILTER_LZMA2, &largest}, {LZMA_VLI_UNKNOWN, nullptr}};
    memoryLimit_ = lzma_raw_decoder_memusage(chain) + (std::uint64_t{1} << 20);
  }
  ~Lzma() override { lzma_end(&stream_); }

protected:
  std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) override {
    if (const auto named = dictionaryOf(coded); named && *named > dictionary_) {
      throw BadSlice(concat("its LZMA stream asks for a dictionary of ", sizeInWords(*named)));
    }
    // Started again for each stream, in the memory of the last where it is the same.
    if (lzma_stream_decoder(&stream_, memoryLimit_, 0) != LZMA_OK) throw std::bad_alloc();
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(coded.data());
    stream_.avail_in = coded.size();
    std::uint64_t count = 0;
    for (;;) {
      const std::span<unsigned char> into = out.next(count, SIZE_MAX);
      stream_.next_out = into.data();
      stream_.avail_out = into.size();
      // With all the stream's bytes given, LZMA_FINISH tells liblzma that no more will come.
      const lzma_ret result = lzma_code(&stream_, LZMA_FINISH);
      count = out.advance(count, into.size() - stream_.avail_out);
      if (out.done(count) && result != LZMA_MEMLIMIT_ERROR) return count;
      switch (result) {
        case LZMA_OK: continue;
        case LZMA_STREAM_END:
          if (count < whole) throw missingSamples();
          return count;
        case LZMA_BUF_ERROR:
          if (count < whole) throw missingSamples();
          throw cutShort();
        case LZMA_MEM_ERROR: throw std::bad_alloc();
        case LZMA_MEMLIMIT_ERROR:
          throw BadSlice(concat("its LZMA stream asks for ", sizeInWords(lzma_memusage(&stream_)),
                                " of memory to decode"));
        case LZMA_FORMAT_ERROR:
          throw BadSlice("its compressed samples are damaged (they are not an xz stream)");
        case LZMA_DATA_ERROR:
        case LZMA_OPTIONS_ERROR:
          throw BadSlice("its compressed samples are damaged (their LZMA stream is corrupt)");
        default: throw BadSlice("its compressed samples are damaged");
      }
    }
  }

private:
  /// The dictionary that the first block of an xz stream names, if its headers can be read;
  /// liblzma refuses them otherwise, with its reason.
  static std::optional<std::uint64_t> dictionaryOf(std::string_view data) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    lzma_stream_flags flags{};
    if (data.size() < LZMA_STREAM_HEADER_SIZE + 1 ||
        lzma_stream_header_decode(&flags, bytes) != LZMA_OK ||
        bytes[LZMA_STREAM_HEADER_SIZE] == 0) {
      return {};
    }
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 1;
    block.check = flags.check;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(bytes[LZMA_STREAM_HEADER_SIZE]);
    if (data.size() < LZMA_STREAM_HEADER_SIZE + block.header_size ||
        lzma_block_header_decode(&block, nullptr, bytes + LZMA_STREAM_HEADER_SIZE) != LZMA_OK) {
      return {};
    }
    std::optional<std::uint64_t> dictionary;
    for (lzma_filter* filter = filters; filter->id != LZMA_VLI_UNKNOWN; ++filter) {
      if (filter->id == LZMA_FILTER_LZMA1 || filter->id == LZMA_FILTER_LZMA2) {
        dictionary = static_cast<const lzma_options_lzma*>(filter->options)->dict_size;
      }
    }
    lzma_filters_free(filters, nullptr);
    return dictionary;
  }

  std::uint64_t dictionary_, memoryLimit_ = 0;
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

/// A ZSTD frame, as libtiff's codec reads it: one, after which it reads no more, whose window
/// is held to zstd's own most unless told otherwise, which its strongest level takes.
class Zstd final : public OwnCodec {
public:
  explicit Zstd(const TiffFile& file)
      : OwnCodec(file, true), context_(ZSTD_createDCtx(), ZSTD_freeDCtx) {
    if (!context_) throw std::bad_alloc();
    ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, mostZstdWindowLog);
  }

protected:
  std::uint64_t decodeStream(std::string_view coded, std::uint64_t whole, Room& out) override {
    ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only);
    ZSTD_inBuffer in{coded.data(), coded.size(), 0};
    std::uint64_t count = 0;
    for (;;) {
      const std::span<unsigned char> into = out.next(count, SIZE_MAX);
      ZSTD_outBuffer decoded{into.data(), into.size(), 0};
      const std::size_t left = ZSTD_decompressStream(context_.get(), &decoded, &in);
      count = out.advance(count, decoded.pos);
      if (out.done(count) && !ZSTD_isError(left)) return count;
      if (ZSTD_isError(left)) {
        ZSTD_frameHeader header{};
        if (ZSTD_getErrorCode(left) == ZSTD_error_frameParameter_windowTooLarge &&
            ZSTD_getFrameHeader(&header, coded.data(), coded.size()) == 0) {
          throw BadSlice(
              concat("its ZSTD stream asks for a window of ", sizeInWords(header.windowSize)));
        }
        if (ZSTD_getErrorCode(left) == ZSTD_error_memory_allocation) throw std::bad_alloc();
        throw BadSlice(
            concat("its compressed samples are damaged (", ZSTD_getErrorName(left), ")"));
      }
      if (left == 0) break;  // the frame's end
      if (in.pos == in.size && decoded.pos < decoded.size) {
        if (count < whole) throw missingSamples();
        throw cutShort();
      }
    }
    if (count < whole) throw missingSamples();
    return count;
  }

private:
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context_;
};

}  // namespace

void TiffRoom::resize(std::size_t size) {
  if (size > capacity_) {
    // Small blocks double, so that appending costs a copy of each byte at most once on the whole;
    // glibc maps those past 32 MiB apart, and moves their pages as they grow.
    constexpr std::size_t mapped = std::size_t{1} << 25;
    const std::size_t room = capacity_ < mapped ? std::max(size, 2 * capacity_) : size;
    void* grown = std::realloc(bytes_, room);
    if (!grown) throw std::bad_alloc();
    bytes_ = static_cast<unsigned char*>(grown), capacity_ = room;
  }
  size_ = size;
}

void throwZlibRefusal(int result, const char* message) {
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // zlib gives no message of its own for a dictionary, which no TIFF writer sets.
  if (result == Z_NEED_DICT) {
    throw BadSlice(
        "its compressed samples are damaged (their zlib stream asks for a preset "
        "dictionary)");
  }
  throw BadSlice(concat("its compressed samples are damaged (",
                        message ? message : "of an unknown kind", ")"));
}

std::unique_ptr<TiffCodec> TiffCodec::of(const TiffFile& file) {
  switch (file.field(TIFFTAG_COMPRESSION)) {
    case COMPRESSION_NONE: return std::make_unique<Uncompressed>(file);
    case COMPRESSION_PACKBITS: return std::make_unique<PackBits>(file);
    case COMPRESSION_LZW: return std::make_unique<Lzw>(file);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return std::make_unique<Deflate>(file);
    case COMPRESSION_LZMA: return std::make_unique<Lzma>(file);
    case COMPRESSION_ZSTD: return std::make_unique<Zstd>(file);
    default: return nullptr;
  }
}

}  // namespace zem
