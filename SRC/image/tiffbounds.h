// What decoding a TIFF file's strips or tiles may cost, and the checks that keep it to that before
// libtiff decodes any. A file's header may claim more than its bytes hold, and libtiff takes room
// by the header's word, so each bound is checked against the file's bytes, or against what they
// decode to, as libtiff's codec would read them.
#pragma once

#include <cstdint>

namespace zem {

class TiffFile;

/// The most bytes that the samples of a file may decode to: four 16-bit samples, or one 64-bit
/// one, for each of the most pixels that a slice may have (three floats, for 179M of them).
/// Inflating takes about a second for each 2 GB, so a file that is refused once all its samples
/// are decoded has cost seconds.
inline constexpr std::uint64_t mostDecodedBytes = std::uint64_t{8} << 28;

/// The room that a strip or tile may take at once before its stream has shown, by decoding, that
/// it fills it; past it, room grows with what is decoded.
inline constexpr std::uint64_t mostRoomOnTrust = std::uint64_t{1} << 24;

/// The room for a whole strip or tile that LERC and WebP take before they decode any of it. Their
/// writers make tiles, or strips of a few rows, of far less.
inline constexpr std::uint64_t mostUnfilledCodecRoom = std::uint64_t{1} << 24;

/// The room of a strip or tile, and of a band of its raster, that libtiff's conversion of colours
/// may take before its strips or tiles have been decoded here once.
inline constexpr std::uint64_t mostConversionRoomUnchecked = std::uint64_t{1} << 24;

/// The widest row of a fax codec: Group 4 codes a row like the one above in one bit, whatever its
/// width, and the codec takes up to 16 bytes a pixel of a row before it decodes any. Fax pages,
/// and drawings scanned at 1200 dpi, are tens of thousands of pixels wide at most.
inline constexpr std::uint32_t mostFaxPixels = 1 << 20;

/// The largest dictionary that an LZMA stream may name, past the size that its strip or tile
/// decodes to: that of liblzma's largest preset, which libtiff's writer may use for strips of any
/// size. The decoder takes room for the whole dictionary that the stream names.
inline constexpr std::uint64_t mostLzmaDictionary = std::uint64_t{64} << 20;

/// The same of a ZSTD stream's window, as a power of 2: that of zstd's strongest level, and the
/// most that zstd itself decodes unless told otherwise.
inline constexpr int mostZstdWindowLog = 27;

/// Libtiff makes room for a strip or tile by its byte count, so a header that claims more bytes
/// than the file has is refused first. So is a strip or tile of no bytes, which libtiff would
/// give as samples of 0. Libtiff decodes each from its own bytes, so strips or tiles that share
/// theirs could make a small file cost hours: together they may hold no more bytes than the
/// file, as those of a sound file do, each having its own. The bytes that they decode to, of the
/// rows of each tile that the picture holds, are at most mostDecodedBytes. A JPEG stream of too
/// many scans is refused before any is decoded.
void checkStrilesAreInTheFile(const TiffFile& file);

/// Some codecs take room inside libtiff before they decode a strip or tile, from the header's
/// sizes alone: LERC and WebP for all its samples; SGILog for a 16-bit LogL or 32-bit LogLuv
/// number for each pixel; the fax codecs for 2 or 4 numbers of 32 bits for each pixel of a row,
/// the changes of colour along it and along the row above. (PixarLog's streams are inflated
/// first.) So each is refused first where its stream cannot fill that room, or, for the codecs
/// that code any number of pixels of one value in a few bytes, where the room is more than sound
/// files of that codec take.
void checkCodecRoom(const TiffFile& file);

/// Libtiff's codec of PixarLog stops once it has the samples that it was asked for, so a stream
/// that codes more, which is damage, would be read as its start, and one whose end is damaged as
/// sound. So each strip or tile's stream is decoded here to its end first, from the bytes that the
/// codec reads, into room that is used again and again. A stream may hold a whole strip where the
/// last has fewer rows, but no more. (The codecs that are decoded here, tiffcodecs.h, decode each
/// stream to its end as they read it.)
void checkStreamsEnd(const TiffFile& file);

}  // namespace zem
