/*
 * Answers which element, node, segment or face of a skeleton lies at or near a point, and which
 * element a VTK cell stands for. The point searches ask the locators of the cleaned-up grid, whose
 * cell and point ids serve directly as element and node indices. Segments and faces are not
 * searched for: they are picked out of the enclosing element by the point's barycentric weights.
 * Matching a cell uses no locator, only the element list of one node.
 */
#include "engine/skeleton/location.h"

#include <algorithm>

#include <vtkCell.h>
#include <vtkCellLocator.h>
#include <vtkMergePoints.h>

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/cskeleton2.h"

namespace zem {
namespace {

std::array<double, 4> weightsIn(const CSkeletonElement& element, const Coord3D& point) {
  return tet::barycentricCoords(element.positions(), point);
}

/// VTK takes a point just outside a cell to be in it. Then a neighbour has the better claim.
CSkeletonElement& deepestAround(CSkeletonElement& found, const Coord3D& point) {
  // The smallest of the four weights is negative when the point is outside the element: weights
  // (0.5, 0.3, 0.25, -0.05) give -0.05. The greater it is, the better the element's claim.
  const auto depth = [&](const auto* element) {
    return std::ranges::min(weightsIn(*element, point));
  };
  CSkeletonElement* best = &found;
  // A point that is inside or on the boundary keeps the element VTK found, which spares the
  // neighbour search. On a tie the found element stays too, as the comparison is strict.
  if (depth(best) < 0) {
    for (CSkeletonElement* neighbor : getElementNeighbors(found)) {
      if (depth(neighbor) > depth(best)) best = neighbor;
    }
  }
  return *best;
}

}  // namespace

CSkeletonElement* enclosingElement(const CSkeletonBase& skeleton, const Coord3D& point) {
  SkeletonGrid& grid = skeleton.sheriffSkeleton().cleanGrid();
  if (skeleton.nelements() == 0 || !isFinite(point)) return nullptr;
  vtkCellLocator& locator = grid.get_element_locator();

  // FindCell takes a pointer to mutable doubles, so it gets a temporary copy of the const point.
  vtkIdType cell = locator.FindCell(Coord3D(point).data());
  if (cell >= 0) return &deepestAround(skeleton.getElement(cell), point);

  Coord3D closest;
  int subCell;
  double distance2;
  // Reached only when no cell holds the point. The call then overwrites the negative cell id with
  // that of the cell whose surface is nearest.
  locator.FindClosestPoint(point.data(), closest.data(), cell, subCell, distance2);
  return cell >= 0 ? &skeleton.getElement(cell) : nullptr;
}

CSkeletonNode* nearestNode(const CSkeletonBase& skeleton, const Coord3D& point) {
  SkeletonGrid& grid = skeleton.sheriffSkeleton().cleanGrid();
  if (skeleton.nnodes() == 0 || !isFinite(point)) return nullptr;
  const vtkIdType index = grid.get_point_locator().FindClosestPoint(point.data());
  return index >= 0 ? &skeleton.getNode(index) : nullptr;
}

CSkeletonSegment* nearestSegment(const CSkeletonBase& skeleton, const Coord3D& point) {
  const CSkeletonElement* element = enclosingElement(skeleton, point);
  if (!element) return nullptr;
  const auto weight = [weights = weightsIn(*element, point)](int i) { return weights[i]; };
  // Of equal weights the first wins.
  const int first = std::ranges::max(std::views::iota(0, 4), {}, weight);
  const auto isOther = [&](int i) { return i != first; };
  // Leaving out the first node keeps the table lookup off its diagonal, where there is no segment.
  // With weights (0.1, 0.4, 0.2, 0.3), first is 1 and second is 3.
  const int second =
      std::ranges::max(std::views::iota(0, 4) | std::views::filter(isOther), {}, weight);
  return &getElementSegment(skeleton, *element, tet::nodeNodeEdge[first][second]);
}

CSkeletonFace* nearestFace(const CSkeletonBase& skeleton, const Coord3D& point) {
  const CSkeletonElement* element = enclosingElement(skeleton, point);
  if (!element) return nullptr;
  const auto weights = weightsIn(*element, point);
  // The node with the least weight is opposite the wanted face, whose nodes have the other three.
  // Weights (0.1, 0.4, 0.2, 0.3) give node 0 and so the face opposite it.
  const auto farthest = std::ranges::min_element(weights) - weights.begin();
  return &getElementFace(skeleton, *element, tet::oppFace[farthest]);
}

CSkeletonElement* findElement(const CSkeletonBase& skeleton, vtkCell& cell) {
  if (cell.GetNumberOfPoints() < 4) return nullptr;
  const std::span<const vtkIdType> ids(cell.GetPointIds()->GetPointer(0), 4);
  // The ids come from the caller's cell, so the first is checked before it is used as an index.
  // The other three are only compared.
  if (ids[0] < 0 || ids[0] >= skeleton.nnodes()) return nullptr;
  for (CSkeletonElement* element : skeleton.getNode(ids[0]).elements()) {
    // The order of the points does not matter: ids 7, 2, 9, 4 match an element with nodes 2, 4, 7,
    // 9.
    if (std::is_permutation(ids.begin(), ids.end(), element->getNodeIndices().begin()))
      return element;
  }
  return nullptr;
}

}  // namespace zem
