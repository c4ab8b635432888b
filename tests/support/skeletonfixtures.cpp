/*
 * Makes voxel samples and tetrahedral grids for tests, carries boundaries from one skeleton to
 * another, and checks that a skeleton is a sound mesh of its box. A grid is made in steps: points,
 * then tetrahedra, then, if wanted, random moves of the nodes. The check compares sums over the
 * elements, faces and segments with the sizes of the box, and gathers complaints as text, so that
 * one run shows all that is broken.
 */
#include "support/skeletonfixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include <vtkPoints.h>

#include "common/voxels/pixelgroup.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/boundaries/exteriorboundaries.h"
#include "engine/skeleton/domainbox.h"
#include "engine/skeleton/sanitycheck.h"

namespace zem {
namespace {

// Each check appends its complaints to one report and lets the next go on. The skeleton is held by
// reference and must outlive the object.
class InvariantCheck {
public:
  explicit InvariantCheck(const CSkeletonBase& skeleton) : skeleton_(skeleton) {}

  // Moves the report out, so it can be called on an expiring object only, once.
  std::string run() && {
    report_ = sanityCheck(skeleton_);
    // Euler's formula for a solid ball cut into cells. A single tetrahedron gives 4 - 6 + 4 - 1 =
    // 1; a hole, or a node shared by mistake, can change the sum.
    require(
        skeleton_.nnodes() - skeleton_.nsegments() + skeleton_.nfaces() - skeleton_.nelements() ==
            1,
        "V - E + F - T is not 1");
    checkObjects(skeleton_.nodes());
    checkObjects(skeleton_.segments());
    checkObjects(skeleton_.faces());
    checkObjects(skeleton_.elements());
    checkNodes();
    checkVolume();
    checkSides();
    checkEdges();
    checkBoundaries();
    return std::move(report_);
  }

private:
  // The complaint's arguments are evaluated even where the condition holds, so they must be valid
  // in both cases.
  void require(bool holds, const auto&... complaint) {
    if (!holds) report_ += concat(complaint..., '\n');
  }

  void requireNear(double actual, double expected, const auto&... what) {
    // The tolerance is relative and `expected` must be positive. For a volume of 0.033 it is
    // 3.3e-12. A NaN fails, since it compares false.
    require(std::abs(actual - expected) <= 1e-10 * expected, what..., " is ", actual, ", off by ",
            actual - expected);
  }

  void checkObjects(const auto& objects) {
    for (const CSkeletonSelectable* object : objects) {
      require(!object->isDefunct(), *object, " is defunct");
      require(object->nElements() == std::ssize(object->getElements()), *object, " miscounts");
      for (const SkeletonMapDir direction : {MAP_DOWN, MAP_UP}) {
        // Links must run both ways: whatever the object lists in one direction has to list the
        // object in the other.
        for (const CSkeletonSelectable* relative : object->getRelatives(direction)) {
          require(object->inList(relative->getRelatives(otherMapDir(direction))), *relative,
                  " disowns ", *object);
        }
      }
    }
  }

  void checkNodes() {
    const vtkSmartPointer<vtkPoints> points = skeleton_.getPoints();
    require(points->GetNumberOfPoints() == skeleton_.nnodes(), "The points are not the nodes");
    for (const CSkeletonNode* node : skeleton_.nodes()) {
      Coord3D point;
      points->GetPoint(node->getIndex(), point.data());
      require(point == node->position(), *node, " is not at its point");
      for (const OuterFaceID& side : outerFaces) {
        // A node on a side must be fixed along that side's axis, or a later move could pull it off
        // the box.
        require(!side.contains(point, skeleton_) || !node->movable(side.axis), *node,
                " can leave the side ", side);
      }
    }
  }

  void checkVolume() {
    double volume = 0;
    // Gaps between elements make this sum too small, overlaps too large.
    for (const CSkeletonElement* element : skeleton_.elements()) volume += element->volume();
    requireNear(volume, skeleton_.volume(), "The volume");
  }

