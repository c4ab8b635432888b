// The mutations that every format shares: bytes damaged at random, and, where a format tells its
// structure, fields at their limits, chunk games and zlib streams built by hand.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include <zlib.h>

#include "fuzz_slices.h"

namespace zem::fuzz {

using namespace std::string_literals;

std::string bigEndian(std::uint64_t n, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char(n >> 8 * i);
  return out;
}

std::string littleEndian(std::uint64_t n, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(n >> 8 * i);
  return out;
}

std::uint64_t numberAt(std::string_view bytes, std::size_t at, int count, bool little) {
  std::uint64_t n = 0;
  for (int i = 0; i < count; ++i) {
    n = n << 8 | std::uint8_t(bytes[at + (little ? count - 1 - i : i)]);
  }
  return n;
}

std::string deflated(std::string_view bytes, int level) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), level);
  out.resize(size);
  return out;
}

std::string inflated(std::string_view stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  int result = Z_OK;
  while (result == Z_OK && out.size() < (std::size_t{1} << 30)) {
    char room[1 << 14];
    z.next_out = reinterpret_cast<Bytef*>(room);
    z.avail_out = sizeof room;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(room, sizeof room - z.avail_out);
  }
  inflateEnd(&z);
  return result == Z_STREAM_END ? out : "";
}

namespace {

/// Bits as Deflate packs them, from the low bit of each byte.
class Bits {
public:
  /// `count` bits of a number, the lowest first.
  void number(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit(value >> i & 1);
  }
  /// A Huffman code of `length` bits, the highest first.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit(value >> i & 1);
  }
  std::string bytes() const { return out_; }

private:
  void bit(unsigned b) {
    if (used_ == 0) out_ += '\0';
    out_.back() = char(std::uint8_t(out_.back()) | b << used_);
    used_ = (used_ + 1) % 8;
  }

  std::string out_;
  int used_ = 0;
};

}  // namespace

std::string zerosDeflated(std::uint64_t count) {
  count = std::clamp<std::uint64_t>(count, 1, std::uint64_t{1} << 34);
  Bits bits;
  bits.number(1, 1);  // the last block
  bits.number(2, 2);  // of codes of its own
  bits.number(286 - 257, 5);
  bits.number(1 - 1, 5);
  bits.number(18 - 4, 4);
  // The lengths of the codes of the code lengths, in the format's order: 18 (a run of zeros) of
  // one bit, 1 and 2 of two, which makes the codes 18 = 0, 1 = 10 and 2 = 11.
  constexpr int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (const int symbol : order)
    bits.number(symbol == 18 ? 1 : symbol == 1 || symbol == 2 ? 2 : 0, 3);
  // Literal 0 and the end of the block of two bits (10 and 11), a length of 258 of one (0); one
  // distance code, of one bit, for a distance of 1.
  const auto zeros = [&](int n) {
    for (; n > 0; n -= 138) bits.code(0, 1), bits.number(std::min(n, 138) - 11, 7);
  };
  bits.code(3, 2), zeros(255), bits.code(3, 2), zeros(28), bits.code(2, 2), bits.code(2, 2);
  bits.code(2, 2);
  const std::uint64_t matches = (count - 1) / 258;
  for (std::uint64_t i = 0; i < matches; ++i) bits.code(0, 1), bits.code(0, 1);
  for (std::uint64_t i = 0; i < (count - 1) % 258; ++i) bits.code(2, 2);
  bits.code(3, 2);
  // Adler-32 of zeros: the sum of the bytes, plus 1, is 1; the sum of those sums is the count.
  return "\x78\xda" + bits.bytes() + bigEndian((count % 65521) << 16 | 1, 4);
}

std::vector<Field> numbersIn(std::size_t file, const std::string& text, std::size_t first,
                             std::size_t last) {
  std::vector<Field> fields;
  for (std::size_t i = first; i < last;) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const std::size_t start = i > first && text[i - 1] == '-' ? i - 1 : i;
    while (i < last && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    fields.push_back({file, start, i - start, Field::Coding::text});
  }
  return fields;
}

std::vector<Unit> linesIn(const std::string& text, std::size_t first, std::size_t last) {
  std::vector<Unit> lines;
  while (first < last) {
    const std::size_t end = std::min(text.find('\n', first), last - 1) + 1;
    lines.emplace_back(first, end);
    first = end;
  }
  return lines;
}

// ---- Bytes at random.

