// The objects of one kind that a set of objects of another kind touches.
//
// The vectors that these functions return are in uid order, and hold each object once.
#pragma once

#include <algorithm>
#include <concepts>
#include <iterator>
#include <type_traits>
#include <vector>

#include "engine/skeleton/adjacency.h"

namespace zem {

/// A range of the objects of that kind that are parts of the object, or that it is a part of.
template <class Kind, class T>
auto incident(const CSkeletonBase& skeleton, T& object) {
  static_assert(!std::same_as<Kind, T>);
  constexpr bool segments = std::same_as<Kind, CSkeletonSegment>;
  if constexpr (std::same_as<Kind, CSkeletonNode>) {
    return object.getNodes();
  } else if constexpr (std::same_as<Kind, CSkeletonElement>) {
    return object.getElements();
  } else if constexpr (std::same_as<T, CSkeletonSegment>) {
    return getSegmentFaces(skeleton, object);
  } else if constexpr (std::same_as<T, CSkeletonFace>) {
    return getFaceSegments(skeleton, object);
  } else if constexpr (std::same_as<T, CSkeletonNode>) {
    if constexpr (segments) return getNodeSegments(skeleton, object);
    if constexpr (!segments) return getNodeFaces(skeleton, object);
  } else {
    if constexpr (segments) return getElementSegments(skeleton, object);
    if constexpr (!segments) return getElementFaces(skeleton, object);
  }
}

/// Those of a range of pointers whose objects pass the test.
template <class Range>
auto thoseThat(const Range& objects, const auto& pass) {
  std::vector<std::ranges::range_value_t<Range>> passed;
  for (auto* object : objects) {
    if (pass(*object)) passed.push_back(object);
  }
  std::ranges::sort(passed, CSkeletonSelectableLTUid());
  return passed;
}

/// Those of the objects in the ranges expand(object) for which keep(number of occurrences) holds.
template <class Kind, class T>
std::vector<Kind*> tally(const std::vector<T*>& objects, const auto& expand, const auto& keep) {
  // With their uids, so that sorting need not visit the objects.
  std::vector<std::pair<uidtype, Kind*>> found;
  for (T* object : objects) {
    for (Kind* other : expand(*object)) found.emplace_back(other->getUid(), other);
  }
  std::ranges::sort(found, {}, [](const auto& entry) { return entry.first; });

  std::vector<Kind*> kept;
  for (auto run = found.begin(), next = run; run != found.end(); run = next) {
    next = std::find_if(run, found.end(), [&](const auto& entry) { return entry != *run; });
    if (keep(next - run)) kept.push_back(run->second);
  }
  return kept;
}

/// All that is in the ranges expand(object).
template <class Kind, class T>
std::vector<Kind*> unionOf(const std::vector<T*>& objects, const auto& expand) {
  return tally<Kind>(objects, expand, [](auto) { return true; });
}

template <class T>
std::vector<CSkeletonNode*> getAllNodesOfSet(const std::vector<T*>& objects) {
  return unionOf<CSkeletonNode>(objects, [](const T& object) { return object.getNodes(); });
}

/// All objects of that kind that are incident to any of these; for their own kind, themselves.
template <class Kind, class T>
std::vector<Kind*> allIncident(const CSkeletonBase& skeleton, const std::vector<T*>& objects) {
  if constexpr (std::same_as<Kind, T>) {
    return objects;
  } else {
    return unionOf<Kind>(objects, [&](T& object) { return incident<Kind>(skeleton, object); });
  }
}

/// The faces that are in exactly one of these elements, or the segments in one of these faces.
template <class Whole>
auto rimOf(const CSkeletonBase& skeleton, const std::vector<Whole*>& region) {
  using Side =
      std::conditional_t<std::same_as<Whole, CSkeletonElement>, CSkeletonFace, CSkeletonSegment>;
  const auto sides = [&](Whole& whole) { return incident<Side>(skeleton, whole); };
  return tally<Side>(region, sides, [](auto count) { return count == 1; });
}

enum class Coverage { all, exterior, interior };

/// The parts of a region of faces or elements: all, those on its rim, or the others.
template <class Part, class Whole>
std::vector<Part*> partsOfRegion(const CSkeletonBase& skeleton, const std::vector<Whole*>& region,
                                 Coverage coverage) {
  if (coverage == Coverage::all) return allIncident<Part>(skeleton, region);
  std::vector<Part*> exterior = allIncident<Part>(skeleton, rimOf(skeleton, region));
  if (coverage == Coverage::exterior) return exterior;

  std::vector<Part*> interior;
  std::ranges::set_difference(allIncident<Part>(skeleton, region), exterior,
                              std::back_inserter(interior), CSkeletonSelectableLTUid());
  return interior;
}

}  // namespace zem
