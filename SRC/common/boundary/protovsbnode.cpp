/*
 * Builds prototypes of the graph nodes that arrangements of the eight voxels around a lattice
 * point need, and stamps them into a VSBGraph. Shapes are written once, in a reference
 * orientation; the table is filled by turning each shape by its rotations and filing it under the
 * signature that results. To use it, look up a signature, let makeVSBNodes add the nodes and their
 * inner edges, and then call connect on two neighbours to join the edges between them. Both
 * neighbours must be placed first, since connect only joins slots of existing nodes.
 */
#include "common/boundary/protovsbnode.h"

#include "common/runtime/madeatfirstuse.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

// What a slot of a shape's node is joined to, in the reference orientation.
struct Link {
  constexpr Link() = default;
  // An edge to another lattice point. Where two voxels touch only along it, the edge is double:
  // each voxel has its own, and the link names the voxel.
  constexpr Link(VoxelEdgeDirection direction, VoxelSignature voxel = 0)
      : direction(direction), voxel(voxel) {}
  // An edge of no length to another node of the shape.
  constexpr explicit Link(int node) : node(node) {}

  // No constructor sets both `direction` and `node`, and a link with neither is two-fold.
  // ProtoVSBNode's constructor tells the three cases apart by this.
  std::optional<VoxelEdgeDirection> direction;
  // Zero for a single edge, whose voxel is not compared with another.
  VoxelSignature voxel = 0;
  std::optional<int> node;
};
constexpr Link n0{0}, n1{1}, n2{2}, n3{3}, n4{4}, n5{5};
constexpr Link twoFold;  // nothing: the node lies in a straight edge, and is removed in the end

struct Node {
  Link slot0, slot1, slot2;  // clockwise, seen from outside

  const Link& operator[](int slot) const { return slot == 0 ? slot0 : slot == 1 ? slot1 : slot2; }
};

using Rotations = std::vector<VoxRot>;

}  // namespace

struct ProtoVSBNode::Shape {
  std::string_view name;
  VoxelSignature voxels;
  Rotations rotations;  // one for each signature that has this shape
  std::vector<Node> nodes;
};

