/*
 * Registers Rank3Tensor with Python, with element access by three indices.
 */
#include "engine/tensors/rank3tensor.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(rank3tensor_mod, m) {
  // equalp gives an int, 1 for equal and 0 otherwise. __imul__ scales the tensor in place and
  // returns a new tensor object with the result.
  m.type<Rank3Tensor>()
      .init<>()
      .destructor()
      .def("size", [](const Rank3Tensor&) { return Rank3Tensor::size(); })
      .def("get", [](Rank3Tensor& t, int i, int j, int k) { return t.at(i, j, k); })
      .def("set", [](Rank3Tensor& t, int i, int j, int k, double x) { t.at(i, j, k) = x; })
      .def("equalp", [](const Rank3Tensor& a, const Rank3Tensor& b) { return int(a == b); })
      .def("__imul__", [](Rank3Tensor& t, double x) { return Rank3Tensor(t *= x); });
}

}  // namespace zem
