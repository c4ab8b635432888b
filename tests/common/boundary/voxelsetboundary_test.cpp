/*
 * Checks the boundary of one voxel category against known values for a row of six voxels: its
 * size, edges, dumps, files and clipped graphs. The fixture builds the boundaries of all
 * categories, takes that of category 1 from them, and gives each test a scratch folder that is
 * removed when the test ends. Voxels 2, 4 and 5 are of category 1, so the boundary is two separate
 * boxes of eight nodes, one in each of the last two bins. Node positions and cutting planes are in
 * voxel units, while edges and line files are scaled by the voxel size.
 */
#include "common/boundary/voxelsetboundary.h"

#include <filesystem>
#include <fstream>

#include "common/boundary/homogregionstats.h"
#include "common/runtime/zemerror.h"
#include "debuglines.h"
#include "support/expecterror.h"

namespace zem {
namespace {

// Three bins along x: category 1 is absent from the first, half of the second, and all of the
// third.
class Boundary : public testing::Test {
protected:
  // The body runs after all members are initialised, so `folder` has its value here although it is
  // declared last.
  Boundary() { std::filesystem::create_directory(folder); }
  ~Boundary() override { std::filesystem::remove_all(folder); }

  // A file that cannot be opened reads as "missing", which tells it from one that was written
  // empty.
  std::string contentsOf(const char* name) const {
    std::ifstream file(folder / name);
    return file ? std::string(std::istreambuf_iterator(file), {}) : "missing";
  }