  /// The faces in each side point outwards and cover it.
  void checkSides() {
    std::array<double, 6> areas{};
    for (const CSkeletonElement* element : skeleton_.elements()) {
      for (int i = 0; i < 4; ++i) {
        const NodeArray<3> nodes = element->getFaceNodes(i);
        const OuterFaceID side = onOuterFace(skeleton_, nodes);
        // Faces inside the box belong to no side and are left out.
        if (!side) continue;
        const Coord3D &a = nodes[0]->position(), &b = nodes[1]->position(),
                      &c = nodes[2]->position();
        // The cross product's component along the side's axis is twice the triangle's area,
        // positive if the normal points up the axis. On a lower side outwards is down, hence -2.
        // Edges (1, 0, 0) and (0, 1, 0) give 0.5 on the upper z side, but -0.5 on the lower one,
        // which is reported.
        const double outwardArea = cross(b - a, c - a)[side.axis] / (side.isMax() ? 2 : -2);
        require(outwardArea > 0, *element, " faces inwards at ", side);
        areas[side.id] += outwardArea;
      }
    }
    for (const OuterFaceID& side : outerFaces) {
      // Volume over the size along the axis is the side's area: in a box of 0.1 x 0.3 x 1.1, 0.033
      // / 1.1 = 0.03 for a z side.
      requireNear(areas[side.id], skeleton_.volume() / skeleton_.domainSize()[side.axis],
                  "The area of ", side);
    }
  }

  void checkEdges() {
    std::map<std::pair<int, int>, double> lengths;
    for (const CSkeletonSegment* segment : skeleton_.segments()) {
      if (const OuterEdgeID edge = onOuterEdge(skeleton_, segment->getNodes())) {
        // The pair of side ids names a box edge, on which the segments add up.
        lengths[{edge.face1.id, edge.face2.id}] += segment->length();
      }
    }
    // An edge without segments has no entry in the map, and the loop below would pass over it; the
    // count catches it.
    require(lengths.size() == 12, "The box has ", lengths.size(), " edges");
    for (const auto& [ids, length] : lengths) {
      const OuterEdgeID edge(outerFaces[ids.first], outerFaces[ids.second]);
      // The axes 0, 1 and 2 add up to 3, so this is the axis along which the edge runs: between
      // sides on axes 0 and 2 it is 1.
      requireNear(length, skeleton_.domainSize()[3 - edge.face1.axis - edge.face2.axis],
                  "The length of ", edge);
    }
  }

  void checkBoundaries() {
    const BoundaryTable& table = skeleton_.boundaries();
    const auto checkExterior = [this](const auto& boundaries) {
      int count = 0;
      for (const auto& boundary : std::views::values(boundaries)) {
        if (!boundary->exterior()) continue;
        checkWhole(*boundary);
        ++count;
      }
      return count;
    };
    const ICoord3D counts(checkExterior(table.getPointBoundaries()),
                          checkExterior(table.getEdgeBoundaries()),
                          checkExterior(table.getFaceBoundaries()));
    // All or nothing: a box has 8 corners, 12 edges and 6 sides, and a partial set is reported.
    require(counts == ICoord3D() || counts == ICoord3D(8, 12, 6), "Exterior boundaries: ", counts);
  }

  /// Gives the product of the box's sizes along the axes that the boundary's name leaves free.
  double requireInPlace(const CSkeletonBoundary& boundary,
                        const std::vector<CSkeletonNode*>& nodes) {
    const std::bitset<6> sides = outerFacesOf(skeleton_, nodes);
    require(exteriorBoundaryName(sides) == boundary.get_name(), boundary.get_name(), " is astray");
    require(
        std::ranges::all_of(nodes, [this](const auto* node) { return skeleton_.hasNode(*node); }),
        boundary.get_name(), " has nodes of another skeleton");
    double measure = 1;
    for (int axis = 0; axis < 3; ++axis) {
      // Each axis has two bits, one for either side. With neither set the axis is free. In the box
      // of 0.1 x 0.3 x 1.1, a side across x measures 0.3 * 1.1 = 0.33, an edge along z 1.1, and a
      // corner the empty product 1.
      if (!sides[2 * axis] && !sides[2 * axis + 1]) measure *= skeleton_.domainSize()[axis];
    }
    return measure;
  }

  void checkWhole(const CSkeletonPointBoundary& corner) {
    // The measure is of no use for a corner; the call is for its checks.
    requireInPlace(corner, {corner.getNodes().begin(), corner.getNodes().end()});
    require(corner.size() == 1, corner.get_name(), " has ", corner.size(), " nodes");
  }

