// The errors that the libraries throw. Each has a Python class of the same name and arguments.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/runtime/printing.h"

namespace zem {

/// `text` made safe to stand between two `quote`s in a Python string literal.
std::string escapostrophe(std::string_view text, char quote = '\'');

/// The Python expression name(arguments...), with strings quoted and escaped.
template <class... Arguments>
std::string pythonCall(std::string_view name, const Arguments&... arguments) {
  std::string list;
  [[maybe_unused]] const auto append = [&list]<class T>(const T& argument) {
    if (!list.empty()) list += ", ";
    if constexpr (std::is_arithmetic_v<T>) {
      list += to_string(argument);
    } else {
      list += concat('\'', escapostrophe(argument), '\'');
    }
  };
  (append(arguments), ...);
  return concat(name, '(', list, ')');
}

/// The root of every error.
class ErrError : public std::exception {
public:
  /// One line for people.
  const std::string& summary() const { return summary_; }
  /// More for people, if there is more to say.
  virtual std::string details() const { return {}; }
  /// The Python expression that makes the same error.
  virtual std::string pythonequiv() const = 0;
  /// Throws a copy, as its own most-derived class.
  [[noreturn]] virtual void throw_self() const = 0;

  const char* what() const noexcept override { return summary_.c_str(); }

protected:
  explicit ErrError(std::string summary = {}) : summary_(std::move(summary)) {}

private:
  std::string summary_;
};

/// The base of the concrete error class `Self`.
template <class Self>
class ErrErrorBase : public ErrError {
public:
  explicit ErrErrorBase(std::string summary = {}) : ErrError(std::move(summary)) {}
  [[noreturn]] void throw_self() const override { throw static_cast<const Self&>(*this); }
};

/// The base of the errors that a user's request causes.
template <class Self>
class ErrUserErrorBase : public ErrErrorBase<Self> {
public:
  explicit ErrUserErrorBase(std::string message) : ErrErrorBase<Self>(std::move(message)) {}
};

/// The base of the errors that a program causes. They carry the place of their throw.
template <class Self>
class ErrProgrammingErrorBase : public ErrErrorBase<Self> {
public:
  ErrProgrammingErrorBase(std::string message, std::string file, int line)
      : ErrErrorBase<Self>(std::move(message)), file_(std::move(file)), line_(line) {}

  const std::string& filename() const { return file_; }
  int lineno() const { return line_; }

private:
  std::string file_;
  int line_;
};

/// A request that cannot be carried out as asked.
class ErrUserError : public ErrUserErrorBase<ErrUserError> {
public:
  using ErrUserErrorBase::ErrUserErrorBase;
  std::string pythonequiv() const override;
};

/// The problem as it is set up does not allow the operation.
class ErrSetupError : public ErrUserErrorBase<ErrSetupError> {
public:
  using ErrUserErrorBase::ErrUserErrorBase;
  std::string pythonequiv() const override;
};

/// A long operation was stopped through its progress.
class ErrInterrupted : public ErrUserErrorBase<ErrInterrupted> {
public:
  ErrInterrupted() : ErrUserErrorBase("Interrupted!") {}
  std::string pythonequiv() const override;
};

/// Something that is needed cannot be had, such as a temporary directory.
class ErrResourceShortage : public ErrErrorBase<ErrResourceShortage> {
public:
  using ErrErrorBase::ErrErrorBase;
  std::string pythonequiv() const override;
};

/// A value out of bounds. Only the application layer raises it.
class ErrBoundsError : public ErrErrorBase<ErrBoundsError> {
public:
  using ErrErrorBase::ErrErrorBase;
  std::string pythonequiv() const override;
};

/// An internal inconsistency, or a call that breaks its function's contract.
class ErrProgrammingError : public ErrProgrammingErrorBase<ErrProgrammingError> {
public:
  using ErrProgrammingErrorBase::ErrProgrammingErrorBase;
  explicit ErrProgrammingError(std::string message = {},
                               std::source_location where = std::source_location::current());
  std::string pythonequiv() const override;
};

/// An index outside its range. Only the summary tells the index; the Python text does not.
class ErrBadIndex : public ErrProgrammingErrorBase<ErrBadIndex> {
public:
  ErrBadIndex(long index, std::string file, int line);
  explicit ErrBadIndex(long index, std::source_location where = std::source_location::current());
  std::string pythonequiv() const override;
};

/// The thread has no progress of the name asked for.
class ErrNoProgress : public ErrErrorBase<ErrNoProgress> {
public:
  std::string pythonequiv() const override;
};

/// A pick in the canvas hit nothing.
class ErrClickError : public ErrErrorBase<ErrClickError> {
public:
  std::string pythonequiv() const override;
};

/// Says that a Python exception is pending in the interpreter; that exception is the error.
class PythonError {};

/// `index`, if it lies in [0, size). Otherwise throws ErrBadIndex in the caller's name.
template <class Index, class Size>
constexpr Index checkedIndex(Index index, Size size,
                             std::source_location where = std::source_location::current()) {
  if (std::cmp_less(index, 0) || std::cmp_greater_equal(index, size)) {
    throw ErrBadIndex(static_cast<long>(index), where);
  }
  return index;
}

/// `size`, unless it is negative. Otherwise throws ErrProgrammingError in the caller's name.
inline std::size_t checkedSize(long size,
                               std::source_location where = std::source_location::current()) {
  if (size < 0) throw ErrProgrammingError(concat("Negative size: ", size), where);
  return static_cast<std::size_t>(size);
}

}  // namespace zem
