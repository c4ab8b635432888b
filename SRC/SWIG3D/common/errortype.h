#pragma once

#include "SWIG3D/frame/module.h"

namespace zem {

/// Declares an error class, made from those parameters, converted as `tags` say. Its repr is its
/// summary.
template <class Error, class... Parameters>
Class<Error> errorType(Module& m, auto... tags) {
  return m.type<Error>()
      .template derives<ErrError>()
      .template init<Parameters...>(tags...)
      .destructor()
      .def("__repr__", &Error::summary);
}

}  // namespace zem
