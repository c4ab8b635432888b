/*
 * Publishes the invariants to Python as callable classes. Those made without arguments go through
 * one helper, while Eigenvalue takes a number that EigenValueRank reads from a Python object.
 */
#include "engine/tensors/invariant.h"
#include "SWIG3D/frame/module.h"

namespace zem {

namespace {

/// What the object's method "index" returns; -1, which is refused, if that fails.
struct EigenValueRank {
  static int convert(const Argument& argument) try {
    return numberFrom<int>(checked(PyObject_CallObject(attributeOf(argument.object, "index").get(), nullptr)).get());
  } catch (const PythonError&) {
    // The pending error must be cleared, or Python would still have it set while the conversion
    // carries on with a normal value.
    PyErr_Clear();
    return -1;
  }
};

template <class Kind>
void invariant(Module& m, std::string_view name) {
  m.type<Kind>(name).template derives<Invariant>().init();
}

}  // namespace

ZEM_MODULE(invariant_mod, m) {
  m.type<Invariant>().def("__call__", &Invariant::operator());
  m.type<Eigenvalue>().derives<Invariant>().init<int>(takes<1, EigenValueRank>);
  invariant<Magnitude>(m, "Magnitude");
  invariant<MatrixTrace>(m, "MatrixTrace");
  invariant<Determinant>(m, "Determinant");
  invariant<SecondInvariant>(m, "SecondInvariant");
  invariant<Deviator>(m, "Deviator");
}

}  // namespace zem
