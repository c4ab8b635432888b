/*
 * Answers every question about one category by going through the bins and asking graph() for each
 * bin's graph, clipped if planes are given. The graphs are copies that are dropped after use and
 * not cached, so a second call does the work again. Positions stay in voxel units until volume(),
 * edges() or a dump of lines scales them by the voxel size.
 */
#include "common/boundary/voxelsetboundary.h"

#include <exception>
#include <functional>
#include <ostream>

#include "common/runtime/printing.h"
#include "common/runtime/writefile.h"
#include "common/runtime/zemcerr.h"

namespace zem {

VSBGraph VoxelSetBoundary::graph(int subregion, std::span<const COrientedPlane> planes) const {
  VSBGraph whole = all_->graph(category_, subregion);
  if (planes.empty()) return whole;
  // The first plane makes the clipped copy, and the others then cut that copy in place. front()
  // needs the list not to be empty, hence the return above.
  VSBGraph clipped = whole.copyAndClip(planes.front());
  for (const COrientedPlane& plane : planes.subspan(1)) clipped.clipInPlace(plane);
  return clipped;
}

std::size_t VoxelSetBoundary::size() const {
  std::size_t count = 0;
  for (int i = 0; i < nSubregions(); ++i) count += graph(i).size();
  return count;
}

CRectangularPrism VoxelSetBoundary::findBBox() const {
  CRectangularPrism box;
  for (int i = 0; i < nSubregions(); ++i) box.swallowPrism(graph(i).bounds());
  return box;
}

double VoxelSetBoundary::volume() const {
  double voxels = 0;
  for (int i = 0; i < nSubregions(); ++i) voxels += graph(i).volume();
  // A box with the voxel size as its far corner has the volume of one voxel. With sizes 0.5, 0.5
  // and 2 that is 0.5, so 10 voxels give 5.
  return voxels * CRectangularPrism({}, all_->voxelSize()).volume();
}

std::vector<std::array<Coord3D, 2>> VoxelSetBoundary::edges(
    std::span<const COrientedPlane> planes) const {
  std::vector<std::array<Coord3D, 2>> segments;
  for (int i = 0; i < nSubregions(); ++i) {
    const VSBGraph clipped = graph(i, planes);
    const auto physical = [&](int node) {
      return componentProduct(clipped.nodes()[node].position, all_->voxelSize());
    };
    clipped.forEachEdge([&](int a, int b) { segments.push_back({physical(a), physical(b)}); });
  }
  return segments;
}

bool VoxelSetBoundary::checkGraphs(bool (VSBGraph::*check)() const) const {
  bool sound = true;
  // `&=` does not short-circuit, so the bins after a failed one are still checked and report their
  // own faults.
  for (int i = 0; i < nSubregions(); ++i) sound &= (graph(i).*check)();
  return sound;
}

void VoxelSetBoundary::dump(std::ostream& os) const {
  for (int i = 0; i < nSubregions(); ++i) {
    os << "Subregion " << i << ' ' << all_->bins()[i] << '\n';
    graph(i).dump(os);
  }
}

namespace {

/// Files of a dump, each written whatever became of the others, as a person looking for a fault
/// wants as many of them as can be had. Throws the first failure once all are tried.
class DumpFiles {
public:
  void write(const std::string& path, const std::function<void(std::ostream&)>& contents) {
    try {
      writeFile(path, contents);
    } catch (const ErrUserError&) {
      if (!failure_) failure_ = std::current_exception();
    }
  }
  // Has to be called after the last write, or a stored failure is never reported.
  void finish() const {
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  std::exception_ptr failure_;
};

}  // namespace

void VoxelSetBoundary::dumpLines(const std::string& name) const {
  DumpFiles files;
  for (int i = 0; i < nSubregions(); ++i) {
    const std::string path = concat(name, '_', i);
    zemcerr << "# Writing subregion " << i << " to file " << path << std::endl;
    files.write(path, [&](std::ostream& os) { graph(i).dumpLines(os, all_->voxelSize()); });
  }
  files.finish();
}

void VoxelSetBoundary::saveClippedVSB(std::span<const COrientedPlane> planes,
                                      const std::string& name) const {
  DumpFiles files;
  files.write(name + ".dat", [&](std::ostream& os) {
    // The vertex numbers start again at 0 with each bin, and no heading parts the bins here.
    for (int i = 0; i < nSubregions(); ++i) graph(i, planes).dump(os);
  });
  files.write(name + ".lines", [&](std::ostream& os) {
    for (int i = 0; i < nSubregions(); ++i) graph(i, planes).dumpLines(os, all_->voxelSize());
  });
  files.finish();
}

// The graph starts empty with the end at node 0, which counts as done, so this call loads the
// first graph that has nodes.
VSBEdgeIterator::VSBEdgeIterator(const VoxelSetBoundary& boundary) : boundary_(boundary) {
  leaveFinishedGraphs();
}

void VSBEdgeIterator::next() {
  // Goes through slots 0, 1 and 2 of a node and then to slot 0 of the next; after the last node,
  // the node number equals the graph's size.
  end_ = end_.slot() < 2 ? end_.nextCW() : VSBSlot(end_.node() + 1, 0);
  leaveFinishedGraphs();
}

void VSBEdgeIterator::leaveFinishedGraphs() {
  // A loop, since several bins in a row may lack the category and give empty graphs. When the bins
  // run out, done() stays true.
  while (done() && nextSubregion_ < boundary_.nSubregions()) {
    graph_ = boundary_.graph(nextSubregion_++);
    end_ = {0, 0};
  }
}

}  // namespace zem
