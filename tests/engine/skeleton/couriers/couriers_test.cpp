// Couriers against brute force, which knows the objects only as sets of nodes.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "common/runtime/random.h"
#include "common/voxels/activearea.h"
#include "engine/material/materialcouriers.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/couriers/derivedcouriers.h"
#include "engine/skeleton/couriers/skeletoncouriers.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

using Object = CSkeletonSelectable;
using Objects = UidSet<Object>;
using Node = CSkeletonNode;
using Segment = CSkeletonSegment;
using Face = CSkeletonFace;
using Element = CSkeletonElement;

// An object that isn't a multi-node selectable is itself a node, so it comes back as a list of
// one. That lets the helpers below compare nodes, segments, faces and elements by one rule.
std::vector<const Object*> nodesOf(const Object* object) {
  const auto* multiNode = dynamic_cast<const CSkeletonMultiNodeSelectable*>(object);
  if (!multiNode) return {object};
  return {multiNode->getNodes().begin(), multiNode->getNodes().end()};
}

// Counts by pointer identity. The nodes of one object are distinct, so each node of b adds at most
// one.
long sharedNodes(const Object* a, const Object* b) {
  const auto nodes = nodesOf(a);
  return std::ranges::count_if(nodesOf(b), [&](auto* n) { return std::ranges::count(nodes, n); });
}

/// How many of the others contain the object, or are contained in it.
long incidences(const Object* object, const auto& others) {
  // One object contains the other when they share as many nodes as the smaller one has. A face and
  // its element share 3 = min(3, 4) and count; two elements with a common face share 3 of 4 and
  // don't. An object also counts as incident on itself, which matters where both sides are of one
  // kind.
  return std::ranges::count_if(others, [&](const Object* other) {
    return sharedNodes(object, other) == std::min(ssize(nodesOf(object)), ssize(nodesOf(other)));
  });
}

// The result holds base pointers whatever the range holds, so an expectation compares directly
// with a courier's yield, and order and duplicates play no part.
Objects where(const auto& objects, const auto& test) {
  Objects found;
  std::ranges::copy_if(objects, std::inserter(found, found.end()), test);
  return found;
}

