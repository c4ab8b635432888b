/*
 * Registers OutputVal, its scalar and vector kinds and the holder OutputValue with Python. Access
 * by an IndexP goes through one helper, item, which serves the base class, the vector's reads and
 * writes, and the holder. The classes' own methods are bound directly, and lambdas stand in where
 * Python needs another signature.
 */
#include "engine/tensors/outputval.h"

#include "SWIG3D/engine/outputarithmetic.h"

namespace zem {

// Turns the index into a component number, passes that with dim() through itemIndex, and returns a
// reference into the array of values(). An assignment to the result therefore changes the value
// itself, which __setitem__ relies on.
static double& item(OutputVal& value, const IndexP& index) {
  return value.values()[itemIndex(value.componentOf(index), value.dim())];
}

// Puts brackets round what printComponents writes, so a vector that prints nothing gives [].
static std::string listText(const VectorOutputVal& vector) {
  std::ostringstream os;
  vector.printComponents(os);
  return concat('[', os.str(), ']');
}

ZEM_MODULE(outputval_mod, m) {
  m.def("get_globalOutputValueCount", get_globalOutputValueCount);
  m.type<OutputVal>()
      .destructor()
      .def("dim", &OutputVal::dim)
      .def("__getitem__", item)
      .def("value_list", &OutputVal::value_list, returns<ListOf<>>)
      .def("component_abs", &OutputVal::component_abs)
      .def("component_sqrt", &OutputVal::component_sqrt)
      .def("component_square", &OutputVal::component_square)
      .def("component_pow", &OutputVal::component_pow)
      .def("dot", &OutputVal::dot, returns<Face>)
      .def("one", &OutputVal::one, returns<Face>)
      .def("zero", &OutputVal::zero, returns<Face>)
      .def("clone", &OutputVal::clone, returns<Face>)
      .def("getIterator", &OutputVal::getIterator)
      .def("getIndex", &OutputVal::getIndex);
  outputKind<ScalarOutputVal>(m)
      .init<double>()
      .def("value", [](const ScalarOutputVal& s) { return s.value(); })
      .def("__float__", [](const ScalarOutputVal& s) { return s.value(); })
      .def("__repr__", [](const ScalarOutputVal& s) { return to_string(s.value()); });
  // getItemInt takes a plain integer and goes through checkedIndex with size(), while __getitem__
  // takes an IndexP.
  outputKind<VectorOutputVal>(m)
      .init<int>()
      .def("size", &VectorOutputVal::size)
      .def("getItemInt", [](VectorOutputVal& v, int i) { return v.values()[checkedIndex(i, v.size())]; })
      .def("__getitem__", item)
      .def("__setitem__", [](VectorOutputVal& v, const IndexP& i, double x) { item(v, i) = x; })
      .def("__repr__", listText);
  // _mul and _add change the holder in place and return nothing to Python.
  m.type<OutputValue>()
      .init<const OutputValue&>()
      .destructor()
      .def("dim", &OutputValue::dim)
      .def("__getitem__", [](OutputValue& h, const IndexP& i) { return item(*h.valuePtr(), i); })
      .def("_mul", [](OutputValue& h, double factor) { h *= factor; })
      .def("_add", [](OutputValue& h, const OutputValue& other) { h += other; })
      .def("valueClone", &OutputValue::valueClone, returns<Face>)
      .def("valuePtr", &OutputValue::valuePtr, returns<Face>);
}

}  // namespace zem
