#pragma once

#include "SWIG3D/frame/module.h"

namespace zem {

/// Declares an error class, made from those parameters. Its repr is its summary.
template <class Error, class... Parameters>
Class<Error> errorType(Module& m) {
  return m.type<Error>()
      .template derives<ErrError>()
      .template init<Parameters...>()
      .destructor()
      .def("__repr__", &Error::summary);
}

}  // namespace zem
