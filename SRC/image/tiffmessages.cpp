#include "image/tiffmessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/runtime/printing.h"

namespace zem {
namespace {

/// How libtiff's words begin or end where the same reason has several wordings: of the codecs
/// that find their stream shorter than the samples asked of them (a fax's codec tells of a row cut
/// short by the code of a row's end, or by the stream's), and of LZW's, whose complaint names a
/// strip even in a tiled file, and there a strip that is not one.
constexpr std::string_view missingSamples[] = {"Not enough data", "Premature EOL", "Premature EOF"};
constexpr std::string_view lzwCutShort = "not terminated with EOI code";
constexpr std::string_view harmlessWarnings[] = {"Assuming 8-bit colormap",
                                                 "The JPEG strip/tile is encoded with progressive"};
constexpr std::string_view readCutShort = "IO error";
/// The words, in lower case, of libtiff's complaints of an allocation that failed, and of those of
/// zlib ("insufficient memory"), libjpeg ("Insufficient memory (case 4)") and liblzma ("cannot
/// allocate memory") that it passes on. Not its refusal of what a JPEG stream would take, which is
/// of the file.
constexpr std::string_view shortMemoryWords[] = {
    "no space for",       "out of memory",   "not enough memory", "insufficient memory",
    "failed to allocate", "cannot allocate", "unable to allocate"};

/// Libtiff's refusal of a value that a tag cannot have, as it reads a directory, in our words for
/// each tag whose values it checks so: the count of ExtraSamples, the others' one value.
constexpr std::string_view badValueFormat = "Bad value %llu for \"%63[^\"]\" tag";
struct BadValue {
  std::string_view tag, before, after;
};
constexpr BadValue badValues[] = {
    {"RowsPerStrip", "its RowsPerStrip is ", ", but a strip holds one row or more"},
    {"SamplesPerPixel", "its SamplesPerPixel is ", ", but a pixel has one sample or more"},
    {"ExtraSamples", "its ExtraSamples name ", " samples, more than its pixels have"},
    {"FillOrder", "its FillOrder is ", ", but only 1 and 2 are known"},
};

/// The reason of a refusal of a tag's value, if the text is one.
std::optional<std::string> reasonOfBadValue(const std::string& text) {
  unsigned long long value = 0;
  char tag[64] = "";
  if (std::sscanf(text.c_str(), badValueFormat.data(), &value, tag) != 2) return {};
  const auto known = std::ranges::find(badValues, std::string_view(tag), &BadValue::tag);
  if (known == std::end(badValues)) {
    return concat("its ", tag, " is ", value, ", which that tag cannot be");
  }
  return concat(known->before, value, known->after);
}

bool startsWithAny(std::string_view text, const auto& starts) {
  return std::ranges::any_of(starts,
                             [&](std::string_view start) { return text.starts_with(start); });
}

}  // namespace

bool tiffComplaintTellsOfShortMemory(std::string_view reason) {
  std::string lower(reason);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::ranges::any_of(shortMemoryWords, [&](std::string_view words) {
    return lower.find(words) != std::string::npos;
  });
}

std::string reasonOfTiffComplaint(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string text(std::max(length, 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  if (const std::string named = concat(tiffHandleName, ": "); text.starts_with(named)) {
    text.erase(0, named.size());
  }
  if (std::optional<std::string> reason = reasonOfBadValue(text)) return *std::move(reason);
  if (startsWithAny(text, missingSamples)) return "some of its samples are missing";
  if (text.ends_with(lzwCutShort)) {
    return "its compressed samples are damaged (their stream is cut short)";
  }
  // A line break, and the indent of the line after it, become a space.
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n') {
      line += text[at];
      continue;
    }
    while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
    if (!line.empty() && !line.ends_with(' ') && at + 1 < text.size()) line += ' ';
  }
  return line;
}

bool tiffWarningRefuses(const char* format, bool decoding) {
  const std::string_view warning = format;
  return (decoding && !startsWithAny(warning, harmlessWarnings)) ||
         warning.starts_with(readCutShort);
}

}  // namespace zem
