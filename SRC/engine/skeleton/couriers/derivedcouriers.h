// The couriers that derive their objects from a selection, and yield them in uid order.
//
// A selection of the wrong kind of object is an ErrProgrammingError.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/skeleton/couriers/skeletonselectioncourier.h"
#include "engine/skeleton/trackers/regions.h"

namespace zem {
namespace courierrule {

/// "All", "Exterior" or "Interior". Any other text gives the fallback.
Coverage coverageNamed(const std::string& mode, Coverage fallback);

template <class Part, class Whole, Coverage fallback = Coverage::all>
std::vector<Part*> byMode(const CSkeletonBase& skeleton, const std::string& mode,
                          const CSelectionTracker& wholes) {
  return partsOfRegion<Part>(skeleton, wholes.get().as<Whole>(), coverageNamed(mode, fallback));
}

/// How many of the object's parts of that kind have their flags set.
template <class Part, class Whole>
int countSelected(const CSkeletonBase& skeleton, Whole& whole) {
  return static_cast<int>(
      std::ranges::count_if(incident<Part>(skeleton, whole), &CSkeletonSelectable::isSelected));
}

/// Those that touch the selection and have at least that many selected parts. For a minimum of 1
/// the parts' flags are not read.
template <class Whole, class Part>
std::vector<Whole*> byCount(const CSkeletonBase& skeleton, int minimum,
                            const CSelectionTracker& parts) {
  std::vector<Whole*> wholes = allIncident<Whole>(skeleton, parts.get().as<Part>());
  if (minimum > 1) {
    std::erase_if(wholes, [&](Whole* w) { return countSelected<Part>(skeleton, *w) < minimum; });
  }
  return wholes;
}

std::vector<CSkeletonNode*> ends(const CSkeletonBase& skeleton, const CSelectionTracker& segments);
/// Those with one selected end, with two, or with either; with neither flag, those with none.
std::vector<CSkeletonSegment*> bySelectedEnds(const CSkeletonBase& skeleton, bool one, bool two,
                                              const CSelectionTracker& nodes);

/// The nodes, and those that a segment joins to them.
std::vector<CSkeletonNode*> expandedNodes(const CSkeletonBase& skeleton,
                                          const CSelectionTracker& nodes);
/// The elements, and those that share "Nodes", "Segments" or (for any other text) faces with them.
std::vector<CSkeletonElement*> expandedElements(const CSkeletonBase& skeleton,
                                                const std::string& mode,
                                                const CSelectionTracker& elements);

}  // namespace courierrule

template <class Part, class Whole>
using ModeCourier = LiveCourier<courierrule::byMode<Part, Whole>>;

using NodesFromFacesCourier = ModeCourier<CSkeletonNode, CSkeletonFace>;
using NodesFromElementsCourier = ModeCourier<CSkeletonNode, CSkeletonElement>;
using SegmentsFromFacesCourier = ModeCourier<CSkeletonSegment, CSkeletonFace>;
using SegmentsFromElementsCourier = ModeCourier<CSkeletonSegment, CSkeletonElement>;
/// Unlike those, it chooses once, and takes an unknown mode for "Interior".
using FacesFromElementsCourier =
    BulkSkelSelCourier<courierrule::byMode<CSkeletonFace, CSkeletonElement, Coverage::interior>>;

template <class Whole, class Part>
using CountCourier = BulkSkelSelCourier<courierrule::byCount<Whole, Part>>;

using FacesFromNodesCourier = CountCourier<CSkeletonFace, CSkeletonNode>;
using FacesFromSegmentsCourier = CountCourier<CSkeletonFace, CSkeletonSegment>;
using ElementsFromNodesCourier = CountCourier<CSkeletonElement, CSkeletonNode>;
using ElementsFromSegmentsCourier = CountCourier<CSkeletonElement, CSkeletonSegment>;
using ElementsFromFacesCourier = CountCourier<CSkeletonElement, CSkeletonFace>;

using NodesFromSegmentsCourier = BulkSkelSelCourier<courierrule::ends>;
using SegmentsFromNodesCourier = BulkSkelSelCourier<courierrule::bySelectedEnds>;
using ExpandNodeSelectionCourier = BulkSkelSelCourier<courierrule::expandedNodes>;
using ExpandElementSelectionCourier = BulkSkelSelCourier<courierrule::expandedElements>;

}  // namespace zem
