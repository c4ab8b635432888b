// The directories of a TIFF file, read from its bytes where libtiff would cost too much or mends
// what it reads: the walk of their chain, and a tag as the file gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zem {

/// What the chain of a file's directories holds: the pages that are not reduced copies of
/// another, and the first of them, or the first directory if all are.
struct TiffDirectories {
  std::int64_t pages = 0;
  std::uint32_t first = 0;
};

/// Walks the chain of directories from the header's link to the first, as libtiff does: a
/// directory that has been seen before ends it, and more than libtiff's most are refused. Each
/// directory of a sound file has bytes of its own, so directories that together hold more than
/// the file overlap, and would make the walk cost more than the file: they are refused too. Of
/// each, only NewSubfileType is read, whose lowest bit marks a reduced copy. The file's header
/// must have been read by libtiff.
TiffDirectories walkTiffDirectories(std::string_view file);

/// A tag of a directory as the file gives it: its count of values, and its first if it is a
/// SHORT or a LONG.
struct TiffEntry {
  std::uint64_t count, value;
};
std::optional<TiffEntry> tiffEntryOf(std::string_view file, bool bigTiff, std::uint64_t directory,
                                     std::uint16_t tag);

}  // namespace zem
