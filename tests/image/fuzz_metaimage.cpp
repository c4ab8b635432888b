// MetaImage: its seeds, of a header of "Key = value" lines and its samples, in the same file or
// in one of their own, raw or deflated.

#include <algorithm>
#include <optional>

#include "common/runtime/printing.h"
#include "fuzz_slices.h"

namespace zem::fuzz {
namespace {

using namespace std::string_literals;

// Builds small MetaImage files as seeds, then gives the fuzzer the means to take them apart and
// change them. Each kind of sample becomes either one file, with the samples behind the header, or
// a header file and a samples file, in that order. The later functions tell the two layouts apart
// by the number of files. They rest on where the header ends, so that edits to its text leave the
// binary samples alone. One table of functions serves both formats at the end.
struct MetaKind {
  const char* name;
  const char* type;
  // sampleBytes matters for integer types only; a float sample is appended as its own 4 bytes.
  int sampleBytes, components, planes;
  bool zlib;
};

/// The header, and the samples, local or in a file of their own.
Seed metaImageOf(const MetaKind& kind, bool local) {
  std::string samples;
  for (int z = 0; z < kind.planes; ++z) {
    // Rows go in from the bottom up, so the first row stored is y = height - 1.
    for (int y = height - 1; y >= 0; --y) {
      for (int i = 0; i < width * kind.components; ++i) {
        // Channels are interleaved: with 3 components, i = 4 is channel 1 of pixel 1.
        const int value = sampleAt(i / kind.components, y, i % kind.components + z);
        // The s suffix makes this compare the text; two plain char pointers would compare
        // addresses.
        if (kind.type == "MET_FLOAT"s) {
          const float fraction = value / 255.0f;
          samples.append(reinterpret_cast<const char*>(&fraction), 4);
        } else {
          // A value of 255 becomes 32640 in two bytes, which fits a signed short too, so MET_SHORT
          // and MET_USHORT share the scaling.
          samples += littleEndian(kind.sampleBytes == 2 ? value * 128 : value, kind.sampleBytes);
        }
      }
    }
  }
  // This precedes the header because CompressedDataSize must count the deflated bytes.
  if (kind.zlib) samples = deflated(samples, 9);
  std::string header = concat("ObjectType = Image\nNDims = ", kind.planes > 1 ? 3 : 2,
                              "\nDimSize = ", width, " ", height);
  if (kind.planes > 1) header += concat(" ", kind.planes);
  header += concat("\nElementSpacing = 1 1", kind.planes > 1 ? " 2" : "",
                   "\nElementType = ", kind.type, "\nElementNumberOfChannels = ", kind.components);
  if (kind.zlib) header += concat("\nCompressedData = True\nCompressedDataSize = ", samples.size());
  // ElementDataFile comes last: in the local form the samples begin right after its newline.
  header += "\nBinaryDataByteOrderMSB = False\nElementDataFile = ";
  // The range of the deflated stream within the samples, or an empty one if they are raw. The
  // local form shifts both ends by the header's length.
  const std::pair<std::size_t, std::size_t> checked{0, kind.zlib ? samples.size() : 0};
  if (!local) {
    return {kind.name,
            {{"slice.mhd", header + "slice.raw\n", true}, {"slice.raw", samples, false, checked}}};
  }
  header += "LOCAL\n";
  return {kind.name,
          {{"slice.mha",
            header + samples,
            true,
            {header.size() + checked.first, header.size() + checked.second}}}};
}

std::vector<Seed> metaImageSeeds(bool local) {
  const MetaKind kinds[] = {
      {"uchar", "MET_UCHAR", 1, 1, 1, false},       {"ushort", "MET_USHORT", 2, 1, 1, false},
      {"float", "MET_FLOAT", 4, 1, 1, false},       {"rgb uchar", "MET_UCHAR", 1, 3, 1, false},
      {"short", "MET_SHORT", 2, 1, 1, false},       {"uchar zlib", "MET_UCHAR", 1, 1, 1, true},
      {"ushort zlib", "MET_USHORT", 2, 1, 1, true},
  };
  std::vector<Seed> seeds;
  for (const MetaKind& kind : kinds) seeds.push_back(metaImageOf(kind, local));
  return seeds;
}

/// The end of the header: of the line that names the samples' file, or of the whole file that
/// names another.
std::size_t headerEnd(const std::vector<File>& files) {
  const std::string& header = files[0].bytes;
  if (files.size() > 1) return header.size();
  const std::size_t key = header.find("ElementDataFile");
  // A key at 200 with "ElementDataFile = LOCAL\n" has its newline at 223 and gives 224. With no
  // newline after the key, npos is cut down to the last byte and the result is the file's size;
  // with no key it is 0.
  return key == header.npos ? 0 : std::min(header.find('\n', key), header.size() - 1) + 1;
}

/// The line of this key, if the header has it.
std::optional<Unit> lineOf(const std::vector<File>& files, std::string_view key) {
  for (const Unit& line : linesIn(files[0].bytes, 0, headerEnd(files))) {
    // Only the start of the line is compared, so a key that begins another key matches that one's
    // line as well.
    if (files[0].bytes.compare(line.first, key.size(), key) == 0) return line;
  }
  return {};
}

std::vector<Field> metaImageFields(const std::vector<File>& files) {
  std::vector<Field> fields = numbersIn(0, files[0].bytes, 0, headerEnd(files));
  if (const std::optional<Unit> sizes = lineOf(files, "DimSize")) {
    int n = 0;
    for (Field& field : fields) {
      // Only the first two numbers in the DimSize line get a role; a third, the number of planes,
      // keeps the one it had.
      if (field.at < sizes->first || field.at >= sizes->second || n >= 2) continue;
      field.role = n++ == 0 ? Field::Role::width : Field::Role::height;
    }
  }
  return fields;
}

// Sees the bytes of one file, so it can't ask headerEnd, which needs the list. Without the key,
// all of the bytes are split into lines, where headerEnd would give 0.
std::vector<Unit> metaImageUnits(const std::string& bytes) {
  const std::size_t key = bytes.find("ElementDataFile");
  const std::size_t end =
      key == bytes.npos ? bytes.size() : std::min(bytes.find('\n', key), bytes.size() - 1) + 1;
  return linesIn(bytes, 0, end);
}

bool compressed(const std::vector<File>& files) {
  return files[0].bytes.find("CompressedData = True") != std::string::npos;
}

std::vector<std::string> metaImageStreams(const std::vector<File>& files) {
  if (!compressed(files)) return {};
  return {files.size() > 1 ? files[1].bytes : files[0].bytes.substr(headerEnd(files))};
}

/// The samples, and the size that the header gives them.
void replaceSamples(std::vector<File>& files, std::size_t, const std::string& stream) {
  if (files.size() > 1) {
    files[1].bytes = stream;
  } else {
    files[0].bytes = files[0].bytes.substr(0, headerEnd(files)) + stream;
  }
  // The line is looked up after the samples are in place. A size that goes from 98 to 102 makes
  // the header a byte longer, and the local samples move along with it. Raw files have no such
  // line and keep their header.
  if (const std::optional<Unit> line = lineOf(files, "CompressedDataSize")) {
    files[0].bytes.replace(line->first, line->second - line->first,
                           concat("CompressedDataSize = ", stream.size(), "\n"));
  }
}

/// The header's lines but the first, which names the kind of object, NDims, which the sizes
/// need before them, and the last, which names the samples: those that may move.
std::pair<std::size_t, std::size_t> movableLines(const std::vector<Unit>& lines,
                                                 const std::string& header) {
  std::size_t first = 0;
  while (first < lines.size() && header.compare(lines[first].first, 5, "NDims") != 0) ++first;
  // A pair of first and one past the last. The eight lines of a raw seed have NDims at 1 and give
  // {2, 7}; five lines without NDims give {6, 4}, which both callers refuse.
  return {first + 1, lines.size() - 1};
}

/// Changes the ends of the header's lines.
bool endLines(std::vector<File>& files, const std::string& end) {
  const std::size_t last = headerEnd(files);
  if (last == 0) return false;
  std::string header;
  for (const char c : std::string_view(files[0].bytes).substr(0, last))
    header += c == '\n' ? end : std::string(1, c);
  // Replaces the header alone, since a sample byte may equal a newline.
  files[0].bytes.replace(0, last, header);
  return true;
}

const Kind metaImageKinds[] = {
    {"keys-reordered", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string& header = files[0].bytes;
       const std::vector<Unit> lines = linesIn(header, 0, headerEnd(files));
       const auto [first, last] = movableLines(lines, header);
       // A swap of places needs at least two movable lines.
       if (last < first + 2) return false;
       const Unit moved = lines[first + r.below(last - first)];
       const std::size_t to = lines[first + r.below(last - first)].first;
       const std::string text = header.substr(moved.first, moved.second - moved.first);
       header.insert(to, text);
       // The insertion pushes the old copy along if it lies at or after the target. A 10-byte line
       // moved from 50 to 20 is then erased at 60; moved to 80, it is still at 50.
       header.erase(to <= moved.first ? moved.first + text.size() : moved.first, text.size());
       return true;
     }},
    // Keys that do not change the samples, or blanks about the "=" of a key.
    {"keys-added", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string& header = files[0].bytes;
       const std::vector<Unit> lines = linesIn(header, 0, headerEnd(files));
       const auto [first, last] = movableLines(lines, header);
       if (last < first) return false;
       // The last line counts here, unlike in keys-reordered: a key may go in before it, or its
       // own blanks may change.
       const std::size_t line = first + r.below(last - first + 1);
       if (r.below(2)) {
         const std::size_t equals = header.find(" = ", lines[line].first);
         // The search can run on into a later line or find nothing; npos fails this test too.
         if (equals >= lines[line].second) return false;
         header.replace(equals, 3, r.below(2) ? "=" : " \t =  ");
         return true;
       }
       const std::string keys[] = {
           "Comment = made here\n",       "Name = fuzz\n",      "AnatomicalOrientation = RA\n",
           "TransformMatrix = 1 0 0 1\n", "Offset = 0 0\n",     "CenterOfRotation = 0 0\n",
           "ElementSize = 1 1\n",         "ZemUnknownKey = 7\n"};
       // Each key ends in its own newline, so the line it goes before stays whole.
       header.insert(lines[line].first, r.pick(keys));
       return true;
     }},
    {"crlf", Expect::seeds,
     [](Random&, const Structure&, std::vector<File>& files) { return endLines(files, "\r\n"); }},
    {"cr", Expect::anything,
     [](Random&, const Structure&, std::vector<File>& files) { return endLines(files, "\r"); }},
};

constexpr Structure metaImage{.fields = metaImageFields,
                              .units = metaImageUnits,
                              .streams = metaImageStreams,
                              .replaceStream = replaceSamples,
                              .own = metaImageKinds};

}  // namespace

const Format mhaFormat{"mha", [] { return metaImageSeeds(true); }, metaImage};
const Format mhdFormat{"mhd", [] { return metaImageSeeds(false); }, metaImage};

}  // namespace zem::fuzz
