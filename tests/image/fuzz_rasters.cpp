// The formats of a header and then the pixels, plain or coded: BMP, PNM, SLC, GE Signa and HDR.
// Their seeds, and their pixels coded again: runs split otherwise, codes of other widths.

#include <algorithm>
#include <cctype>
#include <tuple>

#include "common/runtime/printing.h"
#include "fuzz_slices.h"

namespace zem::fuzz {
namespace {

using namespace std::string_literals;

/// Each row of `rowBytes` that the file holds whole from `start` on.
void addRows(std::vector<Unit>& units, std::size_t start, std::size_t rowBytes, std::size_t size) {
  for (std::size_t at = start; rowBytes && at + rowBytes <= size; at += rowBytes) {
    units.emplace_back(at, at + rowBytes);
  }
}

/// Fields of the same coding, from (offset, bytes) pairs, of which the roles of the first two are
/// given.
std::vector<Field> fieldsAt(std::initializer_list<std::pair<std::size_t, std::size_t>> places,
                            Field::Coding coding, std::size_t widthAt, std::size_t heightAt) {
  std::vector<Field> fields;
  for (const auto& [at, bytes] : places) {
    const Field::Role role = at == widthAt    ? Field::Role::width
                             : at == heightAt ? Field::Role::height
                                              : Field::Role::other;
    fields.push_back({0, at, bytes, coding, 0, 0, role});
  }
  return fields;
}

/// Runs of one byte (a code of `runFlag` plus the count, then the byte) and bytes as they are (a
/// code of `literalFlag` plus the count, then the bytes), of lengths chosen at random.
std::string runCoded(Random& r, std::string_view bytes, int runFlag, int literalFlag,
                     std::size_t longestLiteral) {
  std::string codes;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t same = 1;
    while (i + same < bytes.size() && same < 127 && bytes[i + same] == bytes[i]) ++same;
    if (r.below(same >= 2 ? 2 : 4) == 0) {
      const std::size_t count = 1 + r.below(same);
      codes += char(runFlag + count), codes += bytes[i];
      i += count;
    } else {
      const std::size_t count = 1 + r.below(std::min(longestLiteral, bytes.size() - i));
      codes += char(literalFlag + count);
      codes += bytes.substr(i, count);
      i += count;
    }
  }
  return codes;
}

// ---- BMP.

std::vector<Seed> bmpSeeds() {
  // bits, rows from the top, the 12-byte header of the first version
  const std::tuple<const char*, int, bool, bool> kinds[] = {
      {"rgb", 24, false, false},
      {"rgb from the top", 24, true, false},
      {"palette", 8, false, false},
      {"rgb of the old header", 24, false, true},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, bits, fromTop, old] : kinds) {
    const int rowBytes = (width * bits + 31) / 32 * 4, paletteBytes = bits == 8 ? 256 * 4 : 0;
    const int start = 14 + (old ? 12 : 40) + paletteBytes;
    std::string file = "BM" + littleEndian(start + rowBytes * height, 4) + littleEndian(0, 4) +
                       littleEndian(start, 4);
    if (old) {
      file += littleEndian(12, 4) + littleEndian(width, 2) + littleEndian(height, 2) +
              littleEndian(1, 2) + littleEndian(bits, 2);
    } else {
      file += littleEndian(40, 4) + littleEndian(width, 4) +
              littleEndian(fromTop ? -height : height, 4) + littleEndian(1, 2) +
              littleEndian(bits, 2) + littleEndian(0, 4) + littleEndian(rowBytes * height, 4) +
              littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(bits == 8 ? 256 : 0, 4) +
              littleEndian(0, 4);
    }
    for (int i = 0; i < paletteBytes / 4; ++i) file += std::string{char(i), char(i), char(i), 0};
    for (int row = 0; row < height; ++row) {
      const int y = fromTop ? row : height - 1 - row;
      std::string bytes(rowBytes, '\0');
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < bits / 8; ++c) bytes[x * bits / 8 + c] = char(sampleAt(x, y, c));
      }
      file += bytes;
    }
    seeds.push_back({name, {{"slice.bmp", file}}});
  }
  return seeds;
}

bool oldBmpHeader(const std::string& bmp) { return numberAt(bmp, 14, 4, true) == 12; }

