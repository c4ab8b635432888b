/*
 * Finds a field's degrees of freedom at a node and reads or writes their values in a mesh. Access
 * to one component runs through localindex() and operator(), and the functions for whole values
 * loop over that. Compound fields are picked out of the list of all fields at each call.
 */
#include "engine/physics/field.h"

#include <ostream>
#include <typeinfo>

#include "engine/mesh/pointdata.h"

namespace zem {

Field::Field(std::string name, Components components, std::string_view classname)
    : Quantity(this, std::move(name), components.size),
      kind_(components.kind),
      classname_(classname) {}

std::ostream& operator<<(std::ostream& os, const Field& field) { return os << field.name(); }

std::vector<CompoundField*> CompoundField::allcompoundfields() {
  std::vector<CompoundField*> compounds;
  for (Field* field : all()) {
    // Time derivatives are plain fields, so the cast gives null for them.
    if (auto* compound = dynamic_cast<CompoundField*>(field)) compounds.push_back(compound);
  }
  return compounds;
}

int countCompoundFields() { return static_cast<int>(CompoundField::allcompoundfields().size()); }

CompoundField& getCompoundFieldByIndex(int index) {
  const auto compounds = CompoundField::allcompoundfields();
  // The index counts compound fields only: the second has index 1 here, whatever its index among
  // all fields. The reference outlives the local list, which holds just pointers.
  return *compounds[checkedIndex(index, compounds.size())];
}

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

OutputValue Field::output(const FEMesh& mesh, const PointData& point) const {
  OutputValue result = newOutputValue();
  // Without this test, value() would throw at a node that lacks the field.
  if (point.hasField(*this)) {
    for (int i = 0; i < ndof(); ++i) result.values()[i] = value(mesh, point, i);
  }
  return result;
}

void Field::setValueFromOutputValue(FEMesh& mesh, const PointData& point,
                                    const OutputValue& value) const {
  if (value.valuePtr()->components().kind != kind_) throw std::bad_cast();
  // Both checks precede the first write, so a rejected value leaves the mesh as it was. Extra
  // components pass and are ignored.
  if (value.dim() < ndof()) throw ErrProgrammingError(concat("Too few components for ", *this));
  for (int i = 0; i < ndof(); ++i) setvalue(mesh, point, i, value.values()[i]);
}

}  // namespace zem