namespace {

// 255 has all eight bits set, so the subtraction clears the given bits and never borrows:
// allBut(5) is 250.
constexpr VoxelSignature allBut(int voxels) { return 255 - voxels; }

// Each x direction leaves four perpendicular ones for y, which makes the 24 rotations of a cube.
// Taking z as their cross product keeps mirror images out.
Rotations allRotations() {
  Rotations all;
  for (const VoxelEdgeDirection x : allDirs) {
    for (const VoxelEdgeDirection y : allDirs) {
      if (x.axis == y.axis) continue;
      const Coord3D z = cross(x.dir * axisVector(x.axis), y.dir * axisVector(y.axis));
      all.emplace_back(x, y, VoxelEdgeDirection(z));
    }
  }
  return all;
}

// A signature that no shape here turns into gets no prototype, such as no voxels, all eight, or
// two that share a face: there the boundary is absent or runs straight through the point. ChiralR
// is ChiralL with x and z exchanged, a mirror image that no rotation gives, so both are listed.
std::vector<ProtoVSBNode::Shape> shapes() {
  // clang-format off
  const Rotations all = allRotations();
  // One rotation for each corner that a single voxel can be turned to. The other 16 would only
  // repeat signatures, as a third of a turn about the corner's diagonal changes nothing.
  const Rotations toCorners{
      {posX, posY, posZ}, {posY, negX, posZ}, {negX, negY, posZ}, {negY, posX, posZ},
      {posX, negY, negZ}, {negX, posY, negZ}, {posY, posX, negZ}, {negY, negX, negZ}};
  // This and quarterTurn take the front of toCorners, so its order matters: the first four
  // rotations keep z in place, and the first two are no turn and a quarter turn. Four reach the
  // cube's four diagonals, and two reach both checkerboards.
  const Rotations aboutZ(toCorners.begin(), toCorners.begin() + 4);
  const Rotations quarterTurn(toCorners.begin(), toCorners.begin() + 2);
  // Twelve are enough, because a half turn that swaps the two diagonal voxels leaves the signature
  // as it was.
  const Rotations toFaceDiagonals{
      {posX, posY, posZ}, {posY, negX, posZ}, {negY, negX, negZ}, {posX, negY, negZ},
      {posZ, posY, negX}, {posY, negZ, negX}, {negY, negZ, posX}, {negZ, posY, posX},
      {posX, posZ, negY}, {negZ, posX, negY}, {negZ, negX, posY}, {negX, posZ, posY}};
  // A chiral shape also has a half turn onto itself, so each hand has twelve signatures.
  const Rotations toScrews{
      {posX, posY, posZ}, {posY, negX, posZ}, {negY, posX, posZ}, {negX, negY, posZ},
      {posY, negZ, negX}, {posX, negZ, posY}, {negZ, posY, posX}, {negX, negZ, negY},
      {negZ, negX, posY}, {negY, negZ, posX}, {negZ, posX, negY}, {negZ, negY, negX}};

  // Each shape's nodes n0, n1, ... follow it, one to a line.
  return {
      {"SingleVoxel", vox111, toCorners,
       {{posX, posY, posZ}}},
      {"SevenVoxels", allBut(vox111), toCorners,
       {{posZ, posY, posX}}},
      {"ThreeVoxL", vox000 | vox100 | vox010, all,
       {{posX, posY, negZ}}},
      {"FiveVoxL", allBut(vox000 | vox100 | vox010), all,
       {{negZ, posY, posX}}},
      {"TwoVoxelsByEdge", vox000 | vox110, toFaceDiagonals,
       {{negY, negX, {negZ, vox000}},
        {posY, posX, {negZ, vox110}}}},
      {"SixVoxelsByEdge", allBut(vox000 | vox110), toFaceDiagonals,
       {{posX, negY, {negZ, vox100}},
        {negX, posY, {negZ, vox010}}}},
      {"TwoVoxelsByCorner", vox000 | vox111, aboutZ,
       {{negZ, negY, negX},
        {posX, posY, posZ}}},
      {"SixVoxelsByCorner", allBut(vox000 | vox111), aboutZ,
       {{negX, negY, negZ},
        {posZ, posY, posX}}},
      {"ThreeTwoOne", vox000 | vox110 | vox111, all,
       {{negY, negX, {negZ, vox000}},
        {posZ, {negZ, vox110}, twoFold}}},
      {"FourThreeOne", vox000 | vox100 | vox010 | vox111, all,
       {{negZ, {posX, vox100}, {posY, vox010}},
        {posZ, {posX, vox111}, {posY, vox111}}}},
      {"ChiralL", vox000 | vox010 | vox110 | vox001, toScrews,
       {{n1, posX, negZ},
        {n0, posZ, negX}}},
      {"ChiralR", vox000 | vox100 | vox010 | vox011, toScrews,
       {{n1, negZ, posX},
        {n0, negX, posZ}}},
      {"FiveTwoOne", allBut(vox000 | vox110 | vox111), all,
       {{negY, {negZ, vox100}, n2},
        {negX, n2, {negZ, vox010}},
        {posZ, n1, n0}}},
      {"ThreeVoxByEdges", vox110 | vox101 | vox011, toCorners,
       {{negZ, {posY, vox110}, {posX, vox110}},
        {negY, {posX, vox101}, {posZ, vox101}},
        {negX, {posZ, vox011}, {posY, vox011}}}},
      {"FiveVoxByEdges", allBut(vox110 | vox101 | vox011), toCorners,
       {{{posX, vox100}, n1, n5},
        {negY,           n2, n0},
        {{posZ, vox001}, n3, n1},
        {negX,           n4, n2},
        {{posY, vox010}, n5, n3},
        {negZ,           n0, n4},
        {{posX, vox111}, {posY, vox111}, {posZ, vox111}}}},
      {"Pyramid", vox000 | vox100 | vox010 | vox001, toCorners,
       {{posX, n5, n1},
        {negZ, n0, n2},
        {posY, n1, n3},
        {negX, n2, n4},
        {posZ, n3, n5},
        {negY, n4, n0}}},
      {"CheckerBoard", vox100 | vox010 | vox001 | vox111, quarterTurn,
       {{{posX, vox100}, {negY, vox100}, {negZ, vox100}},
        {{negX, vox010}, {posY, vox010}, {negZ, vox010}},
        {{posZ, vox001}, {negX, vox001}, {negY, vox001}},
        {{posY, vox111}, {posZ, vox111}, {posX, vox111}}}},
  };
  // clang-format on
}

// Whether reference voxel a comes after b in actual space, by x, then y, then z. The two ends of a
// double edge agree on this, however they are turned.
bool voxelOrder(const VoxRot& rot, VoxelSignature a, VoxelSignature b) {
  return rot.toActual(singleVoxelOffset(a)) > rot.toActual(singleVoxelOffset(b));
}

}  // namespace

