/*
 * Lets Python make colour tolerances and ask whether they contain a colour. The template declares
 * what the kinds share, and each caller adds its constructor.
 */
#include "common/values/colordifference.h"

#include "SWIG3D/frame/module.h"

namespace zem {

// Returns the declaration so that the caller can chain init onto it.
template <class Delta>
static Class<Delta> tolerance(Module& m) {
  return m.type<Delta>()
      .template derives<ColorDifference>()
      .destructor()
      .def("contains", &Delta::contains);
}

ZEM_MODULE(colordifference_mod, m) {
  m.type<ColorDifference>();
  tolerance<DeltaRGB>(m).init<double, double, double>();
  tolerance<DeltaGray>(m).init<double>();
  tolerance<DeltaHSV>(m).init<double, double, double>();
}

}  // namespace zem
