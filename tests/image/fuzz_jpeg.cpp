// JPEG: its seeds, its marker segments, and files recoded by libjpeg or written by hand.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "fuzz_slices.h"
#include "jpegfiles.h"

namespace zem::fuzz {
namespace {

using namespace std::string_literals;

struct JpegKind {
  const char* name;
  int width, height, components, quality;
  JpegCoding coding;
  bool fullHues;
};

std::vector<Seed> jpegSeeds() {
  // The large grey one is two flat halves, which arithmetic coding takes far less than a bit a
  // block to code.
  const JpegKind kinds[] = {
      {"grey", width, height, 1, 90, JpegCoding::baseline, false},
      {"rgb 4:2:0", width, height, 3, 75, JpegCoding::baseline, false},
      {"rgb progressive", width, height, 3, 85, JpegCoding::progressive, false},
      {"rgb 4:4:4 with restarts", width, height, 3, 95, JpegCoding::restarts, true},
      {"grey, large and flat", 1024, 1024, 1, 75, JpegCoding::progressive, false},
  };
  std::vector<Seed> seeds;
  for (const JpegKind& kind : kinds) {
    std::vector<unsigned char> rows;
    for (int y = 0; y < kind.height; ++y) {
      for (int i = 0; i < kind.width * kind.components; ++i) {
        rows.push_back(kind.width == width  ? sampleAt(i / kind.components, y, i % kind.components)
                       : i < kind.width / 2 ? 60
                                            : 180);
      }
    }
    seeds.push_back({kind.name,
                     {{"slice.jpg", jpegOf(kind.width, kind.components, rows, kind.coding,
                                           kind.quality, kind.fullHues)}}});
  }
  return seeds;
}

/// A marker segment: [at, end) from its 0xff, with the coded data after it if it begins a scan
/// or a restart interval.
struct Segment {
  std::size_t at, end;
  int marker;
};

bool standsAlone(int marker) {
  return marker == 0xd8 || marker == 0xd9 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

bool isRestart(int marker) { return marker >= 0xd0 && marker <= 0xd7; }

bool isFrame(int marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

/// The segments up to the end of the picture, which the file holds whole.
std::vector<Segment> segmentsOf(const std::string& jpeg) {
  std::vector<Segment> segments;
  for (std::size_t at = 0; at + 2 <= jpeg.size() && jpeg[at] == '\xff';) {
    const int marker = std::uint8_t(jpeg[at + 1]);
    std::size_t end = at + 2;
    if (!standsAlone(marker)) {
      if (at + 4 > jpeg.size()) break;
      end += numberAt(jpeg, at + 2, 2, false);
    }
    if (marker == 0xda || isRestart(marker)) {
      while (end + 1 < jpeg.size() &&
             !(jpeg[end] == '\xff' && jpeg[end + 1] != '\0' && jpeg[end + 1] != '\xff')) {
        ++end;
      }
    }
    if (end > jpeg.size()) break;
    segments.push_back({at, end, marker});
    if (marker == 0xd9) break;
    at = end;
  }
  return segments;
}

std::vector<Field> jpegFields(const std::vector<File>& files) {
  const std::string& jpeg = files[0].bytes;
  std::vector<Field> fields;
  const auto add = [&](std::size_t at, std::size_t bytes, Field::Role role = Field::Role::other) {
    fields.push_back(fieldAt(at, bytes, Field::Coding::big, role));
  };
  const auto nibbles = [&](std::size_t at) {
    fields.push_back({0, at, 1, Field::Coding::big, 4, 4});
    fields.push_back({0, at, 1, Field::Coding::big, 4, 0});
  };
  for (const Segment& s : segmentsOf(jpeg)) {
    if (standsAlone(s.marker)) continue;
    const std::size_t data = s.at + 4, end = s.at + 2 + numberAt(jpeg, s.at + 2, 2, false);
    add(s.at + 2, 2);  // its length
    if (isFrame(s.marker) && data + 6 <= end) {
      add(data, 1), add(data + 1, 2, Field::Role::height), add(data + 3, 2, Field::Role::width);
      add(data + 5, 1);  // precision, lines, samples a line, components
      for (std::size_t c = data + 6; c + 3 <= end; c += 3) add(c, 1), nibbles(c + 1), add(c + 2, 1);
    } else if (s.marker == 0xda && data + 1 <= end) {
      add(data, 1);
      for (std::size_t c = data + 1; c + 2 <= end - 3; c += 2) add(c, 1), nibbles(c + 1);
      if (end >= data + 4)
        add(end - 3, 1), add(end - 2, 1), nibbles(end - 1);  // the band, the bits
    } else if (s.marker == 0xdb) {
      for (std::size_t t = data; t < end;) {  // each table, and its first values
        const std::size_t size = std::uint8_t(jpeg[t]) >> 4 ? 2 : 1;
        nibbles(t);
        for (std::size_t k = 0; k < 4 && t + 1 + (k + 1) * size <= end; ++k)
          add(t + 1 + k * size, size);
        t += 1 + 64 * size;
      }
    } else if (s.marker == 0xc4) {
      for (std::size_t t = data; t + 17 <= end;) {  // each table: its counts, its first symbols
        nibbles(t);
        std::size_t symbols = 0;
        for (std::size_t k = 1; k <= 16; ++k) add(t + k, 1), symbols += std::uint8_t(jpeg[t + k]);
        for (std::size_t k = 0; k < std::min<std::size_t>(symbols, 4) && t + 17 + k < end; ++k)
          add(t + 17 + k, 1);
        t += 17 + symbols;
      }
    } else if (s.marker == 0xdd && data + 2 <= end) {
      add(data, 2);  // the restart interval
    }
  }
  return fields;
}

std::vector<Unit> jpegUnits(const std::string& jpeg) {
  std::vector<Unit> units;
  for (const Segment& s : segmentsOf(jpeg)) units.emplace_back(s.at, s.end);
  return units;
}

/// The coefficients of a sound file coded again, losslessly: sequential or progressive, Huffman
/// or arithmetic coding, tables of its own, restart intervals.
std::string recoded(Random& r, const std::string& jpeg) {
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  jpeg_error_mgr errors{};
  in.err = out.err = jpeg_std_error(&errors);  // a seed is sound; libjpeg ends the fuzzer if not
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&in, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  jpeg_copy_critical_parameters(&in, &out);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&out, &bytes, &size);
  out.arith_code = r.below(2) ? TRUE : FALSE;
  out.optimize_coding = !out.arith_code && r.below(2) ? TRUE : FALSE;
  if (r.below(2)) jpeg_simple_progression(&out);
  if (r.below(3) == 0) out.restart_interval = static_cast<unsigned>(1 + r.below(4));
  jpeg_write_coefficients(&out, coefficients);
  jpeg_finish_compress(&out);
  jpeg_finish_decompress(&in);
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  const std::string file(reinterpret_cast<char*>(bytes), size);
  std::free(bytes);
  return file;
}

std::string segmentOf(int marker, const std::string& data) {
  return "\xff"s + char(marker) + bigEndian(data.size() + 2, 2) + data;
}

/// A segment that a reader skips, between others, or bytes after the end of the picture.
bool addSegment(Random& r, const Structure&, std::vector<File>& files) {
  std::string& jpeg = files[0].bytes;
  const std::vector<Segment> segments = segmentsOf(jpeg);
  std::vector<std::size_t> places;
  for (const Segment& s : segments) {
    if (s.at > 0 && !isRestart(s.marker)) places.push_back(s.at);
  }
  if (places.empty() || segments.back().marker != 0xd9) return false;
  // Not APP0 or APP14, whose JFIF and Adobe segments tell the colours.
  constexpr int applications[] = {0xe1, 0xe2, 0xe5, 0xe9, 0xed, 0xef};
  switch (r.below(3)) {
    case 0: jpeg.insert(r.pick(places), segmentOf(0xfe, "made here")); break;
    case 1: {
      const std::size_t at = r.pick(places);
      const int marker = r.pick(applications);
      jpeg.insert(at, segmentOf(marker, "zem" + r.run(200)));
      break;
    }
    default: jpeg.insert(segments.back().end, r.run(100));
  }
  return true;
}

/// Codes of 4 bits, 0 to 14, for runs of 2^r to 2^(r + 1) - 1 blocks that end their band, each
/// followed by r bits of the run beyond 2^r; the bytes stuffed.
std::string endOfBandRuns(std::uint64_t blocks) {
  HighBits bits;
  for (; blocks > 0;) {
    const std::uint32_t run = std::uint32_t(std::min<std::uint64_t>(blocks, 0x7fff));
    const int r = std::bit_width(run) - 1;
    bits.put(r, 4), bits.put(run - (1u << r), r);
    blocks -= run;
  }
  std::string stuffed;
  for (const char byte : bits.bytes(true)) {
    stuffed += byte;
    if (byte == '\xff') stuffed += '\0';
  }
  return stuffed;
}

}  // namespace

ManyScans manyScansJpeg(Random& r, bool grey) {
  // As large as a sound read of it takes well under a child's memory limit.
  constexpr std::array<std::pair<int, int>, 2> greys{{{2048, 4096}, {4096, 2048}}},
      colours{{{2048, 2048}, {1024, 2048}}};
  const int components = grey || r.below(2) ? 1 : 3;
  const auto [w, h] = r.pick(components == 1 ? greys : colours);
  std::string file = "\xff\xd8" + segmentOf(0xdb, std::string(1, '\0') + std::string(64, '\1'));
  std::string frame = "\x08" + bigEndian(h, 2) + bigEndian(w, 2) + char(components);
  for (int c = 0; c < components; ++c) frame += std::string{char(c + 1), '\x11', '\0'};
  file += segmentOf(0xc2, frame);
  // DC: one code, of one bit, for a difference of 0. AC: fifteen codes of four bits.
  std::string dc(17, '\0'), ac(17, '\0');
  dc[1] = 1, dc += '\0';
  ac[0] = 0x10, ac[4] = 15;
  for (int r = 0; r < 15; ++r) ac += char(r << 4);
  file += segmentOf(0xc4, dc) + segmentOf(0xc4, ac);
  const std::uint64_t blocks = std::uint64_t((w + 7) / 8) * ((h + 7) / 8);
  const auto scan = [&](const std::string& of, int first, int last, int bits) {
    file += segmentOf(0xda, char(of.size() / 2) + of + char(first) + char(last) + char(bits));
  };
  std::string all;
  for (int c = 0; c < components; ++c) all += std::string{char(c + 1), '\0'};
  scan(all, 0, 0, 0);
  HighBits differences;  // of the DC scan: a 0 for each block, of every component
  for (std::uint64_t i = 0; i < blocks * components; ++i) differences.put(0, 1);
  file += differences.bytes(true);
  int scans = 1;
  // Each coefficient in a band of its own, its first scan at a point transform of 13 bits, then
  // a refinement for each bit: the most that 8-bit samples allow.
  for (int c = 0; c < components; ++c) {
    for (int k = 1; k < 64; ++k) {
      for (int high = 0, low = 13; low >= 0; high = low--, ++scans) {
        scan(std::string{char(c + 1), '\0'}, k, k, high << 4 | low);
        file += endOfBandRuns(blocks);
      }
    }
  }
  return {file + "\xff\xd9", w, h, components, scans};
}

FrameWithoutData jpegFrameWithoutData(Random& r, bool apart, bool arithmetic) {
  constexpr std::array<std::pair<int, int>, 5> sizes{
      {{16384, 16384}, {15000, 15000}, {16384, 4096}, {4096, 16384}, {2048, 2048}}};
  const auto [w, h] = r.pick(sizes);
  int components = r.below(2) ? 3 : 1;
  // Baseline, extended or progressive; arithmetic-coded sequential or progressive.
  constexpr int huffman[] = {0xc0, 0xc1, 0xc2}, arithmeticCoded[] = {0xc9, 0xca};
  const int marker = arithmetic ? r.pick(arithmeticCoded) : r.pick(huffman);
  const bool progressive = marker == 0xc2 || marker == 0xca;
  if (arithmetic && !progressive) components = 3;
  std::string frame = "\x08" + bigEndian(h, 2) + bigEndian(w, 2) + char(components);
  for (int c = 0; c < components; ++c) frame += std::string{char(c + 1), '\x11', '\0'};
  // A DC table of one code, of one bit, for a difference of 0, and an AC table of one code for the
  // end of a block.
  std::string tables = segmentOf(0xdb, std::string(1, '\0') + std::string(64, '\1'));
  if (!arithmetic) {
    std::string dc(17, '\0'), ac(17, '\0');
    dc[1] = 1, dc += '\0';
    ac[0] = 0x10, ac[1] = 1, ac += '\0';
    tables += segmentOf(0xc4, dc) + segmentOf(0xc4, ac);
  }
  std::string stream = "\xff\xd8" + (apart ? "" : tables) + segmentOf(marker, frame);
  const auto scan = [&](int first, int count, int start, int end) {
    std::string of(1, char(count));
    for (int c = first; c < first + count; ++c) of += std::string{char(c + 1), '\0'};
    stream += segmentOf(0xda, of + char(start) + char(end) + '\0');
  };
  // The DC coefficients of every component, in one scan or one each, then for a progressive
  // frame up to three bands of the AC coefficients of the first; a sequential frame codes all
  // the coefficients of its components in each scan. A sequential arithmetic-coded frame in one
  // scan is a flat picture of its size, as sound as any other, decoded a row at a time: it has a
  // scan for each of three components, and is held whole, as a progressive one is.
  const bool each = components > 1 && (r.below(2) || (arithmetic && !progressive));
  for (int c = 0; c < (each ? components : 1); ++c) {
    scan(each ? c : 0, each ? 1 : components, 0, progressive ? 0 : 63);
  }
  for (int band = 0, bands = progressive ? int(r.below(4)) : 0; band < bands; ++band) {
    scan(0, 1, 1 + 21 * band, 21 + 21 * band);
  }
  if (r.below(2)) stream += "\xff\xd9";
  return {apart ? "\xff\xd8" + tables + "\xff\xd9" : "", stream, w, h, components};
}

namespace {

const Kind jpegKinds[] = {
    {"recoded", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       files[0].bytes = recoded(r, files[0].bytes);
       return true;
     }},
    {"segment-added", Expect::seeds, addSegment},
    // Also cut at a scan, short of its end.
    {"many-scans", Expect::anything,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string file = manyScansJpeg(r, false).file;
       if (r.below(4) == 0) {
         const std::vector<Segment> segments = segmentsOf(file);
         file.resize(segments[segments.size() / 2 + r.below(segments.size() / 2)].at);
       }
       files[0].bytes = file;
       return true;
     }},
    {"frame-without-data", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& files) {
       files[0].bytes = jpegFrameWithoutData(r, false, false).stream;
       return true;
     }},
};

}  // namespace

const Format jpegFormat{
    "jpeg",
    jpegSeeds,
    {.fields = jpegFields, .units = jpegUnits, .own = jpegKinds},
};

}  // namespace zem::fuzz
