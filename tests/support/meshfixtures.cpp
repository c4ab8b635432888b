/*
 * Builds tetrahedral meshes from skeletons, sets fields node by node from a function of position,
 * and covers a side of the box with triangular interface elements. The element tables for an order
 * are initialised before a master element is looked up, both for the bulk and for a side.
 */
#include "support/meshfixtures.h"

#include <algorithm>

#include "engine/elements/catalogue.h"
#include "engine/physics/field.h"

namespace zem {

std::unique_ptr<FEMesh> makeMesh(CSkeletonBase& skeleton, int order,
                                 const MaterialChooser& materialOf) {
  (order == 1 ? tet4init : tet10_4init)();
  auto mesh = std::make_unique<FEMesh>(skeleton);
  populate_femesh(skeleton, *mesh, getMasterElementByShape(getShape("Tetrahedron"), order, 1),
                  materialOf);
  return mesh;
}

void setField(FEMesh& mesh, const Field& field,
              const std::function<double(const Coord3D&, int)>& value) {
  for (FuncNode* node : mesh.funcnodes()) {
    // The field must exist at a node before a value can be set there.
    if (!node->hasField(field)) node->addField(mesh, field);
    for (int c = 0; c < field.ndof(); ++c) {
      field.setvalue(mesh, *node, c, value(node->position(), c));
    }
  }
}

FaceSet addSide(FEMesh& mesh, int axis, bool upper) {
  const int order = mesh.getElement(0).shapefun_degree();
  (order == 1 ? tri3init : tri6init)();
  const MasterElement& master = getMasterElementByShape(getShape("Triangle"), order, order);
  const double level = upper ? mesh.skeleton().domainSize()[axis] : 0;
  // An exact comparison: it relies on side nodes keeping the box's own coordinate, which a node at
  // 1.0999 on the side 1.1 would not.
  const auto onSide = [&](const Node* node) { return node->position()[axis] == level; };

  FaceSet side(&mesh);
  for (Element* bulk : mesh.elements()) {
    for (const auto [a, b, c] : tet::faces) {
      const std::array corners{&bulk->getCornerNode(a), &bulk->getCornerNode(b),
                               &bulk->getCornerNode(c)};
      // A face lies in the side only if its three corners do.
      if (!std::ranges::all_of(corners, onSide)) continue;
      auto face = buildFaceBoundary(master, corners, *bulk);
      face->setFrontBulk(bulk);
      side.add(mesh.addInterfaceElement(std::move(face)), false);
    }
  }
  return side;
}

}  // namespace zem
