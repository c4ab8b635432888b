// The compressed streams of a TIFF file's strips or tiles whose codecs are libtiff's, decoded to
// their ends before libtiff decodes them (see checkStreamsEnd), from the very bytes that libtiff's
// codec reads: those of PixarLog.

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/runtime/printing.h"
#include "common/runtime/scopeexit.h"
#include "image/slice.h"
#include "image/tiffbounds.h"
#include "image/tiffcodecs.h"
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
    const bool cut = result == Z_BUF_ERROR;  // it has used all its bytes, and can go no further
    if (result == Z_STREAM_END || cut) checkEnd(inflated, inflatedSize(strile), cut);
    if (result != Z_STREAM_END) throwZlibRefusal(result, stream.msg);
  }
}

}  // namespace

void checkStreamsEnd(const TiffFile& file) {
  switch (file.field(TIFFTAG_COMPRESSION)) {
    case COMPRESSION_PIXARLOG: return checkPixarLogStreams(file);
    default: return;
  }
}

}  // namespace zem
