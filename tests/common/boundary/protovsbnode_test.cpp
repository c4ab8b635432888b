/*
 * Checks the path from the 2 x 2 x 2 voxels around a grid point to a closed surface graph. Eight
 * bits, the signature, say which of these voxels are filled; protoNodeTable maps a signature to a
 * prototype shape and the rotation that fits it, and the prototypes make and connect the nodes of
 * a graph. The last test runs the whole sweep over small blocks and checks the surfaces by their
 * edges, volume, flat faces and number of nodes.
 */
#include "common/boundary/protovsbnode.h"

#include <bit>
#include <map>

#include "common/boundary/vsbsweep.h"
#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

TEST(VoxRot, TurnsDirectionsAndSignatures) {
  const VoxRot quarterTurn(posY, negX, posZ);
  // The rotation lists where the reference axes x, y and z go. Reference y goes to negative x, so
  // negative y goes to positive x.
  EXPECT_EQ(quarterTurn.toActual(negY), posX);
  for (const auto d : allDirs) EXPECT_EQ(quarterTurn.toReference(quarterTurn.toActual(d)), d);
  EXPECT_EQ(quarterTurn.toActual(vox111), vox011);
  // Compares along the direction: towards negative x, 2 lies further on than 5.
  EXPECT_EQ(negX.compare({2, 0, 0}, {5, 0, 0}), 1);
  EXPECT_EQ(concat(quarterTurn, VoxelEdgeDirection(1, 5)),
            "[posY,negX,posZ]VoxelEdgeDirection(1,5)");
  // This rotation sends all three axes to x, so no reference direction leads to y.
  EXPECT_ERROR(VoxRot(posX, posX, posX).toReference(posY), ErrProgrammingError,
               "VoxRot::toReference failed!");
  EXPECT_ERROR(singleVoxelOffset(3), ErrProgrammingError,
               "Unexpected argument to singleVoxelOffset!");
}

TEST(ProtoNodeTable, HasAPrototypeUnlessNothingChangesAlongSomeAxis) {
  std::map<std::string_view, int> entriesByShape;
  for (int s = 0; s < 256; ++s) {
    // Each term pairs the voxels that are neighbours along one axis and is true if all four pairs
    // agree. For s = 3, (3 ^ 1) & 0x55 is 0: the surface runs straight along that axis and has no
    // corner here.
    const bool straight =
        ((s ^ s >> 1) & 0x55) == 0 || ((s ^ s >> 2) & 0x33) == 0 || ((s ^ s >> 4) & 0x0f) == 0;
    const auto& proto = protoNodeTable()[s];
    ASSERT_EQ(proto.has_value(), !straight) << printSig(s);
    if (proto) ++entriesByShape[proto->name()];
  }
  EXPECT_EQ(entriesByShape.size(), 17u);

  const std::pair<int, const char*> entries[] = {
      {32, "SingleVoxel[negY,posX,posZ]"},      {109, "FiveVoxByEdges[negY,posX,posZ]"},
      {134, "ThreeVoxByEdges[posY,posX,negZ]"}, {144, "TwoVoxelsByEdge[negY,negX,negZ]"},
      {184, "ChiralR[negZ,negY,negX]"},         {105, "CheckerBoard[posY,negX,posZ]"}};
  for (const auto& [s, expected] : entries) {
    const auto& proto = protoNodeTable()[s];
    ASSERT_TRUE(proto) << expected;
    EXPECT_EQ(concat(proto.value().name(), proto.value().rot()), expected);
  }
}

TEST(ProtoVSBNode, RefusesAPartnerWithoutTheSameEdge) {
  VSBGraph graph;
  const auto& proto = protoNodeTable()[vox111];
  ASSERT_TRUE(proto);
  const auto corner = proto.value().makeVSBNodes(graph, {0, 0, 0});
  // The single voxel's node has an edge towards positive x, but a partner on that side needs one
  // leading back, towards negative x. The node cannot be its own partner.
  EXPECT_ERROR(ProtoVSBNode::connect(graph, corner, posX, corner), ErrProgrammingError,
               "Unexpected direction in SingleVoxel::connectBack!");
}

// Walks once around the face that begins at this slot. A bounding box without volume means that
// all its nodes share a coordinate. The walk ends only if the edges lead back to the start, which
// is why the sweep test asserts checkEdges() first.
bool faceIsFlat(const VSBGraph& graph, VSBSlot start) {
  CRectangularPrism box;
  VSBSlot end = start;
  do {
    box.swallow(graph.nodes()[end.node()].position);
    end = graph.nextCWNeighbor(end);
  } while (end != start);
  return box.volume() == 0;
}

// In 2x2x2 voxels every signature occurs; in the longer blocks, every two that can be neighbours.
TEST(Sweep, ClosesTheSurfaceOfEveryFilling) {
  const std::pair<ICoord3D, int> cases[] = {
      {{2, 2, 2}, 4168}, {{3, 2, 2}, 94464}, {{2, 3, 2}, 94464}, {{2, 2, 3}, 94464}};
  for (const auto& [counts, expectedNodes] : cases) {
    const ICRectangularPrism block({}, counts);
    std::vector<int> categories(block.volume());
    int nNodes = 0;
    // Bit i fills voxel i, so filling 5 fills voxels 0 and 2. Counting starts at 1 because back()
    // is the graph of category 1 only if some voxel has it.
    for (unsigned filling = 1; filling < 1u << block.volume(); ++filling) {
      for (int i = 0; i < block.volume(); ++i) categories[i] = filling >> i & 1;
      const auto [category, nVoxels, graph] =
          buildGraphs(IdArray(counts, categories), block).back();
      ASSERT_EQ(nVoxels, std::popcount(filling));
      ASSERT_TRUE(graph.checkEdges()) << filling;
      ASSERT_NEAR(graph.volume(), nVoxels, 1e-13) << filling;
      // Each node has three slots, so i / 3 is the node and i % 3 the slot.
      for (int i = 0; i < 3 * graph.size(); ++i) ASSERT_TRUE(faceIsFlat(graph, {i / 3, i % 3}));
      nNodes += graph.size();
    }
    // The total over all fillings also catches superfluous nodes, which would change neither
    // volume nor flatness.
    EXPECT_EQ(nNodes, expectedNodes) << counts;
  }
}

}  // namespace
}  // namespace zem
