/*
 * Supplies the rules and tests that choose objects by homogeneity, shape energy, category, pixel
 * group or chance. The rules that return lists run over the whole skeleton, while the tests judge
 * one object at a time as a courier's walk reaches it. The internal boundary rules share one
 * search for objects whose elements differ in category, and the segments are derived from the
 * faces it finds.
 */
#include "engine/skeleton/couriers/skeletoncouriers.h"

#include <algorithm>

#include "common/runtime/random.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/trackers/regions.h"

namespace zem {
namespace {

/// Those whose elements do not all have the same dominant category.
auto betweenCategories(const CSkeletonBase& skeleton, const auto& objects) {
  skeleton.findHomogeneities();
  const auto category = [&](const CSkeletonElement* e) { return e->dominantPixel(skeleton); };
  return thoseThat(objects, [&](const CSkeletonSelectable& object) {
    const ElementList elements = object.getElements();
    // Looks for two neighbours in the list that differ: categories 2, 2, 5 stop at the pair 2, 5.
    // If no such pair exists, all are equal. An object with fewer than two elements has no pair,
    // so a face with a single element is left out.
    return std::ranges::adjacent_find(elements, std::not_equal_to(), category) != elements.end();
  });
}

// If min is greater than max, nothing passes.
bool within(double value, double min, double max) { return min <= value && value <= max; }

}  // namespace

std::vector<CSkeletonFace*> internalBoundaryFaces(const CSkeletonBase& skeleton) {
  return betweenCategories(skeleton, skeleton.faces());
}

namespace courierrule {

std::vector<CSkeletonSegment*> segmentsByHomogeneity(const CSkeletonBase& skeleton, double min,
                                                     double max) {
  // SegmentHomogeneityCourier runs this once, at its construction, so later changes in homogeneity
  // do not alter what it yields.
  return thoseThat(skeleton.segments(), [&](const CSkeletonSegment& segment) {
    return homogeneityIn(skeleton, segment, min, max);
  });
}

std::vector<CSkeletonSegment*> internalBoundarySegments(const CSkeletonBase& skeleton) {
  return allIncident<CSkeletonSegment>(skeleton, internalBoundaryFaces(skeleton));
}

std::vector<CSkeletonNode*> nodesBetweenCategories(const CSkeletonBase& skeleton) {
  return betweenCategories(skeleton, skeleton.nodes());
}

bool byChance(const CSkeletonBase&, const CSkeletonSelectable&, double probability) {
  // The courier runs its test at every walk, so two walks with the same probability can pick
  // different segments.
  return rndm() < probability;
}

bool homogeneityIn(const CSkeletonBase& skeleton, const CSkeletonSelectable& object, double min,
                   double max) {
  return within(object.homogeneity(skeleton), min, max);
}

bool shapeEnergyIn(const CSkeletonBase&, const CSkeletonElement& element, double min, double max) {
  return within(element.energyShape(), min, max);
}

bool hasCategory(const CSkeletonBase& skeleton, const CSkeletonElement& element, int category) {
  return element.dominantPixel(skeleton) == category;
}

void requireCategory(const CSkeletonBase& skeleton, int category) {
  // Only the throw matters here, and the result is dropped. checkParameters makes the courier's
  // constructor call this, so a bad category fails there and not in the middle of a walk.
  checkedIndex(category, skeleton.getMicrostructure().nCategories());
}

bool inPixelGroup(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                  const PixelGroup& group) {
  // The group is asked about the element's dominant category alone, not about each pixel that the
  // element covers.
  return pixelGroupQueryCategory(skeleton.getMicrostructure(), element.dominantPixel(skeleton),
                                 &group);
}

}  // namespace courierrule
}  // namespace zem
