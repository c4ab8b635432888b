#include "SWIG3D/engine/skeletonconversions.h"

namespace zem {

ZEM_MODULE(cskeletonselectable_mod, m) {
  m.constant("MAP_DOWN", MAP_DOWN);
  m.constant("MAP_UP", MAP_UP);
  m.def("peekUID", peekUID);

  using Selectable = CSkeletonSelectable;
  m.type<Selectable>()
      .def("getUid", &Selectable::getUid)
      .def("__hash__", &Selectable::getUid)
      .def("__eq__", [](const Selectable& a, const Selectable& b) { return &a == &b; })
      .def("last_child", &Selectable::last_child<>, returns<Face>)
      .def("last_parent", &Selectable::last_parent<>, returns<Face>)

      .def("center", &Selectable::center, returns<PointerString>)
      .def("active", &Selectable::active)
      .def("getCellType", &Selectable::getCellType, returns<PointerString>)
      .def("getPointIds", &Selectable::getPointIds)
      .def("getVtkCell", &Selectable::getVtkCell)

      .def("isSelected", &Selectable::isSelected)
      .def("local_select", &Selectable::local_select)
      .def("local_deselect", &Selectable::local_deselect)

      .def("groupNames", &Selectable::groupNames)
      .def("is_in_group", &Selectable::is_in_group)
      .def("add_group_to_local", &Selectable::add_group_to_local)
      .def("remove_group_from_local", &Selectable::remove_group_from_local);

  using MultiNode = CSkeletonMultiNodeSelectable;
  m.type<MultiNode>()
      .derives<Selectable>()
      .def("nnodes", &MultiNode::nnodes)
      .def("getNodes", &MultiNode::getNodes, returns<ObjectList>)
      .def("getNodeIndexIntoList", &MultiNode::getNodeIndexIntoList);
}

}  // namespace zem
