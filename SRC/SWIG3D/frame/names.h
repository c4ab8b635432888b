// The names by which Python knows native classes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/python/pointerstring.h"

namespace zem {

/// The name of T in the source, without its scopes. Templates have none.
template <class T>
constexpr std::string_view sourceName() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;  // ... [with T = zem::Lock; ...]
  constexpr std::size_t begin = signature.find("T = ") + 4;
  constexpr auto name = signature.substr(begin, signature.find_first_of(";]", begin) - begin);
  static_assert(name.find('<') == name.npos, "Specialise pythonName for this template instance.");
  return name.substr(name.rfind(':') + 1);
}

/// Specialised for the classes that go by another name in Python.
template <class T>
inline constexpr std::string_view pythonName = sourceName<T>();

template <class T>
const std::string& typeString() {
  static const std::string text = typeStringOf(pythonName<T>);
  return text;
}

/// A string literal as a template argument.
template <std::size_t N>
struct Text {
  constexpr Text(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = literal[i];
  }
  char chars[N]{};
};

/// In place of a conversion: the one that goes with the C++ type, FromPython or ToPython.
struct Usual {};

}  // namespace zem
