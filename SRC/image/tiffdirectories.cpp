#include "image/tiffdirectories.h"

#include <unordered_set>

#include <tiffio.h>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// An unsigned number of `bytes` at `at`, in the file's order of bytes.
std::uint64_t numberAt(std::string_view file, std::uint64_t at, int bytes) {
  const bool bigEndian = file[0] == 'M';
  const unsigned char* start = bytesAt(file, at, bytes);
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= std::uint64_t{start[i]} << 8 * (bigEndian ? bytes - 1 - i : i);
  return value;
}

/// The bytes of a value of an unsigned integer type of TIFF, or 0 for any other type.
int sizeOfUnsigned(std::uint64_t type) {
  switch (type) {
    case TIFF_BYTE: return 1;
    case TIFF_SHORT: return 2;
    case TIFF_LONG:
    case TIFF_IFD: return 4;
    case TIFF_LONG8:
    case TIFF_IFD8: return 8;
    default: return 0;
  }
}

}  // namespace

TiffDirectories walkTiffDirectories(std::string_view file) {
  constexpr std::size_t mostDirectories = 1 << 20;
  const auto number = [&](std::uint64_t at, int bytes) { return numberAt(file, at, bytes); };
  const bool big = number(2, 2) == 43;
  const int linkBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  TiffDirectories directories;
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t walked = 0;  // bytes of the directories so far
  for (std::uint64_t at = number(big ? 8 : 4, linkBytes); at != 0 && seen.insert(at).second;) {
    if (seen.size() > mostDirectories) {
      throw BadSlice(concat("it has more than ", mostDirectories, " directories"));
    }
    const std::uint64_t entries = number(at, countBytes);
    if (entries > file.size() / entryBytes) throw BadSlice("it ends too soon");
    const std::uint64_t bytes = countBytes + entries * entryBytes + linkBytes;
    bytesAt(file, at, bytes);
    walked += bytes;
    if (walked > file.size()) throw BadSlice("its directories overlap");
    bool reduced = false;
    for (std::uint64_t entry = at + countBytes; entry < at + bytes - linkBytes;
         entry += entryBytes) {
      if (number(entry, 2) != TIFFTAG_SUBFILETYPE) continue;
      // An unsigned integer, in the entry's value field, whose lowest bit is in its last byte if
      // the file is big-endian. Libtiff takes the first entry of a tag.
      const int size = sizeOfUnsigned(number(entry + 2, 2));
      if (size > 0 && size <= linkBytes && number(entry + 4, linkBytes) == 1) {
        reduced = number(entry + 4 + linkBytes, size) & FILETYPE_REDUCEDIMAGE;
      }
      break;
    }
    if (!reduced && directories.pages++ == 0) {
      directories.first = static_cast<std::uint32_t>(seen.size() - 1);
    }
    at = number(at + bytes - linkBytes, linkBytes);
  }
  return directories;
}

std::optional<TiffEntry> tiffEntryOf(std::string_view file, bool bigTiff, std::uint64_t directory,
                                     std::uint16_t tag) {
  const auto number = [&](std::uint64_t at, int bytes) { return numberAt(file, at, bytes); };
  const int countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
  const std::uint64_t entries = number(directory, countSize);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + countSize + i * entrySize;
    if (number(entry, 2) != tag) continue;
    const std::uint64_t type = number(entry + 2, 2), values = entry + (bigTiff ? 12 : 8);
    const int size = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : 0;
    return TiffEntry{number(entry + 4, bigTiff ? 8 : 4), size ? number(values, size) : 0};
  }
  return {};
}

}  // namespace zem
