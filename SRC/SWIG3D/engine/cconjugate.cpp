/*
 * Binds CConjugatePair, which Python builds from an equation and a field, each followed by its
 * index, compares with == and frees with its shadow. The getters give the parts back.
 */
#include "engine/subproblem/cconjugate.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(cconjugate_mod, m) {
  m.type<CConjugatePair>()
      .freedByShadow()
      .init<const Equation&, const FieldIndex&, const Field&, const FieldIndex&>()
      .def("__eq__", &CConjugatePair::operator==)
      .def("get_field", &CConjugatePair::get_field)
      .def("get_field_component", &CConjugatePair::get_field_component)
      .def("get_equation", &CConjugatePair::get_equation, returns<Face>)
      .def("get_equation_component", &CConjugatePair::get_equation_component);
}

}  // namespace zem