namespace {

/// Half of the damage falls among the first bytes, where the headers are.
std::size_t offsetIn(Random& random, const std::string& bytes) {
  return random.below(random.below(2) ? std::min<std::size_t>(bytes.size(), 128) : bytes.size());
}

void setRandomField(Random& random, std::string& bytes, int size) {
  static constexpr std::uint32_t values[] = {0,          1,          0xffffffff, 0x7fff,    0x8000,
                                             0x7fffffff, 0x80000000, 0x40000000, 0x00ffffff};
  if (bytes.size() < std::size_t(size)) return;
  const std::uint32_t value =
      random.below(6) ? random.pick(values) : std::uint32_t(random.engine());
  const std::string field = random.below(2) ? bigEndian(value, size) : littleEndian(value, size);
  bytes.replace(std::min(offsetIn(random, bytes), bytes.size() - size), size, field);
}

/// [first, last) of each run of the characters that `is` takes.
std::vector<std::pair<std::size_t, std::size_t>> runsOf(const std::string& bytes, int (*is)(int)) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!is(static_cast<unsigned char>(bytes[i]))) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < bytes.size() && is(static_cast<unsigned char>(bytes[i]))) ++i;
    runs.emplace_back(first, i);
  }
  return runs;
}

const ByteMutation randomBytes[] = {
    {"bit", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] ^= char(1 << r.below(8)); }},
    {"zero", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] = 0; }},
    {"ff", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] = char(0xff); }},
    {"byte", false, [](Random& r, std::string& b) { b[offsetIn(r, b)] = char(r.engine()); }},
    {"field16", false, [](Random& r, std::string& b) { setRandomField(r, b, 2); }},
    {"field32", false, [](Random& r, std::string& b) { setRandomField(r, b, 4); }},
    {"cut", false, [](Random& r, std::string& b) { b.resize(r.below(b.size())); }},
    {"duplicate", false,
     [](Random& r, std::string& b) {
       const std::size_t at = offsetIn(r, b),
                         count = 1 + r.below(std::min<std::size_t>(64, b.size() - at));
       b.insert(at, b.substr(at, count));
     }},
    {"delete", false,
     [](Random& r, std::string& b) {
       const std::size_t at = offsetIn(r, b);
       b.erase(at, 1 + r.below(std::min<std::size_t>(64, b.size() - at)));
     }},
    {"number", true,
     [](Random& r, std::string& b) {
       static constexpr std::string_view numbers[] = {
           "0", "-1", "2147483647", "2147483648", "4294967296", "99999999999999999999", "1e30"};
       const auto runs = runsOf(b, [](int c) { return int(std::isdigit(c)); });
       if (runs.empty()) return;
       const auto [first, last] = r.pick(runs);
       b.replace(first, last - first, r.pick(numbers));
     }},
    {"word", true,
     [](Random& r, std::string& b) {
       const auto runs = runsOf(b, [](int c) { return int(std::isalpha(c) || c == '_'); });
       if (runs.empty()) return;
       const auto [first, last] = r.pick(runs);
       switch (r.below(4)) {
         case 0: b.erase(first, last - first); break;                                 // gone
         case 1: b.erase(first + (last - first) / 2, (last - first + 1) / 2); break;  // halved
         case 2: b[first + r.below(last - first)] ^= 0x20; break;  // a letter's case changed
         default: b.insert(first, b.substr(first, last - first));  // doubled
       }
     }},
};

// ---- Fields at their limits.

/// The value of a binary field, or of the digits of a text one, as a signed number.
std::int64_t valueOf(const Field& field, const std::vector<File>& files) {
  const std::string& bytes = files[field.file].bytes;
  if (field.coding == Field::Coding::text) {
    std::int64_t value = 0;
    std::from_chars(bytes.data() + field.at, bytes.data() + field.at + field.bytes, value);
    return value;
  }
  const std::uint64_t whole =
      numberAt(bytes, field.at, int(field.bytes), field.coding == Field::Coding::little);
  const int bits = field.width();
  return std::int64_t(bits == 64 ? whole : whole >> field.shift & ((std::uint64_t{1} << bits) - 1));
}

/// Sets a field to `value`, cut to its width. A text field may grow or shrink, and so move what
/// follows it, which fields found before then no longer name.
void setValue(const Field& field, std::vector<File>& files, std::int64_t value) {
  std::string& bytes = files[field.file].bytes;
  if (field.coding == Field::Coding::text) {
    bytes.replace(field.at, field.bytes, std::to_string(value));
    return;
  }
  const bool little = field.coding == Field::Coding::little;
  const int size = int(field.bytes), bits = field.width();
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const std::uint64_t whole = (numberAt(bytes, field.at, size, little) & ~(mask << field.shift)) |
                              (std::uint64_t(value) & mask) << field.shift;
  bytes.replace(field.at, size, little ? littleEndian(whole, size) : bigEndian(whole, size));
}

