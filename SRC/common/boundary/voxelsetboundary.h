// The boundary of one voxel category: its measures, checks, dumps and edges.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "common/boundary/voxelsetboundaries.h"

namespace zem {

/// One category of a VoxelSetBoundaries, which must outlive it. It costs nothing to make, but its
/// measures, checks and dumps visit every bin; only clippedVolume does not.
///
/// Planes are in voxel units, and an empty list of them clips nothing.
class VoxelSetBoundary {
public:
  VoxelSetBoundary(const VoxelSetBoundaries& all, int category) : all_(&all), category_(category) {}

  int nSubregions() const { return all_->bins().size(); }
  /// A copy of the graph in one bin, clipped by the planes.
  VSBGraph graph(int subregion, std::span<const COrientedPlane> planes = {}) const;

  /// The number of nodes.
  std::size_t size() const;
  /// The box of the nodes, in voxel units; empty if the category has no voxels.
  CRectangularPrism findBBox() const;
  /// In physical units.
  double volume() const;
  /// In voxels: what lies on the inner side of every plane, in the bins that touch `box`.
  double clippedVolume(const CRectangularPrism& box, std::span<const COrientedPlane> planes) const {
    return all_->clippedVolume(category_, box, planes);
  }
  /// The ends of each edge of the clipped graphs, in physical units, for drawing. Some edges have
  /// no length.
  std::vector<std::array<Coord3D, 2>> edges(std::span<const COrientedPlane> planes = {}) const;

  /// Whether every graph passes the VSBGraph check of that name. A failure stops nothing.
  bool checkEdges() const { return checkGraphs(&VSBGraph::checkEdges); }
  bool checkConnectivity() const { return checkGraphs(&VSBGraph::checkConnectivity); }

  /// Writes the nodes, under a heading for each bin.
  void dump(std::ostream& os) const;
  /// Writes the edges of bin i to the file name_i. A file that cannot be written keeps none of the
  /// others from being written; then this throws ErrUserError for the first of them.
  void dumpLines(const std::string& name) const;
  /// Writes the clipped graphs' nodes to name.dat and their edges to name.lines, each as far as it
  /// can, and throws likewise.
  void saveClippedVSB(std::span<const COrientedPlane> planes, const std::string& name) const;

private:
  bool checkGraphs(bool (VSBGraph::*check)() const) const;

  const VoxelSetBoundaries* all_;
  int category_;
};

/// Meets each edge of a boundary from both ends, in the order of bin, node and slot.
class VSBEdgeIterator {
public:
  explicit VSBEdgeIterator(const VoxelSetBoundary& boundary);

  bool done() const { return end_.node() == graph_.size(); }
  /// These three are only for an iterator that is not done.
  const VSBNode& node0() const { return graph_.nodes()[end_.node()]; }
  const VSBNode& node1() const { return graph_.nodes()[graph_.neighbor(end_).node()]; }
  void next();

private:
  void leaveFinishedGraphs();

  VoxelSetBoundary boundary_;
  int nextSubregion_ = 0;
  VSBGraph graph_;
  VSBSlot end_{0, 0};
};

}  // namespace zem