// Sorts every slot of the shape into outward ends, inner edges or the two-fold node. Directions
// are turned to actual space here, so later lookups need no rotation.
ProtoVSBNode::ProtoVSBNode(const Shape& shape, const VoxRot& rot)
    : name_(shape.name), rot_(rot), nNodes_(static_cast<int>(shape.nodes.size())) {
  const auto linkAt = [&](VSBSlot end) { return shape.nodes[end.node()][end.slot()]; };
  for (int node = 0; node < nNodes_; ++node) {
    for (int slot = 0; slot < 3; ++slot) {
      const VSBSlot end(node, slot);
      const Link link = linkAt(end);
      if (link.direction) {
        const auto [axis, dir] = rot.toActual(*link.direction);
        auto& ends = ends_[axis][dir > 0];
        // The end whose voxel comes later goes first. Unrotated TwoVoxelsByEdge meets vox000 and
        // then vox110 towards negative z, so the second is put in front.
        const bool first = ends.empty() || voxelOrder(rot, link.voxel, linkAt(ends[0]).voxel);
        ends.insert(first ? ends.begin() : ends.end(), end);
      } else if (!link.node) {
        // One index is kept, so a shape can have at most one two-fold node.
        twoFoldNode_ = node;
      } else if (*link.node > node) {
        VSBSlot far(*link.node, 0);
        while (linkAt(far).node != node) far = far.nextCW();
        innerEdges_.emplace_back(end, far);
      }
    }
  }
}

ProtoVSBNode::Placed ProtoVSBNode::makeVSBNodes(VSBGraph& graph, const ICoord3D& point) const {
  // The size is read before any node is added, so it is the index of the first new node. In a
  // graph of 10 nodes, a shape of three takes 10, 11 and 12.
  const Placed placed{this, graph.size()};
  for (int node = 0; node < nNodes_; ++node) graph.addNode(Coord3D(point));
  for (const auto& [a, b] : innerEdges_) graph.join(placed.inGraph(a), placed.inGraph(b));
  if (twoFoldNode_) graph.twoFoldNode(placed.firstNode + *twoFoldNode_);
  return placed;
}

void ProtoVSBNode::connect(VSBGraph& graph, Placed from, VoxelEdgeDirection direction, Placed to) {
  const auto& out = from.prototype->endsTowards(direction);
  const auto& back = to.prototype->endsTowards(direction.reverse());
  // The two ends must agree on whether the edge is absent, single or double; a mismatch means that
  // the two prototypes cannot be neighbours in this direction.
  if (out.size() != back.size()) {
    throw ErrProgrammingError(concat("Unexpected direction in ", to.prototype->name(),
                                     out.size() == 2 ? "::connectDoubleBack!" : "::connectBack!"));
  }
  // Both lists are in voxelOrder, so equal positions belong to the same voxel's edge. Pairing them
  // otherwise would cross the two strands of a double edge.
  for (std::size_t i = 0; i < out.size(); ++i) {
    graph.join(from.inGraph(out[i]), to.inGraph(back[i]));
  }
}

namespace {

ProtoNodeTable makeProtoNodeTable() {
  ProtoNodeTable entries;
  for (const auto& shape : shapes()) {
    for (const VoxRot& rot : shape.rotations) {
      // The key is the turned signature, not the reference one: SingleVoxel's eight rotations fill
      // the eight signatures of one voxel.
      entries[rot.toActual(shape.voxels)].emplace(shape, rot);
    }
  }
  return entries;
}

// A Placed points to its prototype, so the table's entries must stay where they are while any
// Placed is in use.
MadeAtFirstUse<ProtoNodeTable> protoNodes(&makeProtoNodeTable);

}  // namespace

const ProtoNodeTable& protoNodeTable() { return *protoNodes; }

}  // namespace zem