/// The largest value of a field: of its bits, or, in text, of a signed 64-bit number.
std::uint64_t maxOf(const Field& field) {
  const int bits = field.width();
  return field.coding == Field::Coding::text ? std::numeric_limits<std::int64_t>::max()
         : bits == 64                        ? ~std::uint64_t{0}
                                             : (std::uint64_t{1} << bits) - 1;
}

bool setLimit(Random& random, const Structure& structure, std::vector<File>& files) {
  if (!structure.fields) return false;
  const std::vector<Field> fields = structure.fields(files);
  if (fields.empty()) return false;
  const Field& field = random.pick(fields);
  const std::int64_t current = valueOf(field, files);
  // Of a text field, "its type's max" is that of the 32-bit numbers that headers mostly mean.
  const bool text = field.coding == Field::Coding::text;
  const std::uint64_t max = text ? 0xffffffff : maxOf(field),
                      half = text ? std::uint64_t{1} << 31 : max / 2 + 1;
  const std::int64_t values[] = {0,
                                 1,
                                 std::int64_t(max),
                                 std::int64_t(max - 1),
                                 std::int64_t(half),
                                 std::int64_t(half - 1),
                                 -1,
                                 current + 1,
                                 current - 1,
                                 valueOf(random.pick(fields), files),
                                 std::int64_t(maxOf(field))};
  setValue(field, files, random.pick(values));
  if (structure.mend) structure.mend(files);
  return true;
}

/// Sets the width and height of the picture so that they make the most pixels that a slice may
/// have, or just more, or each the most that its field holds.
bool setBound(Random& random, const Structure& structure, std::vector<File>& files) {
  if (!structure.fields) return false;
  const std::vector<Field> fields = structure.fields(files);
  const auto fits = [&](Field::Role role, std::uint64_t value) {
    return std::ranges::all_of(fields,
                               [&](const Field& f) { return f.role != role || value <= maxOf(f); });
  };
  const auto has = [&](Field::Role role) {
    return std::ranges::any_of(fields, [&](const Field& f) { return f.role == role; });
  };
  if (!has(Field::Role::width) || !has(Field::Role::height)) return false;
  std::uint64_t w = 0, h = 0;
  for (int tries = 0;
       tries < 64 && !(w && fits(Field::Role::width, w) && fits(Field::Role::height, h)); ++tries) {
    constexpr int mostBits = 28;  // a slice's bound, 2^28 pixels
    // A third of the time a single row or column, the limits of the split.
    const int k = random.below(3)   ? int(random.below(mostBits + 1))
                  : random.below(2) ? 0
                                    : mostBits;
    w = std::uint64_t{1} << k, h = std::uint64_t{1} << (mostBits - k);
    if (random.below(4) == 0) ++(random.below(2) ? w : h);  // just past it
  }
  if (!fits(Field::Role::width, w) || !fits(Field::Role::height, h)) return false;
  // From the last, so that a text field that grows does not move those still to be set.
  std::vector<Field> sizes;
  std::ranges::copy_if(fields, std::back_inserter(sizes),
                       [](const Field& f) { return f.role != Field::Role::other; });
  std::ranges::sort(sizes, [](const Field& a, const Field& b) {
    return std::pair(a.file, a.at) > std::pair(b.file, b.at);
  });
  for (const Field& field : sizes) {
    setValue(field, files, std::int64_t(field.role == Field::Role::width ? w : h));
  }
  if (structure.mend) structure.mend(files);
  return true;
}

// ---- Chunk, segment and line games.

/// The units of the file read, if it has as many as `least`.
std::vector<Unit> unitsOf(const Structure& structure, const std::vector<File>& files,
                          std::size_t least) {
  if (!structure.units) return {};
  std::vector<Unit> units = structure.units(files[0].bytes);
  if (units.size() < least) units.clear();
  return units;
}

/// Applies a game to one unit (or two) of the file read, then mends its checksums.
template <class Game>
bool playWithUnits(const Structure& structure, std::vector<File>& files, std::size_t least,
                   const Game& game) {
  const std::vector<Unit> units = unitsOf(structure, files, least);
  if (units.empty()) return false;
  game(units, files[0].bytes);
  if (structure.mend) structure.mend(files);
  return true;
}

std::string bytesOf(const std::string& bytes, const Unit& unit) {
  return bytes.substr(unit.first, unit.second - unit.first);
}

