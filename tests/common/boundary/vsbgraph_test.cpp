#include "common/boundary/vsbgraph.h"

#include "common/boundary/vsbsweep.h"
#include "common/runtime/zemerror.h"
#include "debuglines.h"

namespace zem {
namespace {

// Of the voxels marked 1, in a row along x.
VSBGraph graphOfRow(const std::vector<int>& voxels) {
  const ICoord3D counts(static_cast<int>(voxels.size()), 1, 1);
  return buildGraphs(IdArray(counts, voxels), {{}, counts}).back().graph;
}

// Nodes 0 and 2 are the lowest corners of two cubes. Their edges along x swap their far ends.
VSBGraph cubesJoinedByTwoEdges() {
  VSBGraph cubes = graphOfRow({1, 0, 1});
  const VSBSlot a = cubes.neighbor({0, 0}), b = cubes.neighbor({2, 0});
  cubes.join({0, 0}, b);
  cubes.join({2, 0}, a);
  return cubes;
}

// The same nodes, in the same order, with the same neighbours.
void expectSameNodes(const VSBGraph& a, const VSBGraph& b) {
  ASSERT_EQ(a.size(), b.size());
  for (int i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.nodes()[i].position, b.nodes()[i].position) << i;
    EXPECT_EQ(a.nodes()[i].neighbors, b.nodes()[i].neighbors) << i;
  }
}

TEST(VSBGraph, ClipsTheUnitCube) {
  const struct {
    COrientedPlane plane;
    int nNodes;
    double volume;
  } cases[] = {{{{1, 0, 0}, 0.5}, 8, 0.5},       {{{1, 1, 1}, 0.5}, 4, 1. / 48},
               {{{1, 1, 1}, 2.5}, 10, 47. / 48}, {{{1, 0, 0}, 1}, 8, 1},
               {{{1, 0, 0}, 0}, 0, 0},           {{{1, 0, 0}, 2}, 8, 1},
               {{{1, 0, 0}, NAN}, 0, 0}};
  ClippedVSBGraph reused;
  for (const auto& [plane, nNodes, volume] : cases) {
    VSBGraph cube = graphOfRow({1});
    const VSBGraph copy = cube.copyAndClip(plane);
    reused.assign(graphOfRow({1, 0, 1}), {{1, 0, 0}, 2.5});  // what it held does not matter
    reused.assign(cube, plane);
    cube.clipInPlace(plane);
    EXPECT_EQ(reused.size(), nNodes) << plane;
    EXPECT_EQ(reused.volume(), cube.volume()) << plane;
    for (const VSBGraph& clipped : {copy, cube}) {
      EXPECT_EQ(clipped.size(), nNodes) << plane;
      EXPECT_NEAR(clipped.volume(), volume, 1e-15) << plane;
      EXPECT_TRUE(clipped.checkEdges() && clipped.checkConnectivity()) << plane;
    }
  }
}

TEST(VSBGraph, DropsAFaceOfTwoCorners) {
  VSBGraph graph = cubesJoinedByTwoEdges();
  graph.clipInPlace({{1, 0, 0}, 1.5});
  EXPECT_EQ(graph.size(), 8);
  EXPECT_TRUE(graph.checkEdges());
  EXPECT_DOUBLE_EQ(graph.volume(), 1);
}

// The nodes that one cut removes stay in place, marked, while the next cuts: what remains in the
// end is what cutting a compact graph each time leaves.
TEST(VSBGraph, CutsAgainAroundTheNodesThatACutRemoved) {
  // The last keeps all that the others leave.
  const COrientedPlane planes[] = {
      {{1, 0, 0}, 1.5}, {{0, 1, 1}, 1.2}, {{-1, 0, 0}, -0.5}, {{0, -1, 0}, -0.1}, {{1, 0, 0}, 2.5}};
  // Where y > 0.1 and y + z < 1.2, the unit square's section is 0.58.
  const std::pair<VSBGraph, double> solids[] = {{graphOfRow({1, 1, 1}), 0.58},
                                                {cubesJoinedByTwoEdges(), 0.29}};
  for (const auto& [solid, volume] : solids) {
    VSBGraph each = solid, atOnce = solid;
    ClippedVSBGraph clipped;
    clipped.assign(solid, planes[0]);
    each.clipInPlace(planes[0]);
    for (const COrientedPlane& plane : std::span(planes).subspan(1)) {
      clipped.clip(plane);
      each.clipInPlace(plane);
      EXPECT_EQ(clipped.size(), each.size()) << plane;
      EXPECT_EQ(clipped.volume(), each.volume()) << plane;
    }
    clipped.moveInto(atOnce);
    expectSameNodes(atOnce, each);
    EXPECT_TRUE(atOnce.checkEdges());
    EXPECT_NEAR(atOnce.volume(), volume, 1e-15);
  }
}

// Cubes apart in a row, of 8 nodes each.
VSBGraph graphOfCubes(std::size_t count) {
  std::vector<int> voxels(2 * count - 1, 0);
  for (std::size_t i = 0; i < voxels.size(); i += 2) voxels[i] = 1;
  return graphOfRow(voxels);
}

// The nodes of the packed graphs that clips unpacked are kept for the next: clipping one again,
// after others have taken its place or not, cuts what unpacking it gives.
TEST(VSBGraph, ClipsAPackedGraphAsItsUnpackedNodes) {
  constexpr std::size_t capacity = UnpackedVSBGraphs::capacity;
  const VSBGraph graphs[] = {graphOfRow({1, 1, 1}), cubesJoinedByTwoEdges(),
                             graphOfCubes(capacity / 8 * 3 / 5),  // two of them fill the ring
                             graphOfCubes(capacity / 8 * 3 / 5 + 1),
                             graphOfCubes(capacity / 8 + 1)};  // too large to keep
  const std::vector<PackedVSBGraph> packed(std::begin(graphs), std::end(graphs));
  const COrientedPlane planes[] = {{{1, 0, 0}, 1.5}, {{0, 1, 1}, 1.2}, {{1, 0, 0}, 4}};
  UnpackedVSBGraphs unpacked;
  ClippedVSBGraph fromPacked, fromGraph;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(graphs); ++i) {
      for (const COrientedPlane& plane : planes) {
        fromPacked.assign(packed[i], plane, unpacked);
        fromGraph.assign(graphs[i], plane);
        EXPECT_EQ(fromPacked.size(), fromGraph.size()) << i << ' ' << plane;
        EXPECT_EQ(fromPacked.volume(), fromGraph.volume()) << i << ' ' << plane;
      }
    }
  }
}

