/*
 * Binds the general symmetric matrix, whose size is given at construction, and SymmMatrix3, which
 * derives from it and is built from six doubles. Entries of either are read and written by a pair
 * of indices through at.
 */
#include "engine/tensors/symmmatrix.h"

#include "SWIG3D/engine/outputarithmetic.h"

namespace zem {

ZEM_MODULE(symmmatrix_mod, m) {
  m.def("newSymTensorOutputValue", newSymTensorOutputValue);
  // In the comparisons, argument 2 is b, as the matrix itself counts as argument 1. A null b is
  // tested before it is dereferenced: __eq__ then gives false and __ne__ true.
  m.type<SymmMatrix>()
      .init<int>()
      .destructor()
      .def("size", &SymmMatrix::size)
      .def("get", &SymmMatrix::at)
      .def("set", [](SymmMatrix& a, int i, int j, double x) { a.at(i, j) = x; })
      .def("__eq__", [](SymmMatrix& a, SymmMatrix* b) { return b && a == *b; }, nullable<2>)
      .def("__ne__", [](SymmMatrix& a, SymmMatrix* b) { return !b || a != *b; }, nullable<2>)
      // Scales the matrix itself, and returns a copy of it.
      .def("__imul__", [](SymmMatrix& a, double factor) -> SymmMatrix { return a *= factor; });
  outputKind<SymmMatrix3>(m)
      .derives<SymmMatrix>()
      .init<double, double, double, double, double, double>()
      .destructor()
      .def("trace", &SymmMatrix3::trace)
      .def("determinant", &SymmMatrix3::determinant)
      .def("secondInvariant", &SymmMatrix3::secondInvariant)
      .def("deviator", &SymmMatrix3::deviator)
      .def("maxEigenvalue", &SymmMatrix3::maxEigenvalue)
      .def("midEigenvalue", &SymmMatrix3::midEigenvalue)
      .def("minEigenvalue", &SymmMatrix3::minEigenvalue)
      .def("contract", &SymmMatrix3::contract)
      .def("getIterator", &SymmMatrix3::getIterator);
}

}  // namespace zem
