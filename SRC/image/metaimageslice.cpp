// MetaImage files: a header of "Key = value" lines, of which ElementDataFile comes last and says
// where the samples are, then the samples, binary or as text, raw or deflated by zlib.
// VTK's MetaIO library says only on the standard error that samples are missing or damaged, and
// reads them as its buffer happened to hold them, so the format is decoded here.

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include <zlib.h>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// The sample types that a slice can hold, with their names; each integer type is scaled from
/// its largest value, as VTK scales it.
using SampleTypes = std::tuple<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                               std::uint32_t, std::int32_t, std::uint32_t, float, double>;
constexpr std::string_view sampleTypeNames[] = {"MET_CHAR",  "MET_UCHAR", "MET_SHORT", "MET_USHORT",
                                                "MET_INT",   "MET_UINT",  "MET_LONG",  "MET_ULONG",
                                                "MET_FLOAT", "MET_DOUBLE"};
static_assert(std::size(sampleTypeNames) == std::tuple_size_v<SampleTypes>);

/// The format's other types, which are refused by name: 64-bit integers by what they are.
constexpr std::pair<std::string_view, std::string_view> unreadableTypes[] = {
    {"MET_LONG_LONG", "64-bit signed integers"},
    {"MET_ULONG_LONG", "64-bit unsigned integers"},
    {"MET_NONE", ""},
    {"MET_ASCII_CHAR", ""},
    {"MET_STRING", ""},
    {"MET_CHAR_ARRAY", ""},
    {"MET_UCHAR_ARRAY", ""},
    {"MET_SHORT_ARRAY", ""},
    {"MET_USHORT_ARRAY", ""},
    {"MET_INT_ARRAY", ""},
    {"MET_UINT_ARRAY", ""},
    {"MET_LONG_ARRAY", ""},
    {"MET_ULONG_ARRAY", ""},
    {"MET_LONG_LONG_ARRAY", ""},
    {"MET_ULONG_LONG_ARRAY", ""},
    {"MET_FLOAT_ARRAY", ""},
    {"MET_DOUBLE_ARRAY", ""},
    {"MET_FLOAT_MATRIX", ""},
    {"MET_OTHER", ""},
};

/// Calls f(std::type_identity<T>()) for the sample type of this index.
template <class F, std::size_t... I>
void visitSampleType(std::size_t index, const F& f, std::index_sequence<I...>) {
  ((index == I ? f(std::type_identity<std::tuple_element_t<I, SampleTypes>>()) : void()), ...);
}

constexpr std::string_view blanks = " \t\r\v\f";

std::string_view trimmed(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(blanks), text.size()));
  text.remove_suffix(text.size() - std::min(text.find_last_not_of(blanks) + 1, text.size()));
  return text;
}

/// The keys of the header that change how the samples are read; the others (geometry, names,
/// comments) are skipped.
constexpr std::string_view samplesKeys[] = {
    "NDims",
    "DimSize",
    "ElementType",
    "ElementNumberOfChannels",
    "BinaryData",
    "BinaryDataByteOrderMSB",
    "ElementByteOrderMSB",
    "CompressedData",
    "CompressedDataSize",
    "HeaderSize",
    "ElementDataFile",
};

/// The header's values of those keys, and where the samples of a LOCAL file begin.
class Header {
public:
  explicit Header(std::string_view file) {
    // Lines end in LF, in CR LF, whose CR is a blank, or in CR alone: the first line tells which.
    const std::string_view afterFirstLine =
        file.substr(std::min(file.find_first_of("\r\n"), file.size()));
    const char newline =
        afterFirstLine.starts_with('\r') && !afterFirstLine.starts_with("\r\n") ? '\r' : '\n';
    for (std::size_t at = 0; !values_.contains("ElementDataFile");) {
      if (at == file.size()) throw BadSlice("its header has no ElementDataFile");
      const std::size_t end = std::min(file.find(newline, at), file.size());
      const std::string_view line = trimmed(file.substr(at, end - at));
      at = std::min(end + 1, file.size());
      end_ = at;
      if (line.empty()) continue;
      const std::size_t equals = line.find('=');
      if (equals == line.npos) throw BadSlice("its header is damaged");
      const std::string_view key = trimmed(line.substr(0, equals));
      if (std::ranges::find(samplesKeys, key) == std::end(samplesKeys)) continue;
      if (!values_.emplace(key, trimmed(line.substr(equals + 1))).second) {
        throw BadSlice(concat("its header gives ", key, " twice"));
      }
    }
  }

  /// Where the samples of a LOCAL file begin: after the line of ElementDataFile.
  std::size_t end() const { return end_; }

  std::optional<std::string_view> find(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return {};
    return found->second;
  }

