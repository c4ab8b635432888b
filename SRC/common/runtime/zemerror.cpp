/*
 * Renders errors as Python expressions that rebuild them, and takes the place of a programming
 * error from a source_location. The pythonequiv() methods pass their arguments to pythonCall(),
 * which quotes text through escapostrophe() and leaves numbers bare.
 */
#include "common/runtime/zemerror.h"

namespace zem {

std::string escapostrophe(std::string_view text, char quote) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      // Python reads exactly two hex digits after \x, so a digit that follows in the text is not
      // drawn into the escape.
      case '\0': escaped += "\\x00"; break;
      default:
        // With ' as the quote, it's becomes it\'s, while a double quote passes unchanged.
        if (c == '\\' || c == quote) escaped += '\\';
        escaped += c;
    }
  }
  return escaped;
}

ErrProgrammingError::ErrProgrammingError(std::string message, std::source_location where)
    : ErrProgrammingErrorBase(std::move(message), where.file_name(), where.line()) {}

ErrBadIndex::ErrBadIndex(long index, std::string file, int line)
    : ErrProgrammingErrorBase(concat(" Bad Index: ", index), std::move(file), line) {}

ErrBadIndex::ErrBadIndex(long index, std::source_location where)
    : ErrBadIndex(index, where.file_name(), where.line()) {}

std::string ErrUserError::pythonequiv() const { return pythonCall("ErrUserError", summary()); }

std::string ErrSetupError::pythonequiv() const { return pythonCall("ErrSetupError", summary()); }

std::string ErrInterrupted::pythonequiv() const { return pythonCall("ErrInterrupted"); }

std::string ErrResourceShortage::pythonequiv() const {
  return pythonCall("ErrResourceShortage", summary());
}

std::string ErrBoundsError::pythonequiv() const { return pythonCall("ErrBoundsError", summary()); }

std::string ErrProgrammingError::pythonequiv() const {
  // The line number is arithmetic, so it stays unquoted, as in ErrProgrammingError('message',
  // 'a.cpp', 12).
  return pythonCall("ErrProgrammingError", summary(), filename(), lineno());
}

std::string ErrBadIndex::pythonequiv() const { return pythonCall("ErrBadIndex", ""); }

std::string ErrNoProgress::pythonequiv() const { return pythonCall("ErrNoProgress"); }

std::string ErrClickError::pythonequiv() const { return pythonCall("ErrClickError"); }

}  // namespace zem