std::vector<Field> bmpFields(const std::vector<File>& files) {
  if (oldBmpHeader(files[0].bytes)) {
    return fieldsAt({{18, 2}, {20, 2}, {2, 4}, {6, 4}, {10, 4}, {14, 4}, {22, 2}, {24, 2}},
                    Field::Coding::little, 18, 20);
  }
  return fieldsAt({{18, 4},
                   {22, 4},
                   {2, 4},
                   {6, 4},
                   {10, 4},
                   {14, 4},
                   {26, 2},
                   {28, 2},
                   {30, 4},
                   {34, 4},
                   {38, 4},
                   {42, 4},
                   {46, 4},
                   {50, 4}},
                  Field::Coding::little, 18, 22);
}

/// The two headers, the palette, and each row.
std::vector<Unit> bmpUnits(const std::string& bmp) {
  const std::size_t headers = 14 + numberAt(bmp, 14, 4, true), start = numberAt(bmp, 10, 4, true);
  const bool old = oldBmpHeader(bmp);
  const std::size_t rowBytes =
      (numberAt(bmp, 18, old ? 2 : 4, true) * numberAt(bmp, old ? 24 : 28, 2, true) + 31) / 32 * 4;
  std::vector<Unit> units{{0, 14}, {14, headers}};
  if (start > headers) units.emplace_back(headers, start);
  addRows(units, start, rowBytes, bmp.size());
  return units;
}

const Kind bmpKinds[] = {
    // Bytes between the palette and the pixels, or a header of a later version, whose fields
    // past the first 40 bytes are zero.
    {"gap", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string& bmp = files[0].bytes;
       const bool later = !oldBmpHeader(bmp) && r.below(2);
       const std::size_t at = later ? 54 : numberAt(bmp, 10, 4, true);
       const std::string gap = later ? std::string(124 - 40, '\0') : r.run(100);
       const std::size_t added = gap.size();
       bmp.insert(at, gap);
       bmp.replace(2, 4, littleEndian(bmp.size(), 4));
       bmp.replace(10, 4, littleEndian(numberAt(bmp, 10, 4, true) + added, 4));
       if (later) bmp.replace(14, 4, littleEndian(124, 4));
       return true;
     }},
};

// ---- PNM.

std::vector<Seed> pnmSeeds() {
  const std::tuple<const char*, const char*, int> kinds[] = {
      {"grey 8", "P5\n17 12\n255\n", 255},
      {"grey 16", "P5 17 12 65535\n", 65535},
      {"grey of 15", "P5\n# fifteen levels\n17\n12\n15\n", 15},
      {"rgb 8 with a comment", "P6\n# made here\n17 12\n255\n", 255},
      {"rgb of 1000", "P6 17 12 1000 ", 1000},
  };
  std::vector<Seed> seeds;
  for (const auto& [name, header, white] : kinds) {
    std::string file = header;
    const int components = header[1] == '6' ? 3 : 1;
    for (int y = 0; y < height; ++y) {
      for (int i = 0; i < width * components; ++i) {
        const int value = sampleAt(i / components, y, i % components) * white / 255;
        file += white > 255 ? bigEndian(value, 2) : std::string(1, char(value));
      }
    }
    seeds.push_back({name, {{"slice.pnm", file, true}}});
  }
  return seeds;
}

/// Where each of the header's three numbers ends, after blanks and comments, by the format's
/// grammar; the one blank after the last ends the header.
std::vector<std::size_t> pnmNumberEnds(const std::string& pnm) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 2; ends.size() < 3 && at < pnm.size();) {
    if (pnm[at] == '#') {
      at = std::min(pnm.find('\n', at), pnm.size());
    } else if (std::isdigit(static_cast<unsigned char>(pnm[at]))) {
      while (at < pnm.size() && std::isdigit(static_cast<unsigned char>(pnm[at]))) ++at;
      ends.push_back(at);
    } else {
      ++at;
    }
  }
  return ends;
}

std::vector<Field> pnmFields(const std::vector<File>& files) {
  const std::string& pnm = files[0].bytes;
  const std::vector<std::size_t> ends = pnmNumberEnds(pnm);
  if (ends.size() < 3) return {};
  std::vector<Field> fields = numbersIn(0, pnm, 2, ends[2]);
  std::erase_if(fields, [&](const Field& f) {
    return std::ranges::find(ends, f.at + f.bytes) == ends.end();
  });
  fields[0].role = Field::Role::width, fields[1].role = Field::Role::height;
  return fields;
}

