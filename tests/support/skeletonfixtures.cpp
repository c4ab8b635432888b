#include "support/skeletonfixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include <vtkPoints.h>

#include "common/voxels/pixelgroup.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/domainbox.h"
#include "engine/skeleton/sanitycheck.h"

namespace zem {
namespace {

class InvariantCheck {
public:
  explicit InvariantCheck(const CSkeletonBase& skeleton) : skeleton_(skeleton) {}

  std::string run() && {
    report_ = sanityCheck(skeleton_);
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
    return std::move(report_);
  }

private:
  void require(bool holds, const auto&... complaint) {
    if (!holds) report_ += concat(complaint..., '\n');
  }

  void requireNear(double actual, double expected, const auto&... what) {
    require(std::abs(actual - expected) <= 1e-10 * expected, what..., " is ", actual, ", off by ",
            actual - expected);
  }

  void checkObjects(const auto& objects) {
    for (const CSkeletonSelectable* object : objects) {
      require(!object->isDefunct(), *object, " is defunct");
      require(object->nElements() == std::ssize(object->getElements()), *object, " miscounts");
      for (const SkeletonMapDir direction : {MAP_DOWN, MAP_UP}) {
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
        require(!side.contains(point, skeleton_) || !node->movable(side.axis), *node,
                " can leave the side ", side);
      }
    }
  }

  void checkVolume() {
    double volume = 0;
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
        if (!side) continue;
        const Coord3D &a = nodes[0]->position(), &b = nodes[1]->position(),
                      &c = nodes[2]->position();
        const double outwardArea = cross(b - a, c - a)[side.axis] / (side.isMax() ? 2 : -2);
        require(outwardArea > 0, *element, " faces inwards at ", side);
        areas[side.id] += outwardArea;
      }
    }
    for (const OuterFaceID& side : outerFaces) {
      requireNear(areas[side.id], skeleton_.volume() / skeleton_.domainSize()[side.axis],
                  "The area of ", side);
    }
  }

  void checkEdges() {
    std::map<std::pair<int, int>, double> lengths;
    for (const CSkeletonSegment* segment : skeleton_.segments()) {
      if (const OuterEdgeID edge = onOuterEdge(skeleton_, segment->getNodes())) {
        lengths[{edge.face1.id, edge.face2.id}] += segment->length();
      }
    }
    require(lengths.size() == 12, "The box has ", lengths.size(), " edges");
    for (const auto& [ids, length] : lengths) {
      const OuterEdgeID edge(outerFaces[ids.first], outerFaces[ids.second]);
      requireNear(length, skeleton_.domainSize()[3 - edge.face1.axis - edge.face2.axis],
                  "The length of ", edge);
    }
  }

  const CSkeletonBase& skeleton_;
  std::string report_;
};

}  // namespace

std::unique_ptr<CMicrostructure> makeMicrostructure(
    const ICoord3D& voxels, const Coord3D& size, const std::function<int(const ICoord3D&)>& phase) {
  auto microstructure = std::make_unique<CMicrostructure>("sample", voxels, size);
  if (!phase) return microstructure;
  std::map<int, std::vector<ICoord3D>> members;
  for (const ICoord3D& voxel : microstructure->voxels()) members[phase(voxel)].push_back(voxel);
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
  std::uniform_real_distribution<double> fraction(-0.15, 0.15);
  for (CSkeletonNode* node : skeleton->nodes()) {
    node->moveBy(Coord3D::generate([&](int axis) { return fraction(generator) * spacing[axis]; }));
    node->forgetMove();
  }
  skeleton->incrementTimestamp();
  return skeleton;
}

std::string brokenInvariants(const CSkeletonBase& skeleton) {
  return InvariantCheck(skeleton).run();
}

}  // namespace zem
