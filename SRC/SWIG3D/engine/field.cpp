/*
 * Publishes the fields to Python, with module functions that count them and look up the compound
 * ones. Field carries the shared methods, and the concrete kinds add little more than a
 * constructor.
 */
#include "engine/physics/field.h"

#include "SWIG3D/frame/module.h"
#include "engine/material/property.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {

// Declares a concrete kind below Field and returns its class, so that the caller can chain further
// bases and a constructor.
template <class Kind>
static Class<Kind> kind(Module& m) {
  return m.type<Kind>().template derives<Field>().def("classname", &Field::classname);
}

ZEM_MODULE(field_mod, m) {
  m.def("countFields", Field::count);
  m.def("countCompoundFields", countCompoundFields);
  m.def("getCompoundFieldByIndex", getCompoundFieldByIndex);
  // registerProperty, is_defined and is_active turn the call round: Python asks the field, but the
  // property or subproblem does the work with the field as its argument.
  m.type<Field>()
      .def("name", &Field::name)
      .def("objectid", &Field::objectid)
      .def("index", &Field::index)
      .def("ndof", &Field::ndof)
      .def("classname", &Field::classname)
      .def("time_derivative", &Field::time_derivative)
      .def("registerProperty", [](const Field& field, Property& p) { p.require_field(field); })
      .def("is_defined", [](const Field& field, const CSubProblem& s) { return s.is_defined_field(field); })
      .def("is_active", [](const Field& field, const CSubProblem& s) { return s.is_active_field(field); })
      .def("dof", &Field::operator())
      .def("value", &Field::value)
      .def("setvalue", &Field::setvalue)
      .def("output", &Field::output)
      .def("setValueFromOutputValue", &Field::setValueFromOutputValue)
      .def("newOutputValue", &Field::newOutputValue)
      .def("getIndex", &Field::getIndex)
      .def("componenttype", &Field::componenttype)
      .def("iterator", &Field::iterator)
      .def("iterator_all", &Field::iterator_all);
  // Neither this type nor Field has a constructor entry; Python makes fields through the kinds
  // below.
  m.type<CompoundField>().derives<Field>();
  kind<ScalarField>(m).derives<CompoundField>().init<std::string>();
  kind<TwoVectorField>(m).derives<CompoundField>().init<std::string>();
  kind<ThreeVectorField>(m).derives<CompoundField>().init<std::string>();
  kind<SymmetricTensorField>(m).init<std::string>();
  kind<VectorFieldBase>(m).init<std::string, int>();
}

}  // namespace zem