  void checkWhole(const CSkeletonEdgeBoundary& edge) {
    const std::vector<CSkeletonNode*> nodes = edge.getNodes();
    requireNear(edge.length(), requireInPlace(edge, nodes), "The length of ", edge.get_name());
    for (std::size_t i = 1; const OrientedCSkeletonSegment& segment : edge.getOrientedSegments()) {
      // Counting from 1, the first segment must end at the second node, and so on; the remainder
      // keeps the index in range. An edge runs along one axis, so the largest component is
      // positive only if the segment goes up: (0, 0, -0.2) has 0 and is reported.
      require(&segment.end() == nodes[i++ % nodes.size()] &&
                  std::ranges::max(segment.get_direction_vector()) > 0,
              segment, " does not lead up ", edge.get_name());
    }
  }

  void checkWhole(const CSkeletonFaceBoundary& side) {
    std::vector<CSkeletonNode*> nodes;
    for (const OrientedCSkeletonFace& face : side.getFaces()) {
      const NodeSpan corners = face.get_face().getNodes();
      nodes.insert(nodes.end(), corners.begin(), corners.end());
      // Seen from the middle of the box, a face on its surface lies outwards, so an outward normal
      // has a positive product with that offset.
      require(dot(face.get_direction_vector(),
                  face.get_face().center() - skeleton_.domainSize() / 2) > 0,
              face, " points inwards in ", side.get_name());
    }
    requireNear(side.area(), requireInPlace(side, nodes), "The area of ", side.get_name());
  }

  const CSkeletonBase& skeleton_;
  std::string report_;
};

}  // namespace

std::unique_ptr<CMicrostructure> makeMicrostructure(
    const ICoord3D& voxels, const Coord3D& size, const std::function<int(const ICoord3D&)>& phase) {
  auto microstructure = std::make_unique<CMicrostructure>("sample", voxels, size);
  // Without a phase function the voxels stay in no group.
  if (!phase) return microstructure;
  std::map<int, std::vector<ICoord3D>> members;
  for (const ICoord3D& voxel : microstructure->voxels()) members[phase(voxel)].push_back(voxel);
  // The map is sorted, so group "0" is made before "1" whichever phase the first voxel has.
  for (const auto& [number, group] : members) {
    microstructure->getGroup(to_string(number)).first.addPixels(group);
  }
  return microstructure;
}

SkeletonOwner<CSkeleton> makeGrid(CMicrostructure& microstructure, const ICoord3D& cubes,
                                  TetArrangement arrangement) {
  SkeletonOwner<CSkeleton> skeleton = newCSkeleton(microstructure);
  createPointGrid(*skeleton, cubes);
  createTetra(*skeleton, arrangement, cubes);
  return skeleton;
}

SkeletonOwner<CSkeleton> makeJitteredGrid(CMicrostructure& microstructure, const ICoord3D& cubes,
                                          unsigned seed) {
  SkeletonOwner<CSkeleton> skeleton = makeGrid(microstructure, cubes);
  const Coord3D spacing = componentQuotient(microstructure.size(), Coord3D(cubes));
  std::mt19937 generator(seed);
  // With 3 cubes over 0.1 the spacing is 0.0333, and a node moves by at most 0.005 along that
  // axis. A seed repeats its grid with the same standard library; others may draw differently from
  // the same generator.
  std::uniform_real_distribution<double> fraction(-0.15, 0.15);
  for (CSkeletonNode* node : skeleton->nodes()) {
    node->moveBy(Coord3D::generate([&](int axis) { return fraction(generator) * spacing[axis]; }));
    node->forgetMove();
  }
  skeleton->incrementTimestamp();
  return skeleton;
}

void mapBoundaries(const CSkeletonBase& from, CSkeleton& to, SkeletonMapDir direction) {
  const auto mapAll = [&](const auto& boundaries) {
    for (const auto& b : std::views::values(boundaries)) b->map(to, direction, b->exterior());
  };
  mapAll(from.boundaries().getPointBoundaries());
  mapAll(from.boundaries().getEdgeBoundaries());
  mapAll(from.boundaries().getFaceBoundaries());
}

std::string brokenInvariants(const CSkeletonBase& skeleton) {
  return InvariantCheck(skeleton).run();
}

}  // namespace zem
