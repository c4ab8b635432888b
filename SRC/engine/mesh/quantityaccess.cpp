// The members of Field and Equation that reach into nodes and elements.
#include <typeinfo>

#include "engine/mesh/element.h"

namespace zem {

// A scalar field ignores the component, so no value of it throws. Otherwise it is checked against
// ndof() and added: offset 3 and component 1 give 4. A field that is not defined at the point
// throws ErrNoSuchField.
int Field::localindex(const PointData& point, int component) const {
  const int offset = point.dofs().offset(*this);
  return kind_ == Components::Kind::scalar ? offset : offset + checkedIndex(component, ndof());
}

DegreeOfFreedom& Field::operator()(const PointData& point, int component) const {
  return *point.dofs().entries()[localindex(point, component)];
}

double Field::value(const FEMesh& mesh, const PointData& point, int component) const {
  return (*this)(point, component).value(mesh);
}

void Field::setvalue(FEMesh& mesh, const PointData& point, int component, double value) const {
  (*this)(point, component).setValue(mesh, value);
}

// Where the field is not defined, the result stays as newOutputValue() made it, and nothing is
// thrown.
OutputValue Field::output(const FEMesh& mesh, const PointData& point) const {
  OutputValue result = newOutputValue();
  if (point.hasField(*this)) {
    for (int i = 0; i < ndof(); ++i) result.values()[i] = value(mesh, point, i);
  }
  return result;
}

void Field::setValueFromOutputValue(FEMesh& mesh, const PointData& point,
                                    const OutputValue& value) const {
  // Both checks come before the first write, so a value of the wrong kind or with too few
  // components changes nothing. Surplus components are ignored.
  if (value.valuePtr()->components().kind != kind_) throw std::bad_cast();
  if (value.dim() < ndof()) throw ErrProgrammingError(concat("Too few components for ", *this));
  for (int i = 0; i < ndof(); ++i) setvalue(mesh, point, i, value.values()[i]);
}

// Unlike for a scalar field, the component is checked even if there is only one.
int Equation::localindex(const PointData& point, int component) const {
  return point.equations().offset(*this) + checkedIndex(component, ndof());
}

NodalEquation& Equation::nodaleqn(const PointData& point, int component) const {
  return *point.equations().entries()[localindex(point, component)];
}

SmallSystem Flux::initializeSystem(const Element& element) const {
  return SmallSystem(ndof(), element.ndof());
}

SmallSystem Equation::initializeSystem(const Element& element) const {
  return SmallSystem(ndof(), element.ndof());
}

int Equation::integration_order(const Element& element) const { return element.shapefun_degree(); }

// Goes by the degree of the shape functions' derivatives, where the base class goes by that of the
// functions themselves.
int DivergenceEquation::integration_order(const Element& element) const {
  return element.dshapefun_degree();
}

}  // namespace zem