/// Category 1 fills x > 2 in a box of 4 x 3 x 3 voxels, under 3 x 3 x 3 cubes.
class Couriers : public testing::Test {
protected:
  // The categories meet at x = 2, while the three cubes along x are 4/3 wide, so the interface
  // runs through the middle layer and not along element faces. The homogeneity tests need such cut
  // elements.
  const std::unique_ptr<CMicrostructure> microstructure =
      makeMicrostructure({4, 3, 3}, {4, 3, 3}, [](const ICoord3D& v) { return v[0] >= 2; });
  SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*microstructure, {3, 3, 3});
  CSelectionTracker source, target;
  const std::array<CSelectionTrackerBase*, 1> list{&target};

  template <class Courier>
  Courier make(auto&&... arguments) {
    // Hands the same list, with target as its one tracker, to both of the list parameters that end
    // a courier's constructor. A test that needs two different lists has to build its courier
    // directly.
    return Courier(*skeleton, arguments..., list, list);
  }

  Objects selected() const { return {target.get().begin(), target.get().end()}; }

  // Runs the courier into the target, which must be empty beforehand, or earlier objects would
  // appear in the result. The copy is taken before the target is cleared. Clearing it here lets a
  // test call this many times in a row, even with the same courier.
  Objects yieldOf(const SkeletonSelectionCourier& courier) {
    courier.select();
    const Objects objects = selected();
    target.clear();
    source.write();
    return objects;
  }

  template <class Courier>
  Objects yield(auto&&... arguments) {
    return yieldOf(make<Courier>(arguments...));
  }

  // The branches return different types, so they have to be chosen at compile time; a plain if
  // would not compile.
  template <class T>
  auto all() const {
    if constexpr (std::same_as<T, Node>) return skeleton->nodes();
    if constexpr (std::same_as<T, Segment>) return skeleton->segments();
    if constexpr (std::same_as<T, Face>) return skeleton->faces();
    if constexpr (std::same_as<T, Element>) return skeleton->elements();
  }

  /// Makes the source a random selection of that share of the objects.
  template <class T>
  void choose(double share) {
    // The generator is seeded afresh on each call, so the same kind and share give the same
    // selection in each run. It lives outside the loop, so that successive objects get different
    // draws.
    source.clear();
    std::mt19937 random(1);
    for (T* object : all<T>()) source.mark(*object, std::bernoulli_distribution(share)(random));
  }

  // Part is what the courier yields, Whole is what the source holds, and Side is what bounds a
  // Whole: faces for elements, segments for faces. The fallback names the mode that an unknown
  // mode name is expected to act as.
  template <class Courier, class Part, class Side, class Whole>
  void checkModes(double share, const std::string& fallback) {
    choose<Whole>(share);
    // A side is on the rim if exactly one selected whole has it. A face between two selected
    // elements counts 2 and is inside; one towards an unselected element, or on the surface of the
    // box, counts 1.
    const auto rim = where(all<Side>(), [&](auto* s) { return incidences(s, source.get()) == 1; });
    const auto parts = where(all<Part>(), [&](auto* p) { return incidences(p, source.get()); });
    // Where Part and Side are the same kind, a part is incident only on itself among the rim, so
    // the exterior is then the rim.
    const auto exterior = where(parts, [&](auto* part) { return incidences(part, rim); });
    const auto interior = where(parts, [&](auto* part) { return !incidences(part, rim); });
    // With an empty exterior or interior, a courier that yields nothing would pass, so the share
    // must leave some of both.
    EXPECT_FALSE(exterior.empty() || interior.empty());

    EXPECT_EQ(yield<Courier>("All", source), parts);
    EXPECT_EQ(yield<Courier>("Exterior", source), exterior);
    EXPECT_EQ(yield<Courier>("Interior", source), interior);
    // Mode names are case-sensitive: the lower-case name is not taken for "Exterior", and the
    // courier falls back without throwing.
    EXPECT_EQ(yield<Courier>("exterior", source), yield<Courier>(fallback, source));
  }

  // Yields the wholes that have at least the minimum number of selected parts. An element has 4
  // nodes, 6 segments and 4 faces, so a minimum of 7 is out of reach for all the pairs tested and
  // expects nothing.
  template <class Courier, class Whole, class Part>
  void checkCounts() {
    choose<Part>(0.5);
    for (int minimum = 0; minimum <= 7; ++minimum) {
      const auto enough = [&](auto* w) {
        // A minimum of 0 acts as 1: a whole without any selected part is not yielded.
        return incidences(w, source.get()) >= std::max(minimum, 1);
      };
      EXPECT_EQ(yield<Courier>(minimum, source), where(all<Whole>(), enough)) << minimum;
    }
  }
};

TEST_F(Couriers, TakeAllOfARegionItsRimOrItsInterior) {
  // A node is interior only if no rim face touches it, so a high share is needed to leave any.
  // Faces from elements get by with half, since a face has at most two elements to look at.
  checkModes<NodesFromElementsCourier, Node, Face, Element>(0.9, "All");
  checkModes<SegmentsFromElementsCourier, Segment, Face, Element>(0.8, "All");
  checkModes<FacesFromElementsCourier, Face, Face, Element>(0.5, "Interior");
  checkModes<NodesFromFacesCourier, Node, Segment, Face>(0.7, "All");
  checkModes<SegmentsFromFacesCourier, Segment, Segment, Face>(0.5, "All");
}

