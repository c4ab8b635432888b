/*
 * Names the exterior boundaries of a box after the sides that meet there and fills them as a grid
 * is built. The number of sides shared by a node, segment or face decides where it goes: three for
 * a corner, two for an edge, at least one for a face. The boundaries come from the table's get
 * functions, so successive calls add to the same one.
 */
#include "engine/skeleton/boundaries/exteriorboundaries.h"

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/domainbox.h"

namespace zem {

std::string exteriorBoundaryName(std::bitset<6> sides) {
  constexpr std::array sideNames{"Xmin", "Xmax", "Ymin", "Ymax", "Zmin", "Zmax"};
  std::string name;
  // Bits 1 and 2 give XmaxYmin. No bits give an empty name.
  for (int id = 0; id < 6; ++id) {
    if (sides[id]) name += sideNames[id];
  }
  return name;
}

void createCornerBoundaries(CSkeleton& skeleton) {
  for (int corner = 0; corner < 8; ++corner) {
    std::bitset<6> sides;
    // Bit `axis` of the corner number chooses between min and max. Corner 5, binary 101, sets the
    // bits 1, 2 and 5, which is XmaxYminZmax.
    for (int axis = 0; axis < 3; ++axis) sides.set(2 * axis + (corner >> axis & 1));
    skeleton.boundaries().getPointBoundary(exteriorBoundaryName(sides), true);
  }
}

void addGridNodeToBoundaries(CSkeleton& skeleton, CSkeletonNode& node) {
  const std::bitset<6> sides = outerFacesOf(skeleton, std::array{&node});
  if (sides.count() == 3) {
    skeleton.boundaries().getPointBoundary(exteriorBoundaryName(sides), true).addNode(node);
  }
}

void addGridElementToBoundaries(CSkeleton& skeleton, const CSkeletonElement& element) {
  BoundaryTable& boundaries = skeleton.boundaries();
  for (int edge = 0; edge < 6; ++edge) {
    const std::bitset<6> sides = outerFacesOf(skeleton, element.getSegmentNodes(edge));
    // A segment within a single side, or inside the box, belongs to no edge boundary.
    if (sides.count() != 2) continue;
    const OrientedCSkeletonSegment segment(getElementSegment(skeleton, element, edge), 1);
    boundaries.getEdgeBoundary(exteriorBoundaryName(sides), true).appendOrientedSegs({&segment, 1});
  }
  for (int face = 0; face < 4; ++face) {
    const std::bitset<6> sides = outerFacesOf(skeleton, element.getFaceNodes(face));
    if (sides.none()) continue;
    boundaries.getFaceBoundary(exteriorBoundaryName(sides), true)
        .addOrientedFace(getOrientedFace(skeleton, element, face));
  }
}

}  // namespace zem
