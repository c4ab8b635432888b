/*
 * Puts the named point, edge and face boundaries of a one-cube skeleton through naming, growth,
 * shrinking, clean-up, copying and refinement. Each test gets a new cube and works on its table
 * directly, describing chains by node indices and surfaces by the names of the box's sides. Node
 * lists are compared in order, so they check direction as well as membership. For mapping, a child
 * skeleton is made first, by copying or by halving a segment, and the boundaries then follow the
 * links between parent and child objects.
 */
#include <gtest/gtest.h>

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/comparison.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

using Indices = std::vector<int>;

Indices indicesOf(const auto& nodes) {
  Indices indices;
  for (const CSkeletonNode* node : nodes) indices.push_back(node->getIndex());
  return indices;
}

/// One cube. Node 4y + 2x + z is at the corner (x, y, z), and the diagonals join 0, 3, 5 and 6.
class Boundaries : public testing::Test {
protected:
  /// The segments along a path of nodes.
  std::vector<CSkeletonSegment*> path(const Indices& nodes) const {
    std::vector<CSkeletonSegment*> segments;
    // Stops one short of the end, so that two nodes remain for the lookup; a path of fewer than
    // two nodes gives no segments. Neighbours in the path must already be joined by a segment of
    // the cube.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
      segments.push_back(findExistingSegmentByIds(*cube, std::span(nodes).subspan(i)));
    }
    return segments;
  }

  std::vector<CSkeletonFace*> facesOf(const std::string& name) const {
    return table.getFaceBoundaries().at(name)->getUnorientedFaces();
  }

  // The order of these three members matters: each is initialised from the one before it, and the
  // skeleton is destroyed before its microstructure.
  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({1, 1, 1}, awkwardBox);
  const SkeletonOwner<CSkeleton> cube = makeGrid(*microstructure, {1, 1, 1});
  BoundaryTable& table = cube->boundaries();
};

TEST_F(Boundaries, AGridHasThoseOfItsBoxAndTheCheckerSeesThem) {
  // Node 3 is 4·0 + 2·1 + 1, the corner with x and z at their maximum. Likewise the edge from 4 to
  // 6 runs up x at y = 1, z = 0.
  EXPECT_EQ(indicesOf(table.getPointBoundaries().at("XmaxYminZmax")->getNodes()), Indices{3});
  EXPECT_EQ(indicesOf(table.getEdgeBoundaries().at("YmaxZmin")->getNodes()), Indices({4, 6}));
  EXPECT_EQ(table.getFaceBoundaries().at("Ymin")->surface().normal(), Coord3D(0, -1, 0));
  EXPECT_EQ(brokenInvariants(*cube), "");
  table.getFaceBoundary("Ymin", true).reverse();
  EXPECT_NE(brokenInvariants(*cube).find("points inwards in Ymin"), std::string::npos);
  table.getEdgeBoundary("YmaxZmin", true).reverse();
  // The side reversed above is still wrong, so the report is searched for this complaint and not
  // compared as a whole.
  EXPECT_NE(brokenInvariants(*cube).find("does not lead up YmaxZmin"), std::string::npos);
}

TEST_F(Boundaries, NamesAreUniqueAcrossKindsAndARefusalLeavesNothing) {
  EXPECT_THROW(table.makePointBoundary("Xmin", {}), ErrSetupError);
  // A lone segment does not say which way it runs, so a null start is refused. The name stays
  // free, and the next call can use it with node 1 as the start, giving 1, 0.
  EXPECT_THROW(table.makeEdgeBoundary("one", path({0, 1}), nullptr), ErrProgrammingError);
  const auto& one = table.makeEdgeBoundary("one", path({0, 1}), &cube->getNode(1));
  EXPECT_EQ(indicesOf(one.getNodes()), Indices({1, 0}));

  EXPECT_THROW(table.renameBoundary("one", "Xmin"), ErrSetupError);
  table.renameBoundary("one", "one");
  // Renaming a boundary that does not exist does nothing, even though the new name is taken.
  // Removing the old name "one" below is just as harmless.
  table.renameBoundary("none", "Xmin");
  table.renameBoundary("one", "two");
  table.removeBoundary("one");
  EXPECT_EQ(table.getEdgeBoundaries().at("two")->get_name(), "two");
  table.removeBoundary("two");
  EXPECT_NO_THROW(table.checkBoundaryNames("two"));
}

