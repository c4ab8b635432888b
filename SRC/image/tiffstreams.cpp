// The compressed streams of a TIFF file's strips or tiles whose codecs are libtiff's, decoded to
// their ends before libtiff decodes them (see checkStreamsEnd), from the very bytes that libtiff's
// codec reads.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <lzma.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // for the frame's window
#include <zstd.h>
#include <zstd_errors.h>

#include "common/runtime/printing.h"
#include "common/runtime/scopeexit.h"
#include "image/slice.h"
#include "image/tiffbounds.h"
#include "image/tifffile.h"

namespace zem {
namespace {

/// Room into which each stream is decoded, again and again.
constexpr std::size_t scratchBytes = std::size_t{1} << 16;

/// Refuses a stream that has decoded to `decoded` bytes, once it is known to have ended or to have
/// been cut short, for a strip or tile of `wanted`.
void checkEnd(std::uint64_t decoded, std::uint64_t wanted, bool cutShort) {
  if (decoded < wanted) throw BadSlice("some of its samples are missing");
  if (cutShort) throw BadSlice("its compressed samples are damaged (their stream is cut short)");
}

void checkMost(std::uint64_t decoded, std::uint64_t most) {
  if (decoded > most) throw BadSlice("it has more samples than its header says");
}

/// A size of memory as people write it, such as "4 GiB".
std::string sizeInWords(std::uint64_t bytes) {
  constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  double size = static_cast<double>(bytes);
  while (size >= 1024 && unit < 4) size /= 1024, ++unit;
  return concat(static_cast<std::uint64_t>(std::llround(size)), " ", units[unit]);
}

/// PixarLog deflates a 16-bit number for each sample, and its codec takes room for those of a
/// whole strip or tile before it inflates any, so its streams must show here that they hold them;
/// and its checksum follows the stream, which libtiff does not reach when it reads a row at a
/// time.
void checkPixarLogStreams(const TiffFile& file) {
  const std::uint64_t perPixel = file.field(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_CONTIG
                                     ? file.field(TIFFTAG_SAMPLESPERPIXEL)
                                     : 1;
  const auto inflatedSize = [&](std::uint32_t strile) {
    return 2 * perPixel * file.pixelsOf(strile);
  };
  const std::uint64_t most = inflatedSize(0);  // the first strip has all the rows of one
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
  const ScopeExit end([&] { inflateEnd(&stream); });
  std::vector<unsigned char> room(scratchBytes);
  std::string reversed;
  for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
    inflateReset(&stream);
    std::string_view data = file.codedBytes(strile, reversed);
    std::uint64_t inflated = 0;
    int result = Z_OK;
    while (result == Z_OK) {
      if (stream.avail_in == 0) {
        stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        data.remove_prefix(stream.avail_in);
      }
      stream.next_out = room.data();
      stream.avail_out = static_cast<uInt>(room.size());
      result = inflate(&stream, Z_NO_FLUSH);
      inflated += room.size() - stream.avail_out;
      checkMost(inflated, most);
    }
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    const bool cut = result == Z_BUF_ERROR;  // it has used all its bytes, and can go no further
    if (result == Z_STREAM_END || cut) checkEnd(inflated, inflatedSize(strile), cut);
    if (result != Z_STREAM_END) {
      throw BadSlice(concat("its compressed samples are damaged (",
                            stream.msg ? stream.msg : "of an unknown kind", ")"));
    }
  }
}

/// The dictionary that the first block of an xz stream names, if its headers can be read;
/// liblzma refuses them otherwise, with its reason.
std::optional<std::uint64_t> lzmaDictionaryOf(std::string_view data) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  lzma_stream_flags flags{};
  if (data.size() < LZMA_STREAM_HEADER_SIZE + 1 ||
      lzma_stream_header_decode(&flags, bytes) != LZMA_OK || bytes[LZMA_STREAM_HEADER_SIZE] == 0) {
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

/// Libtiff's LZMA decoder takes room for the whole dictionary that a stream names, which its
/// header may make 4 GiB for a strip of a few bytes. A dictionary larger than both the strip or
/// tile and liblzma's presets is refused, and liblzma is held to the room of the largest allowed.
void checkLzmaStreams(const TiffFile& file) {
  const std::uint64_t most = file.mostDecodedSize();
  const std::uint64_t dictionary = std::max(most, mostLzmaDictionary);
  lzma_options_lzma largest{};
  lzma_lzma_preset(&largest, 0);
  largest.dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(dictionary, UINT32_MAX));
  const lzma_filter chain[] = {{LZMA_FILTER_LZMA2, &largest}, {LZMA_VLI_UNKNOWN, nullptr}};
  const std::uint64_t memoryLimit = lzma_raw_decoder_memusage(chain) + (std::uint64_t{1} << 20);
  std::vector<std::uint8_t> room(scratchBytes);
  std::string reversed;
  for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
    const std::string_view data = file.codedBytes(strile, reversed);
    if (const auto named = lzmaDictionaryOf(data); named && *named > dictionary) {
      throw BadSlice(concat("its LZMA stream asks for a dictionary of ", sizeInWords(*named)));
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, memoryLimit, 0) != LZMA_OK) throw std::bad_alloc();
    const ScopeExit end([&] { lzma_end(&stream); });
    stream.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    stream.avail_in = data.size();
    std::uint64_t decoded = 0;
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
      stream.next_out = room.data();
      stream.avail_out = room.size();
      // With all the stream's bytes given, LZMA_FINISH tells liblzma that no more will come.
      result = lzma_code(&stream, LZMA_FINISH);
      decoded += room.size() - stream.avail_out;
      checkMost(decoded, most);
    }
    switch (result) {
      case LZMA_STREAM_END: checkEnd(decoded, file.decodedSize(strile), false); break;
      case LZMA_BUF_ERROR: checkEnd(decoded, file.decodedSize(strile), true); break;
      case LZMA_MEM_ERROR: throw std::bad_alloc();
      case LZMA_MEMLIMIT_ERROR:
        throw BadSlice(concat("its LZMA stream asks for ", sizeInWords(lzma_memusage(&stream)),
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

/// Libtiff's ZSTD decoder takes room for the window that a frame names, up to zstd's own most,
/// and decodes one frame.
void checkZstdStreams(const TiffFile& file) {
  const std::uint64_t most = file.mostDecodedSize();
  const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(),
                                                                     ZSTD_freeDCtx);
  if (!context) throw std::bad_alloc();
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, mostZstdWindowLog);
  std::vector<unsigned char> room(scratchBytes);
  std::string reversed;
  for (std::uint32_t strile = 0, count = file.striles(); strile < count; ++strile) {
    const std::string_view data = file.codedBytes(strile, reversed);
    ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    std::uint64_t decoded = 0;
    for (;;) {
      ZSTD_outBuffer out{room.data(), room.size(), 0};
      const std::size_t left = ZSTD_decompressStream(context.get(), &out, &in);
      decoded += out.pos;
      checkMost(decoded, most);
      if (ZSTD_isError(left)) {
        ZSTD_frameHeader header{};
        if (ZSTD_getErrorCode(left) == ZSTD_error_frameParameter_windowTooLarge &&
            ZSTD_getFrameHeader(&header, data.data(), data.size()) == 0) {
          throw BadSlice(
              concat("its ZSTD stream asks for a window of ", sizeInWords(header.windowSize)));
        }
        if (ZSTD_getErrorCode(left) == ZSTD_error_memory_allocation) throw std::bad_alloc();
        throw BadSlice(
            concat("its compressed samples are damaged (", ZSTD_getErrorName(left), ")"));
      }
      if (left == 0) break;  // the frame's end, after which libtiff reads no more
      if (in.pos == in.size && out.pos < out.size) {
        checkEnd(decoded, file.decodedSize(strile), true);
      }
    }
    checkEnd(decoded, file.decodedSize(strile), false);
  }
}

}  // namespace

void checkStreamsEnd(const TiffFile& file) {
  switch (file.field(TIFFTAG_COMPRESSION)) {
    case COMPRESSION_PIXARLOG: return checkPixarLogStreams(file);
    case COMPRESSION_LZMA: return checkLzmaStreams(file);
    case COMPRESSION_ZSTD: return checkZstdStreams(file);
    default: return;
  }
}

}  // namespace zem