/// The kind, each number with what comes before it, and each row.
std::vector<Unit> pnmUnits(const std::string& pnm) {
  const std::vector<std::size_t> ends = pnmNumberEnds(pnm);
  if (ends.size() < 3) return {};
  std::vector<Unit> units{{0, 2}, {2, ends[0]}, {ends[0], ends[1]}, {ends[1], ends[2] + 1}};
  const auto number = [&](std::size_t i) {
    const std::size_t first = pnm.find_last_not_of("0123456789", ends[i] - 1) + 1;
    return std::stoul(pnm.substr(first, ends[i] - first));
  };
  addRows(units, ends[2] + 1, (pnm[1] == '6' ? 3 : 1) * number(0) * (number(2) > 255 ? 2 : 1),
          pnm.size());
  return units;
}

const Kind pnmKinds[] = {
    // A comment after the kind, the width or the height, right after it or after the blank that
    // follows it, or more blanks there; the format allows comments anywhere before the blank that
    // ends the header. The blank that follows stays, however a comment is taken out.
    {"comments", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string& pnm = files[0].bytes;
       std::vector<std::size_t> places = pnmNumberEnds(pnm);
       if (places.size() < 3) return false;
       places = {2, places[0], places[1]};
       const std::string added[] = {"#\n", "# 12 made here\n", "#c\n# and more\n", " \t\r\n "};
       const std::size_t place = r.pick(places), at = place + r.below(2);
       pnm.insert(at, r.pick(added));
       return true;
     }},
};

// ---- SLC.

/// The plane of the SLC seeds, from the bottom row up.
std::string slcPlane() {
  std::string plane;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) plane += char(x < 6 ? 0 : sampleAt(x, y, 0));
  }
  return plane;
}

/// The seeds' own runs: of one byte where the plane has three or more, else five bytes as they are.
std::string slcRuns(const std::string& plane) {
  std::string codes;
  for (std::size_t i = 0; i < plane.size();) {
    std::size_t same = 1;
    while (i + same < plane.size() && same < 127 && plane[i + same] == plane[i]) ++same;
    if (same >= 3) {
      codes += char(same), codes += plane[i];
      i += same;
    } else {
      const std::size_t count = std::min<std::size_t>(plane.size() - i, 5);
      codes += char(0x80 | count) + plane.substr(i, count);
      i += count;
    }
  }
  return codes;
}

/// An SLC file of one plane: these codes, which a count of 0 ends, or the plane as it is if there
/// are none.
std::string slcFile(const std::string& plane, const std::string& codes) {
  const bool coded = !codes.empty();
  const std::string header = concat("11111 ", width, " ", height, " 1 8\n1.0 1.0 1.5\n0 0 0 ",
                                    int(coded), "\n2 1 X\7\7\1\2\3\4");
  return header + (coded ? concat(codes.size(), " X", codes) : plane);
}

std::vector<Seed> slcSeeds() {
  std::vector<Seed> seeds;
  for (const bool coded : {false, true}) {
    const std::string plane = slcPlane();
    seeds.push_back({coded ? "coded" : "plain",
                     {{"slice.slc", slcFile(plane, coded ? slcRuns(plane) + '\0' : ""), true}}});
  }
  return seeds;
}

/// Where the icon's bytes begin, after its marker.
std::size_t slcIcon(const std::string& slc) { return slc.find('X') + 1; }

std::vector<Field> slcFields(const std::vector<File>& files) {
  const std::string& slc = files[0].bytes;
  std::vector<Field> fields = numbersIn(0, slc, 0, slcIcon(slc));
  const std::size_t plane = slcIcon(slc) + 6, marker = slc.find('X', plane);
  if (std::isdigit(static_cast<unsigned char>(slc[plane])) && marker != slc.npos) {
    const std::vector<Field> size = numbersIn(0, slc, plane, marker);  // of the coded plane
    fields.insert(fields.end(), size.begin(), size.end());
  }
  if (fields.size() < 3) return {};
  fields[1].role = Field::Role::width, fields[2].role = Field::Role::height;
  return fields;
}