  static constexpr int categories[] = {0, 0, 1, 0, 1, 1};
  // `boundary` is initialised from this member and so has to be declared after it.
  const VoxelSetBoundaries all{
      VSBBins({6, 1, 1}, {2, 1, 1}), {0.5, 2, 3}, IdArray({6, 1, 1}, categories)};
  const VoxelSetBoundary boundary{all, 1};
  // Keeps x + y + z < 2.5. The corner (2, 0, 0) has the sum 2 and stays, its three edges are cut
  // half a voxel away, and the box that begins at x = 4 goes entirely.
  const std::array<COrientedPlane, 1> keepOneCorner{COrientedPlane({1, 1, 1}, 2.5)};
  // The process number keeps test processes that run side by side out of each other's folders.
  const std::filesystem::path folder = concat(testing::TempDir(), "boundary", getpid());
};

TEST_F(Boundary, MeasuresItself) {
  EXPECT_EQ(boundary.size(), 16u);
  // Three voxels of 0.5 * 2 * 3 each. The bounding box below is in voxels instead, and spans the
  // gap at voxel 3.
  EXPECT_DOUBLE_EQ(boundary.volume(), 9);
  EXPECT_EQ(boundary.findBBox(), CRectangularPrism({2, 0, 0}, {6, 1, 1}));
  EXPECT_TRUE(boundary.checkEdges() && boundary.checkConnectivity());

  const VoxelSetBoundary absent(all, 2);
  EXPECT_EQ(absent.volume(), 0);
  EXPECT_TRUE(absent.findBBox().empty());
  EXPECT_TRUE(VSBEdgeIterator(absent).done());
}

TEST_F(Boundary, ListsEachEdgeOnceAndIteratesFromBothEnds) {
  std::vector<std::array<Coord3D, 2>> forwards;
  int nSteps = 0;
  for (VSBEdgeIterator i(boundary); !i.done(); i.next(), ++nSteps) {
    const Coord3D a = componentProduct(i.node0().position, all.voxelSize());
    const Coord3D b = componentProduct(i.node1().position, all.voxelSize());
    // The iterator meets an edge from both of its ends, 16 nodes with 3 neighbours making 48
    // steps. The comparison keeps the 24 that start at the lower end.
    if (a < b) forwards.push_back({a, b});
  }
  EXPECT_EQ(nSteps, 48);
  EXPECT_EQ(boundary.edges(), forwards);
  EXPECT_EQ(boundary.edges(keepOneCorner).size(), 6u);
}

TEST_F(Boundary, DumpsNodesUnderTheirBins) {
  std::ostringstream dump;
  boundary.dump(dump);
  EXPECT_TRUE(
      dump.view().starts_with("Subregion 0 ICRectangularPrism((0, 0, 0), (2, 1, 1))\n"
                              "Subregion 1 ICRectangularPrism((2, 0, 0), (4, 1, 1))\n"
                              "Vertex 0 (2, 0, 0)   nbrs=1 2 4 \n"
                              "Vertex 1 (3, 0, 0)   nbrs=3 0 5 \n"))
      << dump.view();
}

TEST_F(Boundary, WritesALineFileForEachBin) {
  const std::string name = folder / "vsb";
  EXPECT_EQ(debugLinesOf([&] { boundary.dumpLines(name); }).back(),
            "# Writing subregion 2 to file " + name + "_2");
  // Bin 0 has no voxel of category 1, yet its file is created, empty.
  EXPECT_EQ(contentsOf("vsb_0"), "");
  EXPECT_TRUE(contentsOf("vsb_2").starts_with("(2, 0, 0), (3, 0, 0) # 0 1\n"));

  // A file that cannot be written keeps none of the others from being written.
  for (const char* file : {"vsb_0", "vsb_1", "vsb_2"}) std::filesystem::remove(folder / file);
  // A directory of that name makes opening the file fail. The other two files were removed above,
  // so what is read below was written by the failing call.
  std::filesystem::create_directory(folder / "vsb_1");
  debugLinesOf([&] {
    EXPECT_ERROR(boundary.dumpLines(name), ErrUserError,
                 "Cannot write the file " + name + "_1: Is a directory");
  });
  EXPECT_EQ(contentsOf("vsb_0"), "");
  EXPECT_TRUE(contentsOf("vsb_2").starts_with("(2, 0, 0), (3, 0, 0) # 0 1\n"));
}

TEST_F(Boundary, SavesTheClippedGraphs) {
  boundary.saveClippedVSB(keepOneCorner, folder / "cut");
  EXPECT_EQ(contentsOf("cut.dat"),
            "Vertex 0 (2, 0, 0)   nbrs=1 2 3 \n"
            "Vertex 1 (2.5, 0, 0)   nbrs=0 3 2 \n"
            "Vertex 2 (2, 0.5, 0)   nbrs=0 1 3 \n"
            "Vertex 3 (2, 0, 0.5)   nbrs=0 2 1 \n");
  // Node 2 is (2, 0.5, 0) in the .dat file and (1, 1, 0) here, multiplied by the voxel size (0.5,
  // 2, 3).
  EXPECT_TRUE(contentsOf("cut.lines").ends_with("(1, 1, 0), (1, 0, 1.5) # 2 3\n"));

  // The second node is the first one's neighbour along z, because the numbering is depth first.
  boundary.saveClippedVSB(std::array{COrientedPlane({1, 0, 0}, 2.5)}, folder / "cut");
  EXPECT_TRUE(
      contentsOf("cut.dat").starts_with("Vertex 0 (2, 0, 0)   nbrs=4 3 1 \n"
                                        "Vertex 1 (2, 0, 1) "));

  const std::string nowhere = folder / "missing/cut";
  EXPECT_ERROR(boundary.saveClippedVSB({}, nowhere), ErrUserError,
               "Cannot write the file " + nowhere + ".dat: No such file or directory");
  // Nor does one of its two files keep the other from being written.
  boundary.saveClippedVSB(keepOneCorner, folder / "cut");
  std::filesystem::create_directory(folder / "node.dat");
  EXPECT_ERROR(boundary.saveClippedVSB(keepOneCorner, folder / "node"), ErrUserError,
               "Cannot write the file " + (folder / "node").string() + ".dat: Is a directory");
  EXPECT_EQ(contentsOf("node.lines"), contentsOf("cut.lines"));
}

TEST_F(Boundary, CountsCallsAndTheGraphsThatTheyMeet) {
  // The output of this first report is discarded. The next one is to tell of the two calls in
  // between alone: 5 graphs / 2 calls = 2.5.
  debugLinesOf(printHomogRegionStats);
  boundary.clippedVolume({{0, 0, 0}, {4, 1, 1}}, keepOneCorner);
  all.categoryVolumes({{0, 0, 0}, {4, 1, 1}}, keepOneCorner);
  EXPECT_EQ(debugLinesOf(printHomogRegionStats),
            Lines{"printHomogRegionStats: nRegionsUsed=5 nHomogCalcs=2 average regions/calc =2.5"});
}

}  // namespace
}  // namespace zem
