// The parts of the fuzzer of the slice readers: the seeds of each format, and the mutations that
// know its structure, beside those that damage bytes at random.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zem::fuzz {

/// The same sequence for the same seed, whatever the standard library.
struct Random {
  std::mt19937_64 engine;
  std::size_t below(std::size_t n) { return n == 0 ? 0 : engine() % n; }
  template <class Items>
  const auto& pick(const Items& items) {
    return items[below(std::size(items))];
  }
  /// From 1 to `most` bytes of one value, drawn in this order. C++ leaves open the order of the
  /// calls in one expression, where another compiler could make other files from the same seed.
  std::string run(std::size_t most) {
    const std::size_t count = 1 + below(most);
    return std::string(count, char(engine()));
  }
};

struct File {
  std::string name, bytes;
  /// Whether it is text that a person could edit, whose numbers and words are mutated too.
  bool text = false;
  /// The bytes that a checksum covers, [first, second), if any: a change there must be refused.
  std::pair<std::size_t, std::size_t> checked{0, 0};
};

/// The first file is the one read; a MetaImage header may name a second, of its samples.
struct Seed {
  std::string name;
  std::vector<File> files;
};

constexpr int width = 17, height = 12;  // an odd width, so that rows are padded

/// A pattern with smooth parts and sharp ones, of channel c at (x, y), from the top row down.
inline int sampleAt(int x, int y, int c) { return (x * 13 + y * 29 + c * 71 + (x ^ y) * 5) & 0xff; }

std::string bigEndian(std::uint64_t n, int bytes);
std::string littleEndian(std::uint64_t n, int bytes);
/// The unsigned number of `count` bytes at `at`.
std::uint64_t numberAt(std::string_view bytes, std::size_t at, int count, bool little);

/// A zlib stream of these bytes, at this level of compression (0 stores them).
std::string deflated(std::string_view bytes, int level);
/// The bytes of a sound zlib stream, or nothing if it is not one.
std::string inflated(std::string_view stream);
/// A zlib stream of `count` zero bytes, written by hand in about count / 1000 bytes: one literal,
/// then matches of 258 bytes at distance 1 of two bits each, by codes of one and two bits.
std::string zerosDeflated(std::uint64_t count);

/// What a sound reader may make of a mutant.
enum class Expect {
  anything,  ///< damage that may leave another sound picture: a refusal, or any whole read
  noOther,   ///< damage that a reader must see: a refusal, or the seed's picture
  seeds,     ///< a sound file of the seed's picture, laid out otherwise: that picture alone
};

/// A number of a header or a table: the `bits` bits from bit `shift` of the integer of `bytes`
/// bytes at `at`, or the decimal digits [at, at + bytes) of a text header.
struct Field {
  enum class Coding { big, little, text };
  /// Width and height make the size of the picture, which one mutation sets at its bound.
  enum class Role { other, width, height };

  std::size_t file, at, bytes;
  Coding coding;
  int bits = 0, shift = 0;  // 0 bits: all the bytes
  Role role = Role::other;

  int width() const { return coding == Coding::text ? 64 : bits ? bits : 8 * int(bytes); }
};

/// A binary field of the file read.
inline Field fieldAt(std::size_t at, std::size_t bytes, Field::Coding coding,
                     Field::Role role = Field::Role::other) {
  return {0, at, bytes, coding, 0, 0, role};
}

/// [first, last) of a chunk, segment, entry or line of the file read.
using Unit = std::pair<std::size_t, std::size_t>;

struct Structure;

/// A mutation that knows the structure of a format.
struct Kind {
  const char* name;
  Expect expect;
  /// Changes the files of a seed, the first of which is read; false where the seed has nothing
  /// that it works on, and then leaves them as they were.
  bool (*apply)(Random& random, const Structure& structure, std::vector<File>& files);
};

/// What the mutations know of a format. Any part may be missing.
struct Structure {
  /// The numbers of the headers and tables of the files, where they are.
  std::vector<Field> (*fields)(const std::vector<File>& files) = nullptr;
  /// The chunks, segments, strips or lines of the file read, in order, apart.
  std::vector<Unit> (*units)(const std::string& bytes) = nullptr;
  /// Mends the checksums that the bytes lie under, after a change.
  void (*mend)(std::vector<File>& files) = nullptr;
  /// The zlib streams of the samples, as they are in the files.
  std::vector<std::string> (*streams)(const std::vector<File>& files) = nullptr;
  /// Puts another stream in the place of the one of this index, and mends what tells its length
  /// and what checks it.
  void (*replaceStream)(std::vector<File>& files, std::size_t which,
                        const std::string& stream) = nullptr;
  /// The mutations of this format alone.
  std::span<const Kind> own;
};

/// A format: its seeds, small sound files of every kind that it has, and its structure.
struct Format {
  const char* name;
  std::vector<Seed> (*seeds)();
  Structure structure;
};

extern const Format pngFormat, tiffFormat, jpegFormat, bmpFormat, pnmFormat, slcFormat,
    geSignaFormat, hdrFormat, mhaFormat, mhdFormat;

/// Damage to the bytes of one file at random, which knows nothing of its format.
struct ByteMutation {
  const char* name;
  bool textOnly;
  void (*apply)(Random&, std::string&);
};
std::span<const ByteMutation> byteMutations();

/// The mutations of every format that has fields, units or streams: fields at their limits,
/// chunk games, zlib streams built by hand.
std::span<const Kind> sharedKinds();

// For the mutations of one format that build the files of another.

/// A progressive JPEG file of every scan that its precision allows, each one end-of-band run over
/// all its blocks: little data, much work.
struct ManyScans {
  std::string file;
  int width, height, components, scans;
};
ManyScans manyScansJpeg(Random& random, bool grey);

/// A JPEG stream of a large frame whose scans have no coded data: a header that names hundreds of
/// megabytes of coefficients, in a few hundred bytes. Progressive, or sequential in a scan of all
/// the components or a scan of each, of one or three components. Huffman codes spend a bit on
/// each block, so that such a stream is damaged; an arithmetic coder may code a flat picture in
/// no bytes at all, and an arithmetic-coded stream is made of several scans, whose coefficients are
/// held whole. `tables` are its tables in a stream of their own, which `stream` then leaves
/// out, as a TIFF file's JPEGTables hold them, if `apart`.
struct FrameWithoutData {
  std::string tables, stream;
  int width, height, components;
};
FrameWithoutData jpegFrameWithoutData(Random& random, bool apart, bool arithmetic);

/// Codes packed from the high bit of each byte, as LZW in TIFF and Huffman codes in JPEG pack them.
class HighBits {
public:
  void put(std::uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) out_ += '\0';
      out_.back() = char(std::uint8_t(out_.back()) | (code >> i & 1) << (7 - used_));
      used_ = (used_ + 1) % 8;
    }
  }
  /// The bytes, the last filled with ones if `ones`.
  std::string bytes(bool ones = false) const {
    std::string out = out_;
    if (ones && used_) out.back() = char(std::uint8_t(out.back()) | 0xff >> used_);
    return out;
  }

private:
  std::string out_;
  int used_ = 0;
};

/// The fields of text: the numbers of [first, last) of a text file, all of role `Role::other`.
std::vector<Field> numbersIn(std::size_t file, const std::string& text, std::size_t first,
                             std::size_t last);
/// The lines of [first, last), each with its end.
std::vector<Unit> linesIn(const std::string& text, std::size_t first, std::size_t last);

}  // namespace zem::fuzz
