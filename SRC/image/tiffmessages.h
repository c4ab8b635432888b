// What libtiff says, sorted. Libtiff tells of a damaged file through its handlers, in words of its
// own format strings; every match of those words is here, so that a change of libtiff's wording
// is mended in one place.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace zem {

/// The name that libtiff is given for the file, which begins some of its complaints.
inline constexpr std::string_view tiffHandleName = "file";

/// The reason that a complaint of libtiff gives, whole and on one line, without the file's name,
/// or ours where it tells of a strip or tile cut short or of a value that a tag cannot have.
std::string reasonOfTiffComplaint(const char* format, va_list arguments);

/// Whether a warning of libtiff tells of a file that is not read true. While the directories are
/// read, warnings are about odd tags, which sound files have too, so only one of a stream cut
/// short counts. While samples are decoded, they are about pixels that a codec had to make up, but
/// for two that sound files give: a palette of entries below 256, which old writers wrote as
/// 8-bit and libtiff takes as such, and JPEG streams of several scans, which libjpeg decodes as it
/// does any other.
bool tiffWarningRefuses(const char* format, bool decoding);

/// Whether a complaint, as reasonOfTiffComplaint gives it, tells of memory that libtiff, or a codec
/// library under it, could not have: it says nothing of the file, which may read on its own.
bool tiffComplaintTellsOfShortMemory(std::string_view reason);

}  // namespace zem