std::vector<Unit> slcUnits(const std::string& slc) {
  const std::size_t icon = slcIcon(slc);
  std::vector<Unit> units = linesIn(slc, 0, icon);
  units.emplace_back(icon, icon + 6);
  units.emplace_back(icon + 6, slc.size());
  return units;
}

const Kind slcKinds[] = {
    {"runs-recoded", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const std::string plane = slcPlane();
       files[0].bytes = slcFile(plane, r.below(4) ? runCoded(r, plane, 0, 0x80, 127) + '\0' : "");
       return true;
     }},
    // A run past the plane, a literal past the codes, or codes after the plane is whole.
    {"run-overrun", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const std::string plane = slcPlane();
       const std::size_t kept = plane.size() - 1 - r.below(30);
       std::string codes = runCoded(r, plane.substr(0, kept), 0, 0x80, 127);
       switch (r.below(3)) {
         case 0: codes += char(plane.size() - kept + 1 + r.below(10)), codes += '\x2a'; break;
         case 1: codes += "\xff\x2a\x2a"; break;
         default: codes = runCoded(r, plane, 0, 0x80, 127) + "\x05\x2a";
       }
       files[0].bytes = slcFile(plane, codes + '\0');
       return true;
     }},
};

// ---- GE Signa.

/// The first pixel and the count of those of row y that a packed file holds.
std::pair<int, int> geSignaSpan(int y) { return {y % 4, width - y % 4 - y % 3}; }

std::uint16_t geSignaValue(int x, int y) {
  return std::uint16_t(sampleAt(x, y, 0) * 200 + (x % 5 == 0 ? 9000 : 0));
}

/// A change from the last value in 7 or 14 bits, or the new value in 16: the narrowest that
/// holds it, or, if `wider`, any of those that do.
std::string geSignaCode(std::uint16_t value, std::uint16_t last, Random* wider) {
  const int change = std::int16_t(value - last);
  const int narrowest = change >= -64 && change < 64 ? 0 : change >= -8192 && change < 8192 ? 1 : 2;
  switch (wider ? narrowest + int(wider->below(3 - narrowest)) : narrowest) {
    case 0: return std::string(1, char(change & 0x7f));
    case 1: return std::string{char(0x80 | (change >> 8 & 0x3f)), char(change)};
    default: return "\xc0"s + bigEndian(value, 2);
  }
}

/// A file of the seeds' picture, or of the part of it in the spans of its rows if `spansOnly`,
/// with zeros outside them. A packed file keeps only the spans of its rows: those of the picture,
/// or the whole rows. Its pixels start at `start`.
std::string geSignaFile(int compression, bool spansOnly, std::size_t start, Random* wider) {
  const bool packed = compression % 2 == 0, coded = compression >= 3;
  std::string file(start, '\0');
  const auto put = [&](std::size_t at, const std::string& bytes) {
    file.replace(at, bytes.size(), bytes);
  };
  put(0, "IMGF");
  for (const auto& [at, n] : {std::pair{4, int(start)},
                              {8, width},
                              {12, height},
                              {16, 16},
                              {20, compression},
                              {64, 1024}}) {
    put(at, bigEndian(n, 4));
  }
  std::uint16_t last = 0;
  for (int y = 0; y < height; ++y) {
    const auto [inLeft, inCount] = spansOnly ? geSignaSpan(y) : std::pair{0, width};
    const auto [left, count] = packed ? std::pair{inLeft, inCount} : std::pair{0, width};
    if (packed) put(1024 + 4 * y, bigEndian(left, 2) + bigEndian(count, 2));
    for (int x = left; x < left + count; ++x) {
      const std::uint16_t value = x >= inLeft && x < inLeft + inCount ? geSignaValue(x, y) : 0;
      file += coded ? geSignaCode(value, last, wider) : bigEndian(value, 2);
      last = value;
    }
  }
  return file;
}

std::vector<Seed> geSignaSeeds() {
  const std::pair<const char*, int> kinds[] = {
      {"plain", 1}, {"packed", 2}, {"coded", 3}, {"packed and coded", 4}};
  std::vector<Seed> seeds;
  for (const auto& [name, compression] : kinds) {
    seeds.push_back({name,
                     {{compression % 2 ? "slice.MR" : "slice.CT",
                       geSignaFile(compression, compression % 2 == 0, 4096, nullptr)}}});
  }
  return seeds;
}