  std::string_view text(std::string_view key) const {
    if (const auto value = find(key)) return *value;
    throw BadSlice(concat("its header has no ", key));
  }

  /// The whole numbers of a key, which must be `count` of them, each from `least` to `most`.
  std::vector<std::int64_t> numbers(std::string_view key, std::size_t count, std::int64_t least,
                                    std::int64_t most) const {
    std::string_view rest = text(key);
    std::vector<std::int64_t> values;
    while (!(rest = trimmed(rest)).empty() && values.size() < count) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (error != std::errc() || value < least || value > most ||
          (end != rest.data() + rest.size() && blanks.find(*end) == blanks.npos)) {
        break;
      }
      values.push_back(value);
      rest.remove_prefix(end - rest.data());
    }
    if (values.size() != count || !rest.empty()) {
      throw BadSlice(concat("its header's ", key, " must be ", count == 1 ? "a whole number" : "",
                            count == 1 ? "" : concat(count, " whole numbers"), " from ", least,
                            " to ", most));
    }
    return values;
  }

  std::optional<std::int64_t> number(std::string_view key, std::int64_t least,
                                     std::int64_t most) const {
    if (!find(key)) return {};
    return numbers(key, 1, least, most)[0];
  }

  /// MetaIO writes "True" and "False"; "T", "F", 1 and 0 are read as well, in any case.
  std::optional<bool> truth(std::string_view key) const {
    const auto value = find(key);
    if (!value) return {};
    std::string word(*value);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true" || word == "t" || word == "1") return true;
    if (word == "false" || word == "f" || word == "0") return false;
    throw BadSlice(concat("its header's ", key, " must be True or False"));
  }

private:
  std::map<std::string_view, std::string_view, std::less<>> values_;
  std::size_t end_ = 0;
};

const BadSlice missing("some of its samples are missing");
const BadSlice more("it has more samples than its header says");

/// Binary samples as they stand in the file, which must hold exactly as many as the header says.
class RawSamples {
public:
  RawSamples(std::string_view bytes, std::size_t count) : rest_(bytes) {
    if (bytes.size() < count) throw missing;
    if (bytes.size() > count) throw more;
  }

  const unsigned char* next(std::size_t count) {
    const unsigned char* row = bytesAt(rest_, 0, count);
    rest_.remove_prefix(count);
    return row;
  }

  void finish() const {}

private:
  std::string_view rest_;
};

/// Binary samples deflated by zlib in one stream, which must end with its check where the bytes
/// end. A row's buffer grows as its samples come, so a stream that ends early costs only what it
/// held.
class DeflatedSamples {
public:
  explicit DeflatedSamples(std::string_view bytes) : rest_(bytes) {
    if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
  }
  DeflatedSamples(const DeflatedSamples&) = delete;
  DeflatedSamples& operator=(const DeflatedSamples&) = delete;
  ~DeflatedSamples() { inflateEnd(&stream_); }

  const unsigned char* next(std::size_t count) {
    for (std::size_t filled = 0; filled < count;) {
      if (filled == row_.size()) row_.resize(std::min(count, std::max(2 * filled, chunk)));
      if (inflateInto(row_.data() + filled, row_.size() - filled, filled) != Inflated::some &&
          filled < count) {
        throw missing;
      }
    }
    return row_.data();
  }

  /// The stream must end, with its check, at the end of the bytes.
  void finish() {
    unsigned char extra = 0;
    for (std::size_t produced = 0; !ended_;) {
      const Inflated inflated = inflateInto(&extra, 1, produced);
      if (produced > 0) throw more;
      if (inflated == Inflated::starved) throw BadSlice("it ends too soon");
    }
    if (stream_.avail_in > 0 || !rest_.empty()) {
      throw BadSlice("there are bytes after its compressed samples");
    }
  }

private:
  static constexpr std::size_t chunk = 1 << 16;

  enum class Inflated { some, ended, starved };

  /// Inflates into `count` bytes at `out`, adding to `filled` what came.
  Inflated inflateInto(unsigned char* out, std::size_t count, std::size_t& filled) {
    if (stream_.avail_in == 0 && !rest_.empty()) {
      const std::size_t taken = std::min<std::size_t>(rest_.size(), 1u << 30);
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest_.data()));
      stream_.avail_in = static_cast<uInt>(taken);
      rest_.remove_prefix(taken);
    }
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
    const int status = inflate(&stream_, Z_NO_FLUSH);
    filled += stream_.next_out - out;
    switch (status) {
      case Z_OK: return Inflated::some;
      case Z_STREAM_END: ended_ = true; return Inflated::ended;
      case Z_BUF_ERROR: return Inflated::starved;  // no progress with room to write: no more bytes
      case Z_MEM_ERROR: throw std::bad_alloc();
      default:
        throw BadSlice(concat("its compressed samples are damaged (",
                              stream_.msg ? stream_.msg : "of an unknown kind", ")"));
    }
  }

  z_stream stream_{};
  std::string_view rest_;
  std::vector<unsigned char> row_;
  bool ended_ = false;
};

