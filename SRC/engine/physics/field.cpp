#include "engine/physics/field.h"

#include <ostream>

namespace zem {

Field::Field(std::string name, Components components, std::string_view classname)
    : Quantity(this, std::move(name), components.size),
      kind_(components.kind),
      classname_(classname) {}

std::ostream& operator<<(std::ostream& os, const Field& field) { return os << field.name(); }

std::vector<CompoundField*> CompoundField::allcompoundfields() {
  std::vector<CompoundField*> compounds;
  for (Field* field : all()) {
    if (auto* compound = dynamic_cast<CompoundField*>(field)) compounds.push_back(compound);
  }
  return compounds;
}

int countCompoundFields() { return static_cast<int>(CompoundField::allcompoundfields().size()); }

CompoundField& getCompoundFieldByIndex(int index) {
  const auto compounds = CompoundField::allcompoundfields();
  return *compounds[checkedIndex(index, compounds.size())];
}

}  // namespace zem
