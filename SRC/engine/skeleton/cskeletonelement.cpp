/*
 * Measures tetrahedral elements, ties them to their nodes and parents, and prints their shape for
 * diagnosis. A new element knows its nodes and parents, but they list it only after promote().
 * Homogeneity is cached: findHomogeneityAndDominantPixel() returns the stored result while
 * homogeneityIsCurrent() holds, and otherwise has c_homogeneity() measure the element against the
 * skeleton's voxel boundaries.
 */
#include "engine/skeleton/cskeletonelement.h"

#include <cmath>

#include "common/runtime/zemcerr.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {
namespace {

// The differences from 1 and -1 show how close a value is to either limit when x itself would
// print as rounded. For x = 0.5 the three numbers are 0.5, 0.5 and 1.5.
void printCosine(int i, int j, double x) {
  zemcerr << concat(i, ' ', j, ' ', x, ' ', 1 - x, ' ', 1 + x) << std::endl;
}

void printProportions(const CSkeletonElement& element) {
  zemcerr << element << std::endl;
  const ZEMcerrIndent indent;
  zemcerr << "edges (node, node, length, dist to opposite edge, ratio)" << std::endl;
  for (int i = 0; i < 3; ++i) {
    // With j above i the loops visit each of the six edges once, from (0, 1) to (2, 3).
    for (int j = i + 1; j < 4; ++j) {
      const auto [length2, diameter2] = tet::edgeLengthAndDiameter2(element.positions(), i, j);
      // Both values are squares, so a length of 3 and a distance of 1.5 arrive as 9 and 2.25, and
      // the ratio is the root of 4, which is 2.
      zemcerr << concat(i, ' ', j, ' ', std::sqrt(length2), ' ', std::sqrt(diameter2))
              << " ratio=" << std::sqrt(length2 / diameter2) << std::endl;
    }
  }
}

/// Calls a function of homogeneity.h, and tells which element it failed for.
auto measure(const auto& function, const CSkeletonElement& element, const CSkeletonBase& skeleton) {
  // Outside the try block, so a failure to build the boundaries is not blamed on this element.
  const VoxelSetBoundaries& vsbs = skeleton.buildVSBs();
  try {
    return function(vsbs, element.positions());
  } catch (...) {
    zemcerr << "CSkeletonElement::categoryVolumes: failed for " << element << std::endl;
    throw;
  }
}

}  // namespace

CSkeletonElement::CSkeletonElement(const Nodes& nodes, const CSkeletonSelectableList& parents,
                                   std::string_view function)
    : CSkeletonMultiNodeSelectable(nodes), function_(function) {
  add_parents(parents);
}

std::unique_ptr<CSkeletonElement> CSkeletonElement::copy_child() {
  Nodes nodes;
  // Each node must already have its child in the new skeleton, so nodes are copied before
  // elements.
  std::ranges::copy(get_node_children(), nodes.begin());
  auto child = std::make_unique<CSkeletonElement>(nodes, CSkeletonSelectableList{this});
  // Can spare the copy a new measurement, though homogeneityIsCurrent() still tests the stamp
  // against the child's own nodes.
  child->copyHomogeneity(*this);
  return child;
}

// Runs once for each element. A second run would add it to the lists of its nodes and parents
// again.
void CSkeletonElement::promote(int index) {
  if (!provisional()) {
    throw ErrProgrammingError("CSkeletonElement: attempt to promote a non-provisional element");
  }
  index_ = index;
  for (CSkeletonNode* corner : getNodes()) corner->addElement(*this);
  for (CSkeletonSelectable* parent : getParents()) parent->add_child(*this);
}

// Works on a copy, so no node moves. A corner at (6, 4, 2) in units of (2, 2, 0.5) becomes (3, 2,
// 4).
tet::Corners CSkeletonElement::positionsIn(const Coord3D& units) const {
  tet::Corners corners = positions();
  for (Coord3D& corner : corners) corner = componentQuotient(corner, units);
  return corners;
}

