// Diagnostic output on the standard error stream.
//
// None of it is a cancellation point: a thread that was cancelled in the middle of a write would
// leave std::cerr failed for all.
#pragma once

#include <atomic>
#include <initializer_list>
#include <iostream>
#include <string_view>

#include "common/runtime/cancellation.h"
#include "common/runtime/printing.h"

namespace zem {

/// The debug stream: std::cerr, with a header before each line. Only std::endl ends a line; a line
/// break in a text does not. The lines of several threads may interleave.
class ZEMcerr {
public:
  template <class T>
  ZEMcerr& operator<<(const T& value) {
    const NoCancellation noCancellation;
    if (atLineStart_.exchange(false)) printHeader();
    std::cerr << value;
    return *this;
  }
  ZEMcerr& operator<<(std::ostream& (*manipulator)(std::ostream&));

  /// "--*03*-- " for thread number 3, and then the indentation.
  void printHeader() const;

private:
  friend class ZEMcerrIndent;
  std::atomic<bool> atLineStart_ = true;
  std::atomic<int> indentation_ = 0;
};

extern constinit ZEMcerr zemcerr;

/// Indents the lines of zemcerr until the scope ends.
class [[nodiscard]] ZEMcerrIndent {
public:
  explicit ZEMcerrIndent(int blanks = 2) : blanks_(blanks) { zemcerr.indentation_ += blanks_; }
  ~ZEMcerrIndent() { zemcerr.indentation_ -= blanks_; }
  ZEMcerrIndent(const ZEMcerrIndent&) = delete;
  ZEMcerrIndent& operator=(const ZEMcerrIndent&) = delete;

private:
  int blanks_;
};

/// Writes the pieces as one line, without a header, and without allocating: for a clean-up that
/// fails while memory is short, or while its scope ends by another exception. A failed write is
/// ignored. At most eight pieces are written.
void printLineQuietly(std::initializer_list<std::string_view> pieces) noexcept;

/// Writes the pieces as one line, without a header. Library code uses this in place of std::cerr.
template <class... Pieces>
void printErrorLine(const Pieces&... pieces) {
  const NoCancellation noCancellation;
  std::cerr << concat(pieces..., '\n');
}

}  // namespace zem
