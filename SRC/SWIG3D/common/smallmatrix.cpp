/*
 * Binds a matrix of doubles. scale, madd and msub change the receiver; copy and mmult return a new
 * matrix.
 */
#include "common/values/smallmatrix.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(smallmatrix_mod, m) {
  // getitem and setitem both go through at, so they treat indices alike. In mmult the receiver is
  // the left factor.
  m.type<SmallMatrix>()
      .init<int, int>()
      .destructor()
      .def("copy", [](const SmallMatrix& a) { return a; })
      .def("clear", &SmallMatrix::clear)
      .def("getitem", &SmallMatrix::at)
      .def("setitem", [](SmallMatrix& a, int i, int j, double x) { a.at(i, j) = x; })
      .def("scale", [](SmallMatrix& a, double factor) { a *= factor; })
      .def("madd", [](SmallMatrix& a, const SmallMatrix& b) { a += b; })
      .def("msub", [](SmallMatrix& a, const SmallMatrix& b) { a -= b; })
      .def("mmult", [](const SmallMatrix& a, const SmallMatrix& b) { return a * b; })
      .def("solve", &SmallMatrix::solve);
}

}  // namespace zem