/// Samples written as numbers, which are parsed into samples of T as this machine orders them.
/// Those of an integer type must be whole numbers of its range.
template <class T>
class TextSamples {
public:
  explicit TextSamples(std::string_view text) : rest_(text) {}

  const unsigned char* next(std::size_t count) {
    row_.clear();
    while (row_.size() < count) {
      skipSpace();
      if (rest_.empty()) throw missing;
      double value = 0;
      const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
      if (error != std::errc() ||
          (end != rest_.data() + rest_.size() && !std::isspace(static_cast<unsigned char>(*end)))) {
        throw BadSlice("its samples written as numbers are damaged");
      }
      rest_.remove_prefix(end - rest_.data());
      if constexpr (std::is_integral_v<T>) {
        if (!(value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max() &&
              value == std::trunc(value))) {
          throw BadSlice("its samples written as numbers do not fit their type");
        }
      }
      const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(static_cast<T>(value));
      row_.insert(row_.end(), bytes.begin(), bytes.end());
    }
    return row_.data();
  }

  void finish() {
    skipSpace();
    if (!rest_.empty()) throw more;
  }

private:
  void skipSpace() {
    rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t\r\n\v\f"), rest_.size()));
  }

  std::string_view rest_;
  std::vector<unsigned char> row_;
};

/// Adds every row of the slice from `samples`, whose bytes are swapped if `swap`.
template <class T, class Samples>
void addRows(Slice& slice, int components, bool swap, Samples& samples) {
  const std::size_t count = std::size_t(slice.width()) * components;
  for (int y = 0; y < slice.height(); ++y) {
    const unsigned char* bytes = samples.next(count * sizeof(T));
    const auto sample = [&](std::size_t i) {
      std::array<unsigned char, sizeof(T)> value;
      std::memcpy(value.data(), bytes + i * sizeof(T), sizeof(T));
      if (swap) std::ranges::reverse(value);
      return std::bit_cast<T>(value);
    };
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      slice.addRowFromBytes(components, 255, bytes);  // the common layout, and the quick one
    } else if constexpr (std::is_floating_point_v<T>) {
      slice.addRowFromFractions(components, sample);
    } else {
      slice.addRow(components, std::numeric_limits<T>::max(),
                   [&](std::size_t i) { return static_cast<std::int64_t>(sample(i)); });
    }
  }
  samples.finish();
}

/// The index of the header's sample type in SampleTypes; the others are refused.
std::size_t sampleTypeOf(const Header& header) {
  const std::string_view name = header.text("ElementType");
  if (const auto found = std::ranges::find(sampleTypeNames, name);
      found != std::end(sampleTypeNames)) {
    return found - std::begin(sampleTypeNames);
  }
  const auto unreadable = std::ranges::find(unreadableTypes, name,
                                            &std::pair<std::string_view, std::string_view>::first);
  if (unreadable == std::end(unreadableTypes)) {
    throw BadSlice("its header's ElementType is unknown");
  }
  const auto [type, what] = *unreadable;
  throw unreadableSamples(what.empty() ? concat("of the type ", type) : std::string(what));
}

/// How the header says the samples are stored.
struct Storage {
  bool binary, compressed, swap;
  std::optional<std::size_t> compressedSize;
  /// The samples begin this far into the file that holds them, or, if -1, are its last bytes.
  std::optional<std::int64_t> headerSize;
};

/// The bytes of the samples in `holder`, whose header, if it has one, ends at `first`, for
/// samples of `count` bytes when inflated.
std::string_view sampleBytes(std::string_view holder, std::size_t first, std::size_t count,
                             const Storage& storage) {
  std::string_view bytes = holder.substr(first);
  if (storage.headerSize > 0) {
    if (std::size_t(*storage.headerSize) > holder.size()) throw BadSlice("it ends too soon");
    bytes = holder.substr(*storage.headerSize);
  } else if (storage.headerSize == -1) {
    if (!storage.binary) {
      throw BadSlice("its header's HeaderSize is -1, which only binary samples can have");
    }
    if (storage.compressed && !storage.compressedSize) {
      throw BadSlice("its header's HeaderSize is -1, but it has no CompressedDataSize");
    }
    const std::size_t last = storage.compressed ? *storage.compressedSize : count;
    if (last > bytes.size()) throw missing;
    bytes.remove_prefix(bytes.size() - last);
  }
  if (storage.compressed && storage.compressedSize) {
    if (*storage.compressedSize > bytes.size()) throw BadSlice("it ends too soon");
    if (*storage.compressedSize < bytes.size()) {
      throw BadSlice("there are bytes after its compressed samples");
    }
  }
  return bytes;
}

