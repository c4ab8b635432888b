#include "common/values/blas.h"

#include <utility>

#include "common/runtime/zemerror.h"

// Null with any BLAS but OpenBLAS.
extern "C" [[gnu::weak]] void openblas_set_num_threads(int count);

namespace zem::blas {
namespace {

// OpenBLAS shares long sums and large factorisations among its own threads, so their rounding would
// depend on the number of cores. This holds for every user of OpenBLAS in the process.
[[gnu::constructor]] void stayOnTheCallingThread() {
  if (openblas_set_num_threads) openblas_set_num_threads(1);
}

}  // namespace

int count(std::size_t size) {
  if (!std::in_range<int>(size)) {
    throw ErrProgrammingError(concat(size, " entries are too many for BLAS."));
  }
  return static_cast<int>(size);
}

}  // namespace zem::blas