tet::Corners CSkeletonElement::pixelCoords(const CMicrostructure& microstructure) const {
  return positionsIn(microstructure.sizeOfPixels());
}

// A volume of 12 with voxels of 0.5 by 0.5 by 1 gives 12 / 0.25 = 48.
double CSkeletonElement::volumeInVoxelUnits(const CMicrostructure& microstructure) const {
  return tet::volume(pixelCoords(microstructure));
}

// The share of the whole box: a volume of 50 in a box of 10 by 10 by 10 gives 0.05.
double CSkeletonElement::volumeInFractionalUnits(const CMicrostructure& microstructure) const {
  return tet::volume(positionsIn(microstructure.size()));
}

HomogeneityData CSkeletonElement::findHomogeneityAndDominantPixel(
    const CSkeletonBase& skeleton) const {
  // Needs a living microstructure even when the result is cached, since getMicrostructure() throws
  // once it has been freed.
  if (!homogeneityIsCurrent(skeleton.getMicrostructure())) {
    homogeneity_.store(c_homogeneity(skeleton));
  }
  return homogeneity_.data();
}

double CSkeletonElement::energyTotal(const CSkeletonBase& skeleton, double alpha) const {
  return zem::energyTotal(positions(), alpha,
                          [&] { return findHomogeneityAndDominantPixel(skeleton); });
}

HomogeneityData CSkeletonElement::c_homogeneity(const CSkeletonBase& skeleton) const {
  // Always measures and stores nothing. The zem:: is needed because the member hides the free
  // function of the same name.
  return measure(zem::c_homogeneity, *this, skeleton);
}

CategoryVolumes CSkeletonElement::categoryVolumes(const CSkeletonBase& skeleton) const {
  return measure(zem::categoryVolumes, *this, skeleton);
}

bool CSkeletonElement::homogeneityIsCurrent(const CMicrostructure& microstructure) const {
  const TimeStamp& computed = homogeneity_.time();
  // One node moved later than the computation makes the result stale. Computed at 12, it holds
  // with the microstructure at 9 and nodes moved at 3, 7, 10 and 12, but not with the
  // microstructure at 12, where the comparison is strict.
  return computed > microstructure.getTimeStamp() &&
         std::ranges::all_of(getNodes(), [&](const auto* n) { return computed >= n->moved(); });
}

void CSkeletonElement::print(std::ostream& os) const {
  os << "Element(uid=" << getUid() << ", index=" << index_ << ", ";
  printNodes(os);
  os << ')';
}

void CSkeletonElement::printAngles() const {
  zemcerr << "CSkeletonElement::printAngles: this=" << *this << std::endl;
  const ZEMcerrIndent indent;
  const tet::Corners corners = positions();

  zemcerr << "corner angles (face, corner, cos, 1-cos, 1+cos): " << std::endl;
  for (int face = 0; face < 4; ++face) {
    for (int corner = 0; corner < 3; ++corner) {
      printCosine(face, corner, tet::cosCornerAngleSquared(corners, face, corner));
    }
  }
  zemcerr << "dihedral angles: (face, face, cos, 1-cos, 1+cos) " << std::endl;
  for (int i = 0; i < 4; ++i) {
    // With j below i each pair of faces comes up once, which gives six angles, one for each edge.
    for (int j = 0; j < i; ++j) printCosine(i, j, tet::cosDihedralAngle(corners, i, j));
  }

  if (getParents().empty()) return;
  zemcerr << "Parents:" << std::endl;
  const ZEMcerrIndent parentIndent;
  for (const CSkeletonSelectable* parent : getParents()) {
    // The cast is unchecked, so it relies on the parents of an element being elements, as
    // copy_child() makes them.
    printProportions(static_cast<const CSkeletonElement&>(*parent));
  }
}

long get_globalElementCount() { return CSkeletonElement::liveCount(); }

}  // namespace zem
