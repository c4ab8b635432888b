/*
 * Narrows sizes to the int that the Fortran interfaces take, and throws where one would not fit.
 */
#include "common/values/blas.h"

#include <utility>

#include "common/runtime/zemerror.h"

namespace zem::blas {

int count(std::size_t size) {
  if (!std::in_range<int>(size)) {
    throw ErrProgrammingError(concat(size, " entries are too many for BLAS."));
  }
  return static_cast<int>(size);
}

}  // namespace zem::blas
