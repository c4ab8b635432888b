// The couriers that need no selection: for given objects, a group, a boundary, or a test.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/voxels/pixelgroup.h"
#include "engine/skeleton/boundaries/cskeletonboundary.h"
#include "engine/skeleton/couriers/skeletonselectioncourier.h"
#include "engine/skeleton/trackers/grouptracker.h"

namespace zem {

/// The faces between elements of different dominant categories, in uid order.
std::vector<CSkeletonFace*> internalBoundaryFaces(const CSkeletonBase& skeleton);

namespace courierrule {

using Objects = std::span<CSkeletonSelectable* const>;

inline auto single(const CSkeletonBase&, CSkeletonSelectable& object) {
  return std::array{&object};
}
inline Objects listed(const CSkeletonBase&, Objects objects) { return objects; }
inline const TrackedSet& inGroup(const CSkeletonBase&, const std::string& name,
                                 const CGroupTrackerBase& groups) {
  return groups.get_group(name);
}

inline const auto& nodesOf(const CSkeletonBase&, const CSkeletonPointBoundary& boundary) {
  return boundary.getNodes();
}
inline auto segmentsOf(const CSkeletonBase&, const CSkeletonEdgeBoundary& boundary) {
  return boundary.getUnorientedSegments();
}
inline auto facesOf(const CSkeletonBase&, const CSkeletonFaceBoundary& boundary) {
  return boundary.getUnorientedFaces();
}

// These three are in uid order.

std::vector<CSkeletonSegment*> segmentsByHomogeneity(const CSkeletonBase& skeleton, double min,
                                                     double max);
std::vector<CSkeletonSegment*> internalBoundarySegments(const CSkeletonBase& skeleton);
/// The nodes whose elements differ in their dominant categories. Unlike in the skeleton's
/// getInternalBoundaryNodes(), to have none counts as a category too.
std::vector<CSkeletonNode*> nodesBetweenCategories(const CSkeletonBase& skeleton);

// Tests. A range includes both its bounds, and no NaN.

inline bool always(const CSkeletonBase&, const CSkeletonSelectable&) { return true; }
/// Draws one random number.
bool byChance(const CSkeletonBase&, const CSkeletonSelectable&, double probability);
bool homogeneityIn(const CSkeletonBase& skeleton, const CSkeletonSelectable& object, double min,
                   double max);
bool shapeEnergyIn(const CSkeletonBase&, const CSkeletonElement& element, double min, double max);
bool hasCategory(const CSkeletonBase& skeleton, const CSkeletonElement& element, int category);
/// Throws ErrBadIndex unless the skeleton's microstructure has the category.
void requireCategory(const CSkeletonBase& skeleton, int category);
/// Throws ErrProgrammingError for an illegal element, which has no dominant category.
bool inPixelGroup(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                  const PixelGroup& group);
inline bool illegal(const CSkeletonBase&, const CSkeletonElement& e) { return e.illegal(); }
inline bool suspect(const CSkeletonBase&, const CSkeletonElement& e) { return e.suspect(); }

}  // namespace courierrule

template <>
inline constexpr auto checkParameters<courierrule::hasCategory> = courierrule::requireCategory;

using SingleObjectCourier = BulkSkelSelCourier<courierrule::single>;
using StupidCourier = BulkSkelSelCourier<courierrule::listed>;
using SkeletonGroupCourier = LiveCourier<courierrule::inGroup>;

using PointBoundaryCourier = LiveCourier<courierrule::nodesOf>;
using EdgeBoundaryCourier = BulkSkelSelCourier<courierrule::segmentsOf>;
using FaceBoundaryCourier = BulkSkelSelCourier<courierrule::facesOf>;

using AllNodesCourier = ConditionalCourier<&CSkeletonBase::nodes, courierrule::always>;
using AllSegmentsCourier = ConditionalCourier<&CSkeletonBase::segments, courierrule::always>;
using AllFacesCourier = ConditionalCourier<&CSkeletonBase::faces, courierrule::always>;
using RandomSegmentCourier = ConditionalCourier<&CSkeletonBase::segments, courierrule::byChance>;
using SegmentHomogeneityCourier = BulkSkelSelCourier<courierrule::segmentsByHomogeneity>;

template <auto includeElement>
using ConditionalElementCourier = ConditionalCourier<&CSkeletonBase::elements, includeElement>;

using AllElementsCourier = ConditionalElementCourier<courierrule::always>;
using CategoryElementCourier = ConditionalElementCourier<courierrule::hasCategory>;
using PixelGroupCourier = ConditionalElementCourier<courierrule::inPixelGroup>;
using ElementHomogeneityCourier = ConditionalElementCourier<courierrule::homogeneityIn>;
using ElementShapeEnergyCourier = ConditionalElementCourier<courierrule::shapeEnergyIn>;
using IllegalElementCourier = ConditionalElementCourier<courierrule::illegal>;
using SuspectElementCourier = ConditionalElementCourier<courierrule::suspect>;

using InternalBoundaryNodesCourier = BulkSkelSelCourier<courierrule::nodesBetweenCategories>;
using InternalBoundarySegmentsCourier = BulkSkelSelCourier<courierrule::internalBoundarySegments>;
using InternalBoundaryFacesCourier = BulkSkelSelCourier<internalBoundaryFaces>;

}  // namespace zem
