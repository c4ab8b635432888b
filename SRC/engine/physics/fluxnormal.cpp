/*
 * Reads and prints a value of one or three numbers; size_ decides which, so index 1 of a scalar
 * throws although values_ has room for it.
 */
#include "engine/physics/fluxnormal.h"

#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {

double FluxNormal::operator[](int component) const {
  if (component < 0 || component >= size_) {
    throw ErrProgrammingError(concat("Bad index for ", kindName()));
  }
  return values_[component];
}

std::ostream& operator<<(std::ostream& os, const FluxNormal& normal) {
  os << normal.kindName();
  return normal.size_ == 1 ? os << '(' << normal[0] << ')' : os << normal.values_;
}

}  // namespace zem
