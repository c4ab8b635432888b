// The lists of trackers that the modules over skeletons take.
#pragma once

#include "SWIG3D/engine/skeletonconversions.h"
#include "engine/skeleton/trackers/grouptracker.h"
#include "engine/skeleton/trackers/pinning.h"

namespace zem {

// Each item is converted as a ShadowObject, so it needs a "this" attribute: a bare pointer string
// in the list raises AttributeError. A tuple of trackers is refused with the message below, since
// only a list is accepted.
template <>
struct FromPython<CSelectionTrackerVector>
    : ListArgument<"Error in CSelectionTrackerVector typemap.  Python list required.",
                   ShadowObject> {};
template <>
struct FromPython<CGroupTrackerVector>
    : ListArgument<"Error in CGroupTrackerVector typemap.  Python list required.",
                   ShadowObject> {};
template <>
struct FromPython<CPinnedNodeTrackerVector>
    : ListArgument<"Error in CPinnedNodeTrackerVector typemap. Python list required.",
                   ShadowObject> {};

}  // namespace zem
