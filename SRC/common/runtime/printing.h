// Text of anything that a stream can print.
#pragma once

#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zem {

/// The elements between blanks, to 20 digits, with a line break after indices 10, 20, 30 and so on.
/// Saved vectors have this format.
template <class T>
std::ostream& operator<<(std::ostream& os, const std::vector<T>& values) {
  const auto precision = os.precision(20);
  for (std::size_t i = 0; i < values.size(); ++i) {
    os << (i > 0 ? " " : "") << values[i];
    if (i > 0 && i % 10 == 0) os << '\n';
  }
  os.precision(precision);
  return os;
}

/// The text of a string stream. One goes bad only where memory ran out, and its text is then cut
/// short, so that throws std::bad_alloc instead.
inline std::string streamText(std::ostringstream&& os) {
  if (os.bad()) throw std::bad_alloc();
  return std::move(os).str();
}

/// What `value` writes to a fresh stream: a double has six significant digits.
template <class T>
std::string to_string(const T& value) {
  std::ostringstream os;
  os << value;
  return streamText(std::move(os));
}

/// The texts of all the pieces, joined: concat("Node ", 7, " is at ", point).
template <class... Pieces>
std::string concat(const Pieces&... pieces) {
  std::ostringstream os;
  (os << ... << pieces);
  return streamText(std::move(os));
}

}  // namespace zem