TEST_F(Couriers, CountSelectedParts) {
  checkCounts<FacesFromNodesCourier, Face, Node>();
  checkCounts<FacesFromSegmentsCourier, Face, Segment>();
  checkCounts<ElementsFromNodesCourier, Element, Node>();
  checkCounts<ElementsFromSegmentsCourier, Element, Segment>();
  checkCounts<ElementsFromFacesCourier, Element, Face>();

  choose<Node>(0.4);
  // Counts the selected ends of a segment, from 0 to 2. The courier's first flag asks for segments
  // with one selected end and its second for those with both; with neither flag it yields the
  // segments with no selected end, not an empty set.
  const auto withEnds = [&](int least, int most) {
    return where(all<Segment>(), [&](auto* segment) {
      const long ends = incidences(segment, source.get());
      return least <= ends && ends <= most;
    });
  };
  EXPECT_EQ(yield<SegmentsFromNodesCourier>(false, false, source), withEnds(0, 0));
  EXPECT_EQ(yield<SegmentsFromNodesCourier>(true, false, source), withEnds(1, 1));
  EXPECT_EQ(yield<SegmentsFromNodesCourier>(false, true, source), withEnds(2, 2));
  EXPECT_EQ(yield<SegmentsFromNodesCourier>(true, true, source), withEnds(1, 2));
  // The source still holds nodes here. A courier that expects faces refuses it on construction,
  // although the same minimum was accepted above with a selection of faces.
  EXPECT_THROW(make<ElementsFromFacesCourier>(1, source), ErrProgrammingError);
}

TEST_F(Couriers, ExpandASelectionByOneLayer) {
  const auto touching = [&](const auto& objects, const auto& others) {
    return where(objects, [&](auto* object) { return incidences(object, others); });
  };
  choose<Segment>(0.1);
  EXPECT_EQ(yield<NodesFromSegmentsCourier>(source), touching(all<Node>(), source.get()));
  choose<Node>(0.1);
  // Nodes to segments and back to nodes is one layer. The selected nodes stay in the result,
  // because they touch their own segments.
  EXPECT_EQ(yield<ExpandNodeSelectionCourier>(source),
            touching(all<Node>(), touching(all<Segment>(), source.get())));

  choose<Element>(0.04);
  // The modes ask for 1, 2 and 3 shared nodes in turn, as shared grows at the end of the loop
  // body. A selected element shares 4 with itself, so it stays selected in each mode.
  for (long shared = 1; const char* mode : {"Nodes", "Segments", "Faces"}) {
    const auto near = [&](auto* a) {
      return std::ranges::any_of(source.get(),
                                 [&](auto* b) { return sharedNodes(a, b) >= shared; });
    };
    EXPECT_EQ(yield<ExpandElementSelectionCourier>(mode, source), where(all<Element>(), near));
    ++shared;
  }
}

TEST_F(Couriers, OnlySomeSeeALaterChangeOfTheirSource) {
  // Both couriers are made while the source is empty. The one for nodes reads the source when it
  // walks and so finds the 4 corners of the element added later; the one for faces has taken its
  // objects on construction and yields none.
  const auto nodes = make<NodesFromElementsCourier>("Exterior", source);
  const auto faces = make<FacesFromElementsCourier>("Exterior", source);
  CGroupTracker groups;
  const auto group = make<SkeletonGroupCourier>("a", groups);
  // The missing group is an error of the walk, not of the construction, so the same courier works
  // once the group exists.
  EXPECT_ERROR(group.select(), ErrUserError, "There is no group named a");

  source.add(skeleton->getElement(7));
  groups.add_group("a");
  groups.add("a", skeleton->getNode(3));
  EXPECT_EQ(yieldOf(nodes).size(), 4u);
  EXPECT_EQ(yieldOf(faces).size(), 0u);
  EXPECT_EQ(yieldOf(group), Objects{&skeleton->getNode(3)});
}

