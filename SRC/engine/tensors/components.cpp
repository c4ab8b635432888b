/*
 * Translates between component numbers and the letters x, y and z, with tensor pairs going through
 * voigt so that "zx" and "xz" both give 4.
 */
#include "engine/tensors/components.h"

#include "common/runtime/zemerror.h"

namespace zem {

int Components::numberOf(std::string_view name) const {
  const auto axis = [name](std::size_t letter) {
    // The length is tested first, so a name that is too short throws instead of being read past
    // its end.
    if (letter >= name.size() || name[letter] < 'x' || name[letter] > 'z') {
      throw ErrProgrammingError(concat("Unknown component \"", name, '"'));
    }
    return name[letter] - 'x';
  };
  if (kind == Kind::scalar) return 0;
  return kind == Kind::vector ? axis(0) : voigt(axis(0), axis(1));
}

std::string_view Components::nameOf(int component) const {
  static constexpr std::array axes{"x", "y", "z"};
  static constexpr std::array pairs{"xx", "yy", "zz", "yz", "xz", "xy"};
  if (kind == Kind::scalar) return "";
  // Checked against the table of names, not against size, so a two-component vector still has a
  // name for 2.
  return kind == Kind::vector ? axes[checkedIndex(component, axes.size())]
                              : pairs[checkedIndex(component, pairs.size())];
}

}  // namespace zem
