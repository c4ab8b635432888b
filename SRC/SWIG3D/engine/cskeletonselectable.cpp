/*
 * Binds what the parts of a skeleton have in common: identity, parents and children, selection,
 * group membership and drawing cells. Beside them stand the trackers that hold selections. A
 * selection can be changed on the object itself or through a tracker: add and implied_select work
 * on the tracker, while write and clearskeleton change the flags of its members.
 */
#include "SWIG3D/engine/trackerconversions.h"
#include "common/IO/layers/celllayers.h"
#include "engine/skeleton/trackers/trackerdisplay.h"

namespace zem {

ZEM_MODULE(cskeletonselectable_mod, m) {
  m.constant("MAP_DOWN", MAP_DOWN);
  m.constant("MAP_UP", MAP_UP);
  m.def("peekUID", peekUID);

  using Selectable = CSkeletonSelectable;
  // Equality compares addresses and the hash is the uid. Two Python wrappers of one C++ object are
  // therefore equal and hash alike, and act as one key in a dict or set, while two separate
  // objects stay unequal even if their contents match. Any change to one of the two methods has to
  // keep this agreement.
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
      .def("select", zem::select)
      .def("deselect", deselect)

      .def("groupNames", &Selectable::groupNames)
      .def("is_in_group", &Selectable::is_in_group)
      .def("add_group_to_local", &Selectable::add_group_to_local)
      .def("remove_group_from_local", &Selectable::remove_group_from_local)
      .def("add_to_group", add_to_group)
      .def("remove_from_group", remove_from_group);

  using MultiNode = CSkeletonMultiNodeSelectable;
  m.type<MultiNode>()
      .derives<Selectable>()
      .def("nnodes", &MultiNode::nnodes)
      .def("getNodes", &MultiNode::getNodes, returns<ObjectList>)
      .def("getNodeIndexIntoList", &MultiNode::getNodeIndexIntoList);

  m.def("getTrackerCount", getTrackerCount);
  m.def("rebuildLayerCells", rebuildLayerCells);
  m.type<CAbstractTracker>();

  using Tracker = CSelectionTrackerBase;
  // Position 1 is the tracker itself. write and clearskeleton carry the hold on skeletons because
  // they alter objects outside the tracker; clear is bound without it.
  m.type<Tracker>()
      .derives<CAbstractTracker>()
      .destructor()
      .def("sheriff", &Tracker::sheriff)
      .def("get", &Tracker::get, returns<ObjectList>)
      .def("empty", &Tracker::empty)
      .def("size", &Tracker::size)
      // Both set or clear the members' flags.
      .def("write", &Tracker::write, takes<1, Changing<Hold::skeletons>>)
      .def("clearskeleton", &Tracker::clearskeleton, takes<1, Changing<Hold::skeletons>>)
      .def("clear", &Tracker::clear);

  // The constructor bound here takes no skeleton; a tracker for a given skeleton comes from
  // _selectionTrackerFor.
  m.type<CSelectionTracker>()
      .derives<Tracker, CAbstractTracker>()
      .init<>()
      .def("clone", &CSelectionTracker::clone)
      .def("add", &CSelectionTracker::add)
      .def("implied_select", &CSelectionTracker::implied_select);

  // The tracker of a skeleton's selection, which its calls hold the skeleton's microstructure for.
  m.def("_selectionTrackerFor",
        [](const CSkeletonBase& skeleton) { return std::make_unique<CSelectionTracker>(skeleton); });

  // Takes the base type, so either kind of selection tracker can be the source.
  m.type<CDeputySelectionTracker>()
      .derives<Tracker, CAbstractTracker>()
      .init<Tracker&>();
}

}  // namespace zem