TEST_F(Boundaries, AChainGrowsAtBothEndsClosesAndOpensAgain) {
  auto& edge = table.makeEdgeBoundary("edge", path({3, 1, 5}), nullptr);
  // Segment 2-6 touches neither end of the chain 3, 1, 5.
  EXPECT_FALSE(edge.try_appendSegs(path({2, 6})));
  std::vector<CSkeletonSegment*> both = path({3, 2, 0});
  both.push_back(path({5, 4})[0]);
  ASSERT_TRUE(edge.try_appendSegs(both));
  edge.appendSegs(both);
  EXPECT_EQ(indicesOf(edge.getNodes()), Indices({0, 2, 3, 1, 5, 4}));
  // Taking 3-1 out of the middle would leave two separate chains.
  EXPECT_FALSE(edge.try_removeSegs(path({3, 1})));

  // Segment 0-4 closes the loop. It then has six segments and lists six nodes, as the first is not
  // repeated at the end.
  edge.appendSegs(path({0, 4}));
  EXPECT_EQ(edge.size(), 6);
  EXPECT_EQ(indicesOf(edge.getNodes()), Indices({4, 0, 2, 3, 1, 5}));
  // A loop can lose a connected stretch anywhere and remain one chain: 6 - 2 = 4 segments are
  // left, with five nodes from 1 round to 2.
  ASSERT_TRUE(edge.try_removeSegs(path({2, 3, 1})));
  edge.removeSegs(path({2, 3, 1}));
  EXPECT_EQ(indicesOf(edge.getNodes()), Indices({1, 5, 4, 0, 2}));
  edge.reverse();
  EXPECT_EQ(indicesOf(edge.getNodes()), Indices({2, 0, 4, 5, 1}));

  edge.remove();
  EXPECT_EQ(indicesOf(edge.getNodes()), Indices());
  // The emptied chain can be used again but has kept no direction: the path 7, 3, 1 comes out as
  // 1, 3, 7.
  edge.appendSegs(path({7, 3, 1}));
  EXPECT_EQ(indicesOf(edge.getNodes()), Indices({1, 3, 7}));
}

TEST_F(Boundaries, ASurfaceGrowsUntilItEnclosesTheBox) {
  CSkeletonFaceBoundary& all = table.getFaceBoundary("Xmin", true);
  EXPECT_FALSE(all.try_appendFaces(*cube, facesOf("Xmax")));
  EXPECT_ERROR(all.appendFaces(*cube, {}), ErrUserError, "Additional faces form a closed surface.");
  // The cube's faces include those inside it. The diagonal 0-3, for one, has two faces on the
  // surface and two within, four in all, where a surface allows two.
  EXPECT_ERROR(all.appendFaces(*cube, cube->faces()), ErrUserError, "Too many faces per segment!");
  // Xmax cannot come first, as it shares no edge with Xmin; here each side meets one that was
  // added earlier.
  for (const char* name : {"Ymin", "Zmax", "Xmax", "Ymax", "Zmin"}) {
    ASSERT_TRUE(all.try_appendFaces(*cube, facesOf(name)));
    all.appendFaces(*cube, facesOf(name));
  }
  EXPECT_NEAR(all.surface().volume(), cube->volume(), 1e-15);
  EXPECT_ERROR(all.appendFaces(*cube, facesOf("Ymin")), ErrUserError,
               "It's not possible to add faces to a closed boundary");
  all.removeFaces(facesOf("Ymin"));
  EXPECT_FALSE(all.surface().closed());
  // "Xmin" now names the whole grown surface, so this asks to remove every face that is left, and
  // not just one side of the box.
  EXPECT_FALSE(all.try_removeFaces(*cube, facesOf("Xmin")));
}

TEST_F(Boundaries, AMoebiusBandIsRefusedWithNothingChanged) {
  std::vector<CSkeletonFace*> band;
  // Five triangles i, i+1, i+2 (mod 5) make a Möbius band on five nodes. Together they use all ten
  // node pairs, so the inner loop makes sure that each pair has its segment.
  for (int i = 0; i < 5; ++i) {
    band.push_back(&cube->getOrCreateFace(cube->getNode(i), cube->getNode((i + 1) % 5),
                                          cube->getNode((i + 2) % 5)));
    for (int j = 0; j < i; ++j) cube->getOrCreateSegment(cube->getNode(i), cube->getNode(j));
  }
  auto& strip = table.makeFaceBoundary("strip", orientFaces(*cube, FaceSpan(band).first(1)));
  EXPECT_ERROR(strip.appendFaces(*cube, FaceSpan(band).subspan(1)), ErrUserError,
               "The surface is not orientable.");
  EXPECT_EQ(strip.getUnorientedFaces(), std::vector{band[0]});
}

TEST_F(Boundaries, LoseWhatACleanUpFrees) {
  const auto& loop = table.makeEdgeBoundary("loop", path({2, 0, 1, 3, 2}), nullptr);
  cube->removeElement(cube->getElement(0));  // the only one at node 1
  cube->cleanUp();
  EXPECT_TRUE(table.getPointBoundaries().at("XminYminZmax")->empty());
  // Losing node 1 takes 0-1 and 1-3 out of the loop and opens it. The nodes above 1 move down by
  // one index, so 3, 2, 0 now reads 2, 1, 0.
  EXPECT_EQ(indicesOf(loop.getNodes()), Indices({2, 1, 0}));  // once 3, 2 and 0
  EXPECT_EQ(facesOf("Xmin").size(), 1);
}

