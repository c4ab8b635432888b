/*
 * Gives a node's text form, its displaced position and the names of its fields, passing over
 * fields that are not defined at the node.
 */
#include "engine/mesh/node.h"

#include <ostream>

#include "engine/physics/field.h"

namespace zem {

std::ostream& operator<<(std::ostream& os, const Node& node) {
  return os << '[' << node.index() << "] " << node.position();
}

Coord3D FuncNode::displaced_position(const FEMesh& mesh, double factor) const {
  const Field* const field = Field::find("Displacement");
  if (!field || field->ndof() != 3 || !hasField(*field)) return position();
  const auto u = dofs().entries(*field);
  // Works by component: position 1, factor 2 and displacement 0.5 give 2.
  return position() + factor * Coord3D::generate([&](int i) { return u[i]->value(mesh); });
}

std::vector<std::string> FuncNode::fieldNames() const {
  std::vector<std::string> names;
  for (const Field* field : CompoundField::allcompoundfields()) {
    if (hasField(*field)) names.push_back(field->name());
  }
  return names;
}

}  // namespace zem
