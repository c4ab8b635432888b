// Text of anything that a stream can print.
#pragma once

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

/// What `value` writes to a fresh stream: a double has six significant digits.
template <class T>
std::string to_string(const T& value) {
  std::ostringstream os;
  os << value;
  return std::move(os).str();
}

/// The texts of all the pieces, joined: concat("Node ", 7, " is at ", point).
template <class... Pieces>
std::string concat(const Pieces&... pieces) {
  std::ostringstream os;
  (os << ... << pieces);
  return std::move(os).str();
}

}  // namespace zem