TEST_F(Couriers, TestEachObject) {
  // With n = 3 cubes along each axis there are 4 * 4 * 4 nodes, 3n(n + 1)(2n + 1) = 252 segments,
  // 10 * 27 + 6 * 9 = 324 faces and 5 * 27 elements.
  EXPECT_EQ(yield<AllNodesCourier>().size(), 64u);
  EXPECT_EQ(yield<AllSegmentsCourier>().size(), 252u);
  EXPECT_EQ(yield<AllFacesCourier>().size(), 324u);
  EXPECT_EQ(yield<AllElementsCourier>().size(), 135u);

  // With sign 1 this is the largest x less 2, negative if the object lies wholly left of the
  // interface; with sign -1 it is negative if the object lies wholly right. A segment from x = 1
  // to x = 3 gives 1 both ways and is cut.
  const auto highest = [](const auto* object, double sign) {
    return std::ranges::max(object->getNodes() | std::views::transform([&](auto* node) {
                              return sign * (node->position()[0] - 2);
                            }));
  };
  const auto uncut = [&](auto* object) {
    return highest(object, 1) < 0 || highest(object, -1) < 0;
  };
  EXPECT_EQ(yield<ElementHomogeneityCourier>(1, 1), where(all<Element>(), uncut));
  // The bound of 0.99 lets a segment's value fall a little short of 1. It works as long as no cut
  // segment has less than a hundredth of its length across the interface.
  EXPECT_EQ(yield<SegmentHomogeneityCourier>(0.99, 1), where(all<Segment>(), uncut));
  // A minimum above the maximum yields nothing and is not an error.
  EXPECT_EQ(yield<ElementHomogeneityCourier>(1, 0), Objects());

  // The category, 0 or 1, serves as the truth value. This needs a skeleton without illegal
  // elements, whose category of -1 would count as true, so it comes before the move below.
  const auto right = where(all<Element>(), [&](auto* e) { return e->dominantPixel(*skeleton); });
  EXPECT_EQ(yield<CategoryElementCourier>(1), right);
  for (const int missing : {-1, 2})
    EXPECT_THROW(make<CategoryElementCourier>(missing), ErrBadIndex);
  EXPECT_EQ(yield<PixelGroupCourier>(*microstructure->findGroup("1")), right);

  Element& some = skeleton->getElement(60);
  // Both ends of the range belong to it, and the jitter keeps other elements from having exactly
  // this energy.
  EXPECT_EQ(yield<ElementShapeEnergyCourier>(some.energyShape(), some.energyShape()),
            Objects{&some});

  // The cubes are 1 wide along y and z, so this carries the node past its neighbours and turns
  // elements inside out.
  skeleton->getNode(gridNodeIndex({3, 3, 3}, {1, 1, 1})).moveBy({0, 1.2, 0.9});
  const auto any = [](auto*) { return true; };
  EXPECT_FALSE(skeleton->getIllegalElements().empty());
  EXPECT_EQ(yield<IllegalElementCourier>(), where(skeleton->getIllegalElements(), any));
  EXPECT_EQ(yield<SuspectElementCourier>(), where(all<Element>(), &Element::suspect));
}

TEST_F(Couriers, ChooseByMaterial) {
  const Objects left = yield<CategoryElementCourier>(0), right = yield<CategoryElementCourier>(1);
  // The two materials have equal names and types, but only one is assigned. The courier must tell
  // them apart by identity and not by name.
  const Material steel("steel", "bulk"), namesake("steel", "bulk");
  steel.assignToPixelGroup(*microstructure, *microstructure->findGroup("1"));
  EXPECT_EQ(yield<MaterialElementCourier>(steel), right);
  EXPECT_EQ(yield<MaterialElementCourier>(namesake), Objects{});
  EXPECT_EQ(yield<AnyMaterialElementCourier>(), right);
  EXPECT_EQ(yield<NoMaterialElementCourier>(), left);
}

TEST_F(Couriers, DrawOnceForEachSegment) {
  rndmseed(5);
  // Seeded alike, the courier matches only if it draws once for each segment, in the skeleton's
  // order, and compares in the same way. One extra draw would shift all those after it.
  const Objects drawn = where(all<Segment>(), [](auto*) { return rndm() < 0.3; });
  rndmseed(5);
  EXPECT_EQ(yield<RandomSegmentCourier>(0.3), drawn);
}

TEST_F(Couriers, FindTheBoundaryBetweenCategories) {
  const auto left = where(all<Element>(), [&](auto* e) { return !e->dominantPixel(*skeleton); });
  const auto right = where(all<Element>(), [&](auto* e) { return e->dominantPixel(*skeleton); });
  const auto between = [&](auto* part) {
    return incidences(part, left) && incidences(part, right);
  };
  const auto faces = where(all<Face>(), between);
  // A flat section through the grid has two triangles in each of 3 x 3 squares. The bound keeps
  // the comparisons below from passing on empty sets.
  EXPECT_GE(faces.size(), 18u);
  EXPECT_EQ(yield<InternalBoundaryFacesCourier>(), faces);
  EXPECT_EQ(yield<InternalBoundaryNodesCourier>(), where(all<Node>(), between));
  EXPECT_EQ(yield<InternalBoundarySegmentsCourier>(),
            where(all<Segment>(), [&](auto* segment) { return incidences(segment, faces); }));
}

