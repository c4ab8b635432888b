/*
 * Binds the vector of doubles with its arithmetic, saving and loading. Most methods change the
 * receiver in place, while clone returns a vector of its own.
 */
#include "common/values/doublevec.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(doublevec_mod, m) {
  // Sizes and indices arrive as Python ints, so they pass checkedSize or checkedIndex before they
  // reach the vector. In axpy the receiver is y: with a = 2, x = (1, 2) and y = (10, 20), y
  // becomes (12, 24).
  m.type<DoubleVec>()
      .factory([](int n) { return std::make_unique<DoubleVec>(checkedSize(n)); })
      .destructor()
      .def("__repr__", [](const DoubleVec& v) { return concat("DoubleVec(", v.size(), ')'); })
      .def("size", [](const DoubleVec& v) { return v.size(); })
      .def("resize", [](DoubleVec& v, int n) { v.resize(checkedSize(n)); })
      .def("clear", [](DoubleVec& v) { v.clear(); })
      .def("clone", [](const DoubleVec& v) { return v; })
      .def("copy_inplace", [](DoubleVec& target, const DoubleVec& source) { target = source; })
      .def("zero", [](DoubleVec& v) { zero(v); })
      .def("unit", &DoubleVec::unit)
      .def("increment", [](DoubleVec& v, int i, double x) { v[checkedIndex(i, v.size())] += x; })
      .def("scale", [](DoubleVec& v, double a) { scale(a, v); })
      .def("axpy", [](DoubleVec& y, double a, const DoubleVec& x) { axpy(a, x, y); })
      .def("dot", [](const DoubleVec& a, const DoubleVec& b) { return dot(a, b); })
      .def("norm", &DoubleVec::norm)
      .def("sorted", &DoubleVec::sorted)
      .def("save", &DoubleVec::save, takes<2, FileName>)
      .def("load", &DoubleVec::load)
      .def("dump", &DoubleVec::dump);
}

}  // namespace zem
