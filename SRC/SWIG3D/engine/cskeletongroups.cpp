/*
 * Binds the trackers of skeleton groups: a base that gives a group's members as a list, a tracker
 * that adds, fills, renames and clears groups, and a deputy built from another tracker. Python
 * makes a CGroupTracker empty, or gets one for a given skeleton from _groupTrackerFor.
 */
#include "SWIG3D/engine/trackerconversions.h"

namespace zem {

ZEM_MODULE(cskeletongroups_mod, m) {
  m.type<CGroupTrackerBase>()
      .def("get_group", &CGroupTrackerBase::get_group, returns<ObjectList>);

  m.type<CGroupTracker>()
      .derives<CGroupTrackerBase>()
      .freedByShadow()
      .init<>()
      .repr()
      .def("sheriff", &CGroupTracker::sheriff)
      .def("add_group", &CGroupTracker::add_group)
      .def("clear_group", &CGroupTracker::clear_group)
      .def("remove_group", &CGroupTracker::remove_group)
      .def("rename_group", &CGroupTracker::rename_group)
      .def("get_group_size", &CGroupTracker::get_group_size)
      .def("add", &CGroupTracker::add)
      .def("remove", &CGroupTracker::remove);

  // The tracker of a skeleton's groups, which its calls hold the skeleton's microstructure for.
  m.def("_groupTrackerFor",
        [](const CSkeletonBase& skeleton) { return std::make_unique<CGroupTracker>(skeleton); });

  // The constructor takes the base type, so a CGroupTracker or another deputy can be the source.
  m.type<CDeputyGroupTracker>()
      .derives<CGroupTrackerBase>()
      .freedByShadow()
      .init<CGroupTrackerBase&>();
}

}  // namespace zem
