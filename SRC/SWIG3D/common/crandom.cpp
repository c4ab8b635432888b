/*
 * Binds the native random number functions and their seeding for Python.
 */
#include "SWIG3D/frame/module.h"
#include "common/runtime/random.h"

namespace zem {

ZEM_MODULE(crandom_mod, m) {
  m.def("rndmseed", rndmseed);
  m.def("irndm", irndm);
  m.def("rndm", rndm);
  m.def("randomInts", randomInts);
}

}  // namespace zem
