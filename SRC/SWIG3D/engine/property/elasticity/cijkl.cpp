/*
 * Registers the tensor Cijkl with Python. Elements are reached by four indices or by a Voigt pair,
 * through overloads of at that return references.
 */
#include "engine/tensors/cijkl.h"
#include "SWIG3D/frame/module.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

ZEM_MODULE(cijkl_mod, m) {
  // __mul__ multiplies by the matrix's tensor() and wraps the product in a new SymmMatrix3.
  m.type<Cijkl>()
      .freedByShadow()
      .init<>()
      .def("clear", &Cijkl::clear)
      .def("get", [](Cijkl& c, int i, int j, int k, int l) { return c.at(i, j, k, l); })
      .def("set", [](Cijkl& c, int i, int j, int k, int l, double x) { c.at(i, j, k, l) = x; })
      .def("getvoigt", [](Cijkl& c, int a, int b) { return c.at(a, b); })
      .def("setvoigt", [](Cijkl& c, int a, int b, double x) { c.at(a, b) = x; })
      .def("__mul__", [](Cijkl& c, const SymmMatrix3& e) { return SymmMatrix3(c * e.tensor()); });
}

}  // namespace zem