TEST_F(Boundaries, AreMappedToEachOfTwoCopiesAndCompared) {
  const auto first = cube->completeCopy(), second = cube->completeCopy();
  EXPECT_EQ(compare(*cube, *first, 0), "Point boundary count mismatch");
  for (CSkeleton* copy : {first.get(), second.get()}) {
    mapBoundaries(*cube, *copy);
    EXPECT_EQ(brokenInvariants(*copy), "");
    EXPECT_EQ(compare(*cube, *copy, 0), "");
  }
  EXPECT_THROW(mapBoundaries(*cube, *first), ErrSetupError);

  // Each change below is left in place, so the order counts: compare() must report points before
  // edges before faces, and a point's name before its size, for the newest mismatch to show.
  const auto differs = [&] { return compare(*cube, *first, 0); };
  table.getFaceBoundary("Zmin", true).reverse();
  EXPECT_EQ(differs(), "Face boundary node index mismatch: Zmin");
  table.getEdgeBoundary("XminYmax", true).reverse();
  EXPECT_EQ(differs(), "Edge boundary node index mismatch: XminYmax");
  table.getPointBoundary("XminYminZmin", true).remove();
  EXPECT_EQ(differs(), "Point boundary size mismatch: XminYminZmin");
  table.renameBoundary("XminYminZmin", "origin");
  EXPECT_EQ(differs(), "Point boundary name mismatch: origin");
}

/// A child of the skeleton in which the segment is halved, and with it the objects round it.
SkeletonOwner<CSkeleton> halve(CSkeleton& skeleton, const CSkeletonSegment& halved) {
  SkeletonOwner<CSkeleton> child = skeleton.nodeOnlyCopy();
  CSkeletonNode* const middle = &child->addNode(halved.center());
  // Calls make once with the children of the object's nodes, or twice if the object holds both
  // ends of the halved segment. Each of the two calls puts the middle node in place of one end and
  // keeps the node order, so a halved element keeps its orientation.
  const auto forEachPiece = [&](const CSkeletonMultiNodeSelectable& object, const auto& make) {
    if (!object.hasNode(halved.node(0)) || !object.hasNode(halved.node(1))) {
      return make(object.get_node_children());
    }
    for (const CSkeletonNode* end : halved.getNodes()) {
      PerNode<CSkeletonNode*> nodes = object.get_node_children();
      nodes[object.getNodeIndexIntoList(*end)] = middle;
      make(nodes);
    }
  };
  for (CSkeletonSegment* segment : skeleton.segments()) {
    forEachPiece(*segment,
                 [&](auto n) { segment->adopt(child->getOrCreateSegment(*n[0], *n[1])); });
  }
  for (CSkeletonFace* face : skeleton.faces()) {
    forEachPiece(*face, [&](auto n) { face->adopt(child->getOrCreateFace(*n[0], *n[1], *n[2])); });
  }
  // Elements are only created in the child; unlike segments and faces, they are not adopted by
  // their parents here.
  for (const CSkeletonElement* element : skeleton.elements()) {
    forEachPiece(*element, [&](auto n) {
      child->acceptProvisionalElement(
          std::make_unique<CSkeletonElement>(NodeArray<4>{n[0], n[1], n[2], n[3]}));
    });
  }
  return child;
}

TEST_F(Boundaries, AreMappedDownToARefinementAndUpAgain) {
  table.makeEdgeBoundary("edge", path({3, 1, 0, 2}), nullptr);
  const auto refined = halve(*cube, *path({0, 1})[0]);
  mapBoundaries(*cube, *refined);
  EXPECT_EQ(brokenInvariants(*refined), "");
  EXPECT_EQ(indicesOf(refined->boundaries().getEdgeBoundary("edge", false).getNodes()),
            Indices({3, 1, 8, 0, 2}));

  // Empties the cube's table in place, so that mapping up does not meet names that are already
  // taken. The two halves 1-8 and 8-0 must then come back as the single segment 1-0.
  table = {};
  mapBoundaries(*refined, *cube, MAP_UP);
  EXPECT_EQ(brokenInvariants(*cube), "");
  EXPECT_EQ(indicesOf(table.getEdgeBoundary("edge", false).getNodes()), Indices({3, 1, 0, 2}));
}

TEST_F(Boundaries, ACornerSurvivesAMergeThatOtherPointsDoNot) {
  const auto parent = halve(*cube, *path({0, 1})[0]);
  mapBoundaries(*cube, *parent);
  const auto merged = parent->completeCopy();
  CSkeletonNode& middle = parent->getNode(8);
  // Node 0 of the merged copy now has two parents, the corner and the middle node. Mapped with
  // false the corner is lost, and mapped with true it is kept.
  middle.adopt(merged->getNode(0));
  const auto& corner = parent->boundaries().getPointBoundary("XminYminZmin", true);
  EXPECT_TRUE(corner.map(*merged, MAP_DOWN, false).empty());

  merged->boundaries() = {};
  middle.setPinned(true);  // as immobile as a corner
  const auto& mapped = corner.map(*merged, MAP_DOWN, true);
  EXPECT_EQ(indicesOf(mapped.getNodes()), Indices{0});
  // The reference corner points into this table, so it is not used after this line. Mapping up
  // must choose node 0 over the other parent, 8, although that is pinned.
  parent->boundaries() = {};
  EXPECT_EQ(indicesOf(mapped.map(*parent, MAP_UP, true).getNodes()), Indices{0});
}

}  // namespace
}  // namespace zem