template <class T>
void addSamples(Slice& slice, int components, const Storage& storage, std::string_view bytes) {
  if (!storage.binary) {
    TextSamples<T> text(bytes);
    addRows<T>(slice, components, false, text);
  } else if (!storage.compressed) {
    RawSamples raw(bytes, std::size_t(slice.width()) * slice.height() * components * sizeof(T));
    addRows<T>(slice, components, storage.swap, raw);
  } else {
    DeflatedSamples deflated(bytes);
    addRows<T>(slice, components, storage.swap, deflated);
  }
}

/// The bytes of the file that holds the samples, or nothing if they follow the header (LOCAL).
std::optional<std::string> dataFileOf(const std::string& path, const Header& header) {
  const std::string_view name = header.text("ElementDataFile");
  if (name == "LOCAL") return {};
  if (name == "LIST" || name.starts_with("LIST ")) {
    throw BadSlice("its samples are in a list of files, which cannot be read");
  }
  // A numbered series is a pattern such as "plane%03d.raw", then the first and last numbers.
  const std::string_view pattern = name.substr(0, name.find_first_of(blanks));
  if (pattern.find('%') != pattern.npos && pattern.size() < name.size()) {
    throw BadSlice("its samples are in a numbered series of files, which cannot be read");
  }
  const std::string data = std::filesystem::path(path).parent_path() / name;
  try {
    return contentsOfFile(data);
  } catch (const BadSlice& error) {
    throw BadSlice(concat("its data file ", data, " cannot be read: ", error.what()));
  }
}

}  // namespace

void readMetaImage(const std::string& path, std::string_view file, Slice& slice) {
  const Header header(file);
  constexpr std::int64_t mostInt = std::numeric_limits<std::int32_t>::max(),
                         mostBytes = std::numeric_limits<std::int64_t>::max();
  const std::int64_t dimensions = header.numbers("NDims", 1, 1, mostInt)[0];
  const std::vector<std::int64_t> size = header.numbers("DimSize", dimensions, 1, mostInt);
  const std::int64_t width = size[0], height = dimensions > 1 ? size[1] : 1;
  Slice::checkSize(width, height);
  std::int64_t planes = 1;
  for (std::size_t d = 2; d < size.size(); ++d) {
    Slice::checkSize(width * height, planes * size[d]);
    planes *= size[d];
  }
  if (planes > 1) throw severalPictures(planes, "planes");
  slice.begin(width, height, Slice::Rows::fromBottom);

  const std::int64_t components = header.number("ElementNumberOfChannels", 0, mostInt).value_or(1);
  if (components < 1 || components > 4) {
    throw BadSlice(concat("its pixels have ", components, " samples each, not 1 to 4"));
  }
  const std::size_t type = sampleTypeOf(header);

  // Either key gives the byte order; MetaIO takes this machine's if neither does.
  const std::optional<bool> order = header.truth("BinaryDataByteOrderMSB"),
                            elementOrder = header.truth("ElementByteOrderMSB");
  if (order && elementOrder && *order != *elementOrder) {
    throw BadSlice("its header's BinaryDataByteOrderMSB and ElementByteOrderMSB disagree");
  }
  const bool msb = order.value_or(elementOrder.value_or(std::endian::native == std::endian::big));
  const Storage storage{
      .binary = header.truth("BinaryData").value_or(true),
      .compressed = header.truth("CompressedData").value_or(false),
      .swap = msb != (std::endian::native == std::endian::big),
      .compressedSize = header.number("CompressedDataSize", 0, mostBytes),
      .headerSize = header.number("HeaderSize", -1, mostBytes),
  };
  if (storage.compressed && !storage.binary) {
    throw BadSlice("its header's CompressedData is True, but BinaryData is False");
  }
  // Else deflated samples that lost the key could pass for as many raw ones.
  if (storage.compressedSize && !storage.compressed) {
    throw BadSlice("its header gives CompressedDataSize, but CompressedData is not True");
  }

  const std::optional<std::string> dataFile = dataFileOf(path, header);
  const std::string_view holder = dataFile ? std::string_view(*dataFile) : file;
  const std::size_t first = dataFile ? 0 : header.end();
  const std::size_t samples = std::size_t(width) * height * components;
  visitSampleType(
      type,
      [&]<class T>(std::type_identity<T>) {
        addSamples<T>(slice, components, storage,
                      sampleBytes(holder, first, samples * sizeof(T), storage));
      },
      std::make_index_sequence<std::tuple_size_v<SampleTypes>>());
}

}  // namespace zem
