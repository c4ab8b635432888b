// The tetrahedra of a skeleton.
#pragma once

#include <string_view>

#include "engine/skeleton/homogeneity.h"
#include "engine/skeleton/multinodeselectable.h"
#include "engine/skeleton/tetrahedron.h"

namespace zem {

class Material;

class CMicrostructure;

/// Its nodes, edges and faces are numbered as in tetrahedron.h, whose functions of positions() give
/// its angles and planes.
///
/// An element is provisional until a skeleton accepts it: it can be judged, but its nodes and its
/// parents do not list it.
class CSkeletonElement final : public CSkeletonMultiNodeSelectable,
                               public LiveCounted<CSkeletonElement> {
public:
  using Nodes = NodeArray<4>;

  /// `function` names the operation that makes the element. It is not copied: give a literal.
  explicit CSkeletonElement(const Nodes& nodes, const CSkeletonSelectableList& parents = {},
                            std::string_view function = "");
  /// Its provisional child over the last children of its nodes, with its cached homogeneity.
  std::unique_ptr<CSkeletonElement> copy_child();

  bool provisional() const { return index_ < 0; }
  /// Its place in its skeleton's elements and cells; -1 while it is provisional.
  int getIndex() const { return index_; }
  /// The index of the finite element that was last made from it; -1 before that.
  int getMeshIndex() const { return meshIndex_; }
  void setMeshIndex(int index) { meshIndex_ = index; }
  std::string_view get_function() const { return function_; }

  int getNumberOfNodes() const { return 4; }
  int getNumberOfSegments() const { return 6; }
  NodeArray<2> getSegmentNodes(int edge) const {
    return {&node(tet::edges[edge][0]), &node(tet::edges[edge][1])};
  }
  /// Counter-clockwise as seen from outside.
  NodeArray<3> getFaceNodes(int face) const {
    const auto [a, b, c] = tet::faces[face];
    return {&node(a), &node(b), &node(c)};
  }
  CSkeletonMultiNodeKey getSegmentKey(int edge) const {
    return CSkeletonMultiNodeKey(getSegmentNodes(edge));
  }
  CSkeletonMultiNodeKey getFaceKey(int face) const {
    return CSkeletonMultiNodeKey(getFaceNodes(face));
  }

  // Geometry and quality, from where the nodes are now. None of it is cached.

  tet::Corners positions() const {
    return {node(0).position(), node(1).position(), node(2).position(), node(3).position()};
  }
  /// The positions in voxel units.
  tet::Corners pixelCoords(const CMicrostructure& microstructure) const;

  double volume() const { return tet::volume(positions()); }
  double volumeInVoxelUnits(const CMicrostructure& microstructure) const;
  /// Its share of the microstructure's volume.
  double volumeInFractionalUnits(const CMicrostructure& microstructure) const;
  bool interior(const Coord3D& point) const { return tet::interior(positions(), point); }

  bool illegal() const { return tet::illegal(positions()); }
  bool suspect() const { return tet::suspect(positions()); }
  double energyShape() const { return tet::energyShape(positions()); }
  /// Writes its angles, and the proportions of its parents, to zemcerr.
  void printAngles() const;

  // Homogeneity in the skeleton's microstructure, as in homogeneity.h. After the skeleton's
  // buildVSBs(), different elements may be asked from different threads.

  /// From the cache, which it refreshes if it must.
  HomogeneityData findHomogeneityAndDominantPixel(const CSkeletonBase& skeleton) const;
  double homogeneity(const CSkeletonBase& skeleton) const override {
    return findHomogeneityAndDominantPixel(skeleton).homogeneity;
  }
  /// -1 if it is illegal.
  int dominantPixel(const CSkeletonBase& skeleton) const {
    return findHomogeneityAndDominantPixel(skeleton).dominantCategory;
  }
  /// That of its dominant category, or null. If it is illegal, throws ErrProgrammingError.
  const Material* material(const CSkeletonBase& skeleton) const;
  double energyHomogeneity(const CSkeletonBase& skeleton) const {
    return findHomogeneityAndDominantPixel(skeleton).energy();
  }
  double energyTotal(const CSkeletonBase& skeleton, double alpha) const;

  // These two leave the cache alone.
  HomogeneityData c_homogeneity(const CSkeletonBase& skeleton) const;
  CategoryVolumes categoryVolumes(const CSkeletonBase& skeleton) const;

  // The cache

  HomogeneityCache& homogeneityCache() const { return homogeneity_; }
  /// Whether neither the microstructure nor a node has changed since it was computed.
  bool homogeneityIsCurrent(const CMicrostructure& microstructure) const;
  /// For an element that is known to have the other's, which must be current.
  void copyHomogeneity(const CSkeletonElement& other) { homogeneity_.copy(other.homogeneity_); }
  /// For the undoing of a move that was made at that time.
  void revertHomogeneity(const TimeStamp& move) { homogeneity_.revert(move); }

  ElementList getElements() const override { return {const_cast<CSkeletonElement*>(this)}; }
  int nElements() const override { return 1; }
  VTKCellType getCellType() const override { return VTK_TETRA; }
  void print(std::ostream& os) const override;
  std::string_view classname() const override { return "CSkeletonElement"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.cskeletonelement"; }

private:
  friend class CSkeleton;

  /// Ends its being provisional.
  void promote(int index);
  tet::Corners positionsIn(const Coord3D& units) const;

  int index_ = -1;
  int meshIndex_ = -1;
  std::string_view function_;
  mutable HomogeneityCache homogeneity_;
};

long get_globalElementCount();

}  // namespace zem
