// The codecs of TIFF strips and tiles that nearly every writer uses, decoded here straight from
// the file's bytes: none, PackBits, LZW (of either order of codes), Deflate, LZMA and ZSTD, under
// the horizontal and floating-point predictors and in either FillOrder. The rarer codecs are
// libtiff's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace zem {

class TiffFile;
struct StrilePart;

/// The bytes that strips or tiles decode to, whose room grows without a copy where the system can
/// move a large block's pages, as Linux does, and whose bytes past those written take no memory:
/// room that grows to n bytes costs n, not n and the bytes before it as well.
class TiffRoom {
public:
  TiffRoom() = default;
  TiffRoom(const TiffRoom&) = delete;
  TiffRoom& operator=(const TiffRoom&) = delete;
  ~TiffRoom() { std::free(bytes_); }

  unsigned char* data() { return bytes_; }
  const unsigned char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  /// Bytes past the old size are not set. Throws std::bad_alloc.
  void resize(std::size_t size);
  void clear() { size_ = 0; }

private:
  unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

/// Decodes the strips or tiles of one directory, each once, into room that grows as its samples
/// come: a stream that codes fewer samples than its strip or tile holds, more (beyond the whole
/// strip that the last may hold past its rows), or that is damaged or cut short, is refused with
/// the reason, and no stream costs more work or room than its own bytes can code. Not for use by
/// several threads at once.
class TiffCodec {
public:
  /// The codec of the file's current directory, if it is one of those decoded here. Refuses a
  /// predictor that cannot apply to the samples.
  static std::unique_ptr<TiffCodec> of(const TiffFile& file);
  virtual ~TiffCodec() = default;

  /// Appends the `whole` bytes of a strip or tile to `room`, as libtiff would decode them: in the
  /// host's byte order, after the predictor. Throws BadSlice.
  virtual void decode(std::uint32_t strile, std::uint64_t whole, TiffRoom& room) = 0;
  /// Appends the kept bytes of a part of a tile to `room`, its rows one after the other, each as
  /// long as the part keeps: a whole part as the whole tile is, or else the stream decoded only
  /// as far as the part's last kept byte, and what it codes past that not read. Throws BadSlice.
  virtual void decode(std::uint32_t strile, const StrilePart& part, TiffRoom& room) = 0;
};

/// Throws the refusal of a zlib stream that inflate stopped with `result`, with zlib's `message`
/// if it gave one; std::bad_alloc if it could not have memory.
[[noreturn]] void throwZlibRefusal(int result, const char* message);

}  // namespace zem
