// The in-place arithmetic that Python has on every kind of output value.
#pragma once

#include "SWIG3D/frame/module.h"
#include "engine/tensors/outputval.h"

namespace zem {

/// Declares a kind of OutputVal, with _mul, _add and _sub.
template <class Kind>
Class<Kind> outputKind(Module& m) {
  return m.type<Kind>()
      .template derives<OutputVal>()
      .def("_mul", [](Kind& value, double factor) { value *= factor; })
      .def("_add", [](Kind& value, const Kind& other) { value += other; })
      .def("_sub", [](Kind& value, const Kind& other) { value -= other; });
}

}  // namespace zem