TEST(VSBGraph, PacksExactly) {
  std::vector<int> long_(300, 1);  // wider than the small offsets reach
  long_[150] = 0;
  for (const VSBGraph& graph : {graphOfRow({1, 0, 1}), graphOfRow(long_)}) {
    const VSBGraph unpacked = PackedVSBGraph(graph).unpacked();
    expectSameNodes(unpacked, graph);
    EXPECT_EQ(unpacked.bounds(), graph.bounds());
  }
  VSBGraph moved = graphOfRow({1});
  moved.fitTo({{0.5, 0, 0}, {1, 1, 1}});
  EXPECT_THROW(PackedVSBGraph{moved}, ErrProgrammingError);
}

TEST(VSBGraph, ReportsBrokenEdges) {
  VSBGraph cube = graphOfRow({1});
  cube.setNeighbor({0, 0}, {});
  cube.setNeighbor({0, 1}, cube.neighbor({0, 2}));
  const std::string header = "VSBGraph::checkEdges: ";
  const std::string oneWay = header + "node 0 (0, 0, 0) is a neighbor of node ";
  EXPECT_EQ(debugLinesOf([&] { EXPECT_FALSE(cube.checkEdges()); }),
            (Lines{header + "missing neighbor 0 for vertex 0 (0, 0, 0)",
                   header + "node 0 (0, 0, 0) has non-unique neighbors 4 (0, 0, 1)",
                   oneWay + "1 (1, 0, 0) but not vice versa.",
                   oneWay + "2 (0, 1, 0) but not vice versa."}));
}

TEST(VSBGraph, ReportsWeakConnections) {
  const std::string header = "VSBGraph::checkConnectivity: ";
  EXPECT_TRUE(graphOfRow({1, 0, 1}).checkConnectivity());

  VSBGraph cubes = cubesJoinedByTwoEdges();
  const Lines lines = debugLinesOf([&] { EXPECT_FALSE(cubes.checkConnectivity()); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], header + "region is insufficiently connected!");
  EXPECT_TRUE(lines[1].starts_with(header + "nodeA=VSBNode(0, pos=(0, 0, 0), nbrs=[3,4,8]) nodeB="))
      << lines[1];

  const int first = cubes.addNode({}), second = cubes.addNode({});
  cubes.join({first, 0}, {second, 0});
  EXPECT_EQ(debugLinesOf([&] { EXPECT_FALSE(cubes.checkConnectivity()); }),
            Lines{header + "region is too small! size=2"});
}

}  // namespace
}  // namespace zem