/// Puts what `change` makes of one of the zlib streams in its place, unless it makes nothing.
template <class Change>
bool changeStream(Random& r, const Structure& structure, std::vector<File>& files,
                  const Change& change) {
  if (!structure.streams) return false;
  const std::vector<std::string> streams = structure.streams(files);
  if (streams.empty()) return false;
  const std::size_t which = r.below(streams.size());
  const std::string changed = change(streams[which]);
  if (changed.empty()) return false;
  structure.replaceStream(files, which, changed);
  return true;
}

/// No file grows past this: the child reads its whole file within its memory limit.
constexpr std::size_t mostBytes = std::size_t{16} << 20;

const Kind shared[] = {
    {"limit", Expect::anything, setLimit},
    {"bound", Expect::anything, setBound},
    {"drop", Expect::anything,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return playWithUnits(s, files, 1, [&](const std::vector<Unit>& units, std::string& bytes) {
         const Unit& unit = r.pick(units);
         bytes.erase(unit.first, unit.second - unit.first);
       });
     }},
    {"double", Expect::anything,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return playWithUnits(s, files, 1, [&](const std::vector<Unit>& units, std::string& bytes) {
         const Unit& unit = r.pick(units);
         bytes.insert(unit.second, bytesOf(bytes, unit));
       });
     }},
    {"swap", Expect::anything,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return playWithUnits(s, files, 2, [&](const std::vector<Unit>& units, std::string& bytes) {
         const std::size_t i = r.below(units.size() - 1), j = i + 1 + r.below(units.size() - 1 - i);
         const Unit &a = units[i], &b = units[j];
         bytes = bytes.substr(0, a.first) + bytesOf(bytes, b) +
                 bytes.substr(a.second, b.first - a.second) + bytesOf(bytes, a) +
                 bytes.substr(b.second);
       });
     }},
    {"repeat", Expect::anything,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return playWithUnits(s, files, 1, [&](const std::vector<Unit>& units, std::string& bytes) {
         constexpr std::size_t times[] = {3, 100, 10000, 100000};
         const Unit& unit = r.pick(units);
         const std::size_t size = unit.second - unit.first,
                           n = std::max<std::size_t>(
                               2,
                               std::min(r.pick(times), mostBytes / std::max<std::size_t>(size, 1)));
         std::string copies;
         for (std::size_t i = 1; i < n; ++i) copies += bytesOf(bytes, unit);
         bytes.insert(unit.second, copies);
       });
     }},
    {"to-end", Expect::anything,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return playWithUnits(s, files, 2, [&](const std::vector<Unit>& units, std::string& bytes) {
         const Unit& unit = units[r.below(units.size() - 1)];  // not the last
         const std::string moved = bytesOf(bytes, unit);
         bytes.erase(unit.first, moved.size());
         bytes += moved;
       });
     }},
    {"cut-at", Expect::anything,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return playWithUnits(s, files, 1, [&](const std::vector<Unit>& units, std::string& bytes) {
         const Unit& unit = r.pick(units);
         bytes.resize(r.below(2) && unit.second < bytes.size() ? unit.second : unit.first);
       });
     }},
    // ---- zlib streams, which a reader inflates.
    {"zlib-bomb", Expect::noOther,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return changeStream(r, s, files, [&](const std::string& stream) {
         const std::uint64_t counts[] = {2 * inflated(stream).size() + 1000, std::uint64_t{1} << 24,
                                         std::uint64_t{1} << 28, std::uint64_t{1} << 30};
         return zerosDeflated(r.pick(counts));
       });
     }},
    {"bad-adler", Expect::noOther,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return changeStream(r, s, files, [&](std::string stream) {
         if (stream.size() < 6) return ""s;
         stream[stream.size() - 1 - r.below(4)] ^= char(1 << r.below(8));
         return stream;
       });
     }},
    {"zlib-cut", Expect::noOther,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return changeStream(r, s, files, [&](const std::string& stream) {
         return stream.size() < 3 ? "" : stream.substr(0, 2 + r.below(stream.size() - 2));
       });
     }},
    {"recompressed", Expect::seeds,
     [](Random& r, const Structure& s, std::vector<File>& files) {
       return changeStream(r, s, files, [&](const std::string& stream) {
         const std::string samples = inflated(stream);
         return samples.empty() ? "" : deflated(samples, int(r.below(10)));
       });
     }},
};

}  // namespace

std::span<const ByteMutation> byteMutations() { return randomBytes; }

std::span<const Kind> sharedKinds() { return shared; }

}  // namespace zem::fuzz
