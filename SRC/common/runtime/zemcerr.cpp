/*
 * Sends manipulators, line headers and whole lines to standard error, with a NoCancellation held
 * around each write. A manipulator that writes a line break sets the flag that the next value
 * clears to print its header.
 */
#include "common/runtime/zemcerr.h"

#include <array>
#include <iomanip>
#include <tuple>

#include <sys/uio.h>
#include <unistd.h>

#include "common/runtime/threadstate.h"

namespace zem {

constinit ZEMcerr zemcerr;

ZEMcerr& ZEMcerr::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
  const NoCancellation noCancellation;
  // No header goes out here, so a second std::endl in a row leaves a bare empty line.
  std::cerr << manipulator;
  // std::endl is known by what it writes, since its address may differ between libraries.
  if (concat(manipulator) == "\n") atLineStart_ = true;
  return *this;
}

void ZEMcerr::printHeader() const {
  const NoCancellation noCancellation;
  // Formatted apart, so that the '0' fill does not stick to std::cerr.
  std::cerr << concat("--*", std::setfill('0'), std::setw(2), findThreadNumber(), "*-- ",
                      std::string(indentation_, ' '));
}

void printLineQuietly(std::initializer_list<std::string_view> pieces) noexcept {
  std::array<iovec, 9> parts;
  std::size_t n = 0;
  for (const std::string_view piece : pieces) {
    // The ninth slot stays free for the line break.
    if (n == parts.size() - 1) break;
    parts[n++] = {const_cast<char*>(piece.data()), piece.size()};
  }
  static char lineBreak = '\n';
  parts[n++] = {&lineBreak, 1};
  const NoCancellation noCancellation;
  std::ignore = ::writev(STDERR_FILENO, parts.data(), static_cast<int>(n));
}

}  // namespace zem