std::vector<Field> geSignaFields(const std::vector<File>& files) {
  std::vector<Field> fields =
      fieldsAt({{8, 4}, {12, 4}, {4, 4}, {16, 4}, {20, 4}, {64, 4}}, Field::Coding::big, 8, 12);
  if (numberAt(files[0].bytes, 20, 4, false) % 2 == 0) {
    for (std::size_t at = 1024; at < 1024 + 4 * height; at += 2) {
      fields.push_back({0, at, 2, Field::Coding::big});  // a row's first pixel, or its count
    }
  }
  return fields;
}

std::vector<Unit> geSignaUnits(const std::string& file) {
  const std::size_t start = numberAt(file, 4, 4, false);
  if (start > file.size() || start < 1024) return {};
  return {{0, 1024}, {1024, start}, {start, file.size()}};
}

const Kind geSignaKinds[] = {
    // The picture of a seed, with or without its packing or its codes, by codes of other widths,
    // after a gap.
    {"recoded", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const bool wasPacked = numberAt(files[0].bytes, 20, 4, false) % 2 == 0;
       const int compression = int(1 + r.below(4));
       files[0].bytes = geSignaFile(compression, wasPacked, 4096 + 2 * r.below(100), &r);
       return true;
     }},
    // A packed row whose span runs past the row's end, or starts there.
    {"span-overrun", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string& file = files[0].bytes;
       if (numberAt(file, 20, 4, false) % 2 != 0) return false;
       const std::size_t row = 1024 + 4 * r.below(height);
       const std::uint64_t left = r.below(2) ? numberAt(file, row, 2, false) : width;
       file.replace(row, 4, bigEndian(left, 2) + bigEndian(width - left + 1 + r.below(100), 2));
       return true;
     }},
};

// ---- HDR.

/// A pixel of the HDR seeds: mantissas under an exponent of 128 are below 1.
int hdrByte(int x, int y, int c) { return c == 3 ? 128 : x < 9 ? 64 : sampleAt(x, y, c); }

std::string hdrHeader(const std::string& lines) {
  return concat("#?RADIANCE\n", lines, "FORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y ", height,
                " +X ", width, "\n");
}

/// Row y, four bytes a pixel.
std::string hdrFlat(int y) {
  std::string line;
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) line += char(hdrByte(x, y, c));
  }
  return line;
}

/// Row y coded: each channel in turn, a run of the first 9 and the rest as they are, or runs chosen
/// at random.
std::string hdrCoded(int y, Random* r) {
  std::string line = "\2\2"s + bigEndian(width, 2);
  for (int c = 0; c < 4; ++c) {
    std::string channel;
    for (int x = 0; x < width; ++x) channel += char(hdrByte(x, y, c));
    if (r) {
      line += runCoded(*r, channel, 128, 0, 128);
    } else if (c == 3) {
      line += char(128 + width), line += char(128);
    } else {
      line += char(128 + 9), line += channel[0], line += char(width - 9), line += channel.substr(9);
    }
  }
  return line;
}

std::vector<Seed> hdrSeeds() {
  std::vector<Seed> seeds;
  for (const bool runs : {true, false}) {
    std::string file = hdrHeader("# made here\n");
    for (int y = 0; y < height; ++y) file += runs ? hdrCoded(y, nullptr) : hdrFlat(y);
    seeds.push_back({runs ? "runs" : "flat", {{"slice.hdr", file, true}}});
  }
  return seeds;
}

/// Where the scanlines start: after the blank line, and the resolution line.
std::size_t hdrScanlines(const std::string& hdr) {
  const std::size_t blank = hdr.find("\n\n");
  return blank == hdr.npos ? hdr.npos : hdr.find('\n', blank + 2) + 1;
}