TEST_F(Couriers, ToggleEachTimeTheyReachAnActiveObject) {
  Object *corner = &skeleton->getNode(0), *a = &skeleton->getNode(9), *b = &skeleton->getNode(8);
  // The corner is selected before the area is set. It lies in the voxel added to the area, which
  // makes it inactive, so the calls below leave it selected.
  make<SingleObjectCourier>(*corner).select();
  ActiveArea area({4, 3, 3}, {4, 3, 3}, *microstructure);
  area.add_pixels({{0, 0, 0}});
  microstructure->setCurrentActiveArea(&area);

  const auto courier = make<StupidCourier>(std::array{corner, a, b, a});
  // a is listed twice and goes on and off again; b goes on once.
  courier.toggle();
  EXPECT_EQ(selected(), (Objects{corner, b}));
  courier.select();
  EXPECT_EQ(selected(), (Objects{corner, a, b}));
  courier.deselect();
  EXPECT_EQ(selected(), Objects{corner});
}

TEST_F(Couriers, AnIntersectionUsesUpTheOtherCourier) {
  Object *a = &skeleton->getNode(1), *b = &skeleton->getNode(2), *c = &skeleton->getNode(3);
  for (Object* object : {a, b}) target.mark(*object, true);
  auto other = make<StupidCourier>(std::array{c, b, b});
  // Only b is in both. It is listed twice but toggled once, or it would end up selected again. The
  // walk exhausts the other courier, so neither a second walk nor a second intersection can use
  // it.
  IntersectionCourier(target, other).toggle();
  EXPECT_EQ(selected(), Objects{a});
  EXPECT_THROW(other.select(), ErrProgrammingError);
  EXPECT_THROW(IntersectionCourier(target, other), ErrProgrammingError);
}

TEST_F(Couriers, OnlyAPointBoundaryIsReadAtTheTimeOfTheWalk) {
  BoundaryTable& table = skeleton->boundaries();
  auto& corner = table.getPointBoundary("XminYminZmin", true);
  const auto nodes = make<PointBoundaryCourier>(corner);
  const auto segments = make<EdgeBoundaryCourier>(table.getEdgeBoundary("XminYmin", true));
  const auto faces = make<FaceBoundaryCourier>(table.getFaceBoundary("Xmin", true));
  corner.addNode(skeleton->getNode(5));
  EXPECT_EQ(yieldOf(nodes), (Objects{&skeleton->getNode(0), &skeleton->getNode(5)}));
  // Destroys the boundaries, and with them what corner refers to. The couriers for the edge and
  // the face took their objects when they were made: 3 segments along the edge, and 2 * 3 * 3
  // faces.
  table = {};
  EXPECT_THROW(nodes.select(), ErrProgrammingError);
  EXPECT_EQ(yieldOf(segments).size(), 3);
  EXPECT_EQ(yieldOf(faces).size(), 18);
}

TEST_F(Couriers, OutliveWhatTheyWereGiven) {
  Object* stays = &skeleton->getElement(1);
  const auto courier = make<StupidCourier>(std::array<Object*, 2>{&skeleton->getElement(0), stays});
  skeleton->removeElement(skeleton->getElement(0));
  skeleton->cleanUp();
  EXPECT_EQ(yieldOf(courier), Objects{stays});

  auto tracker = source.clone();
  const auto reads = make<NodesFromFacesCourier>("All", *tracker);
  // Built without make, because the tracker that is about to die has to stand in the first list in
  // place of the target.
  const AllNodesCourier writes(*skeleton, std::array<CSelectionTrackerBase*, 1>{tracker.get()},
                               list);
  tracker.reset();
  EXPECT_THROW(reads.select(), ErrProgrammingError);
  EXPECT_THROW(writes.select(), ErrProgrammingError);
  skeleton.reset();
  EXPECT_THROW(courier.select(), ErrProgrammingError);
}

}  // namespace
}  // namespace zem