std::vector<Field> hdrFields(const std::vector<File>& files) {
  const std::string& hdr = files[0].bytes;
  const std::size_t start = hdrScanlines(hdr);
  if (start == hdr.npos || start == 0) return {};
  std::vector<Field> fields = numbersIn(0, hdr, 0, start);
  for (Field& field : fields) {
    const std::size_t axis = hdr.find_last_not_of(" -+0123456789", field.at);
    if (axis != hdr.npos && axis < field.at && hdr.rfind('\n', field.at) < axis) {
      field.role = hdr[axis] == 'X'   ? Field::Role::width
                   : hdr[axis] == 'Y' ? Field::Role::height
                                      : Field::Role::other;
    }
  }
  if (start + 8 <= hdr.size() && hdr.compare(start, 2, "\2\2") == 0) {
    fields.push_back({0, start + 2, 2, Field::Coding::big});  // the length of the first scanline
    for (std::size_t at = start + 4; at < start + 8; ++at)
      fields.push_back({0, at, 1, Field::Coding::big});
  }
  return fields;
}

/// The lines of the header, and each scanline, coded or flat.
std::vector<Unit> hdrUnits(const std::string& hdr) {
  const std::size_t start = hdrScanlines(hdr);
  if (start == hdr.npos || start == 0) return {};
  std::vector<Unit> units = linesIn(hdr, 0, start);
  for (std::size_t at = start; at + 4 <= hdr.size();) {
    std::size_t end = at + 4 * width;
    if (hdr.compare(at, 2, "\2\2") == 0) {
      end = at + 4;
      for (int c = 0; c < 4; ++c) {
        for (int x = 0; x < width && end < hdr.size();) {
          const int code = std::uint8_t(hdr[end]);
          const int count = code > 128 ? code - 128 : code;
          end += 1 + (code > 128 ? 1 : count);
          x += std::max(count, 1);
        }
      }
    }
    if (end > hdr.size()) break;
    units.emplace_back(at, end);
    at = end;
  }
  return units;
}

const Kind hdrKinds[] = {
    {"runs-recoded", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string file = hdrHeader("# made here\n");
       for (int y = 0; y < height; ++y) file += r.below(4) ? hdrCoded(y, &r) : hdrFlat(y);
       files[0].bytes = file;
       return true;
     }},
    // A scanline whose codes run past it, make nothing, or whose start gives another length.
    {"run-overrun", Expect::noOther,
     [](Random& r, const Structure&, std::vector<File>& files) {
       std::string file = hdrHeader("# made here\n");
       const int bad = int(r.below(height));
       for (int y = 0; y < height; ++y) {
         std::string line = hdrCoded(y, &r);
         if (y == bad) {
           switch (r.below(4)) {
             case 0: line.replace(4, line.size() - 4, "\xff\x2a"); break;  // a run of 127
             case 1: line.replace(4, line.size() - 4, "\x7f" + std::string(20, '\x2a')); break;
             case 2: line.replace(4, 1, std::string(1, r.below(2) ? '\x80' : '\0')); break;
             default: line.replace(2, 2, bigEndian(width + 1 + r.below(0x7fff - width), 2));
           }
         }
         file += line;
       }
       files[0].bytes = file;
       return true;
     }},
    // Lines that a reader skips: comments, and settings that do not change the pixels.
    {"header-lines", Expect::seeds,
     [](Random& r, const Structure&, std::vector<File>& files) {
       const std::string lines[] = {"# more\n",      "SOFTWARE=zem3d\n", "VIEW= -vtv -vp 0 0 0\n",
                                    "PIXASPECT=1\n", "EXPOSURE=1\n",     "\t# indented\n"};
       std::string added;
       for (std::size_t n = 1 + r.below(1000); n > 0; --n) added += r.pick(lines);
       std::string file = hdrHeader(added);
       for (int y = 0; y < height; ++y) file += hdrCoded(y, nullptr);
       files[0].bytes = file;
       return true;
     }},
};

}  // namespace

const Format bmpFormat{"bmp", bmpSeeds, {.fields = bmpFields, .units = bmpUnits, .own = bmpKinds}};
const Format pnmFormat{"pnm", pnmSeeds, {.fields = pnmFields, .units = pnmUnits, .own = pnmKinds}};
const Format slcFormat{"slc", slcSeeds, {.fields = slcFields, .units = slcUnits, .own = slcKinds}};
const Format geSignaFormat{
    "gesigna", geSignaSeeds, {.fields = geSignaFields, .units = geSignaUnits, .own = geSignaKinds}};
const Format hdrFormat{"hdr", hdrSeeds, {.fields = hdrFields, .units = hdrUnits, .own = hdrKinds}};

}  // namespace zem::fuzz
