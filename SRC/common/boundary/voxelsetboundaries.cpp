/*
 * Builds the graphs of each bin and measures volumes inside planes, doing the cheap tests first. A
 * bin that one category fills keeps only that category; the others keep packed graphs, searched by
 * category. A volume query picks bins by the box, drops solids that lie outside some plane, takes
 * the whole volume of those that no plane cuts, and clips the rest. Clipping works in graphs that
 * belong to the running thread, so queries share only contents that stay as the constructor left
 * them.
 */
#include "common/boundary/voxelsetboundaries.h"

#include <algorithm>
#include <cstdint>

#include "common/boundary/homogregionstats.h"
#include "common/runtime/madeatfirstuse.h"
#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

using Planes = std::span<const COrientedPlane>;

/// Graphs of one tetrahedron that are clipped on one core, some microseconds each.
constexpr std::size_t clipsAtOnce = 2;

CRectangularPrism boxOf(const ICRectangularPrism& voxels) {
  return {Coord3D(voxels.lowerleftback()), Coord3D(voxels.upperrightfront())};
}

// Sends a map of one voxel through the ordinary builder, which gives one graph, for category 0.
VSBGraph makeUnitCube() {
  const ICoord3D one(1, 1, 1);
  return buildGraphs(IdArray(one, 0), {{}, one})[0].graph;
}

MadeAtFirstUse<VSBGraph> unitCube(&makeUnitCube);

// The least distance of any point of the box.
double leastDistance(const CRectangularPrism& box, const COrientedPlane& plane) {
  // On each axis the product is least at the low corner for a positive component of the normal and
  // at the high corner for a negative one, so the smaller of the two serves both. For the normal
  // (1, -1, 0), offset 1 and a box from 0 to 2 on each axis, the sum is 0 - 2 + 0 - 1 = -3.
  const Coord3D low = componentProduct(plane.getNormal(), box.lowerleftback());
  const Coord3D high = componentProduct(plane.getNormal(), box.upperrightfront());
  return std::min(low[0], high[0]) + std::min(low[1], high[1]) + std::min(low[2], high[2]) -
         plane.getOffset();
}

// A box that merely touches a plane from its outer side counts as outside, since no volume of it
// is left.
bool isOutside(const CRectangularPrism& box, Planes planes) {
  return std::ranges::any_of(planes, [&](auto& plane) { return leastDistance(box, plane) >= 0; });
}

// The clipped volume of a solid that `bounds` holds. Only if some plane cuts through the bounds is
// assignCut(graph, plane) called, to make the graph the solid's, cut by the first such plane.
template <class AssignCut>
double volumeInside(Planes planes, const CRectangularPrism& bounds, double wholeVolume,
                    AssignCut assignCut) {
  if (isOutside(bounds, planes)) return 0;
  // The least distance from the reversed plane is at least 0 just when the whole box lies on the
  // inner side, where clipping would change nothing. The negated test makes a NaN distance count
  // as a cut.
  const auto cuts = [&](auto& plane) { return !(leastDistance(bounds, plane.reversed()) >= 0); };
  auto plane = std::ranges::find_if(planes, cuts);
  if (plane == planes.end()) return wholeVolume;

  // Kept between calls on the same thread, so what the last call left in it must be overwritten by
  // assignCut before anything is read.
  thread_local ClippedVSBGraph reused;
  ClippedVSBGraph& graph = reused;
  assignCut(graph, *plane);
  // The first cutting plane was already used by assignCut, so the search goes on behind it and
  // skips planes that leave the bounds whole.
  for (plane = std::find_if(plane + 1, planes.end(), cuts); plane != planes.end();
       plane = std::find_if(plane + 1, planes.end(), cuts)) {
    graph.clip(*plane);
  }
  return graph.volume();
}

template <class Solid>
double volumeInside(Planes planes, const Solid& solid, UnpackedVSBGraphs& unpacked) {
  // In voxel units the whole volume is simply the number of voxels, so an uncut solid is measured
  // without being unpacked.
  return volumeInside(planes, solid.graph.bounds(), solid.nVoxels,
                      [&](ClippedVSBGraph& graph, const COrientedPlane& plane) {
                        graph.assign(solid.graph, plane, unpacked);
                      });
}

void loadBox(VSBGraph& graph, const CRectangularPrism& box) {
  // The assignment replaces all of the old graph, so the caller may pass one that was used before.
  graph = *unitCube;
  graph.fitTo(box);
}

double volumeInside(Planes planes, const ICRectangularPrism& voxels) {
  const CRectangularPrism box = boxOf(voxels);
  return volumeInside(planes, box, box.volume(),
                      [&](ClippedVSBGraph& graph, const COrientedPlane& plane) {
                        thread_local VSBGraph solid;
                        loadBox(solid, box);
                        graph.assign(solid, plane);
                      });
}

}  // namespace

VoxelSetBoundaries::VoxelSetBoundaries(const VSBBins& bins, const Coord3D& voxelSize,
                                       const IdArray& categories)
    : bins_(bins), voxelSize_(voxelSize) {
  // The bins index the category map by voxel, so both must have the same extent before any bin is
  // read.
  if (const ICoord3D counts = categories.voxels().box().extent(); counts != bins.voxelCounts()) {
    throw ErrProgrammingError(
        concat("The categories of ", counts, " voxels do not fill ", bins.voxelCounts()));
  }
  contents_.resize(bins.size());
  // The vector has its full size before the loop and each task writes only its own element, so the
  // tasks need no lock.
  parallelFor(contents_.size(), 16, [&](std::size_t subregion) {
    const ICRectangularPrism voxels = bins[static_cast<int>(subregion)];
    auto& [filler, graphs] = contents_[subregion];
    filler = fillingCategory(categories, voxels);
    // The graphs stay empty in a filled bin, so find() returns null there and callers must look at
    // the filler as well.
    if (filler) return;
    const std::vector<CategoryGraph> built = buildGraphs(categories, voxels);
    graphs.reserve(built.size());
    for (const auto& [category, nVoxels, graph] : built) {
      graphs.push_back({category, nVoxels, PackedVSBGraph(graph)});
    }
  });
}

const VoxelSetBoundaries::Solid* VoxelSetBoundaries::Contents::find(int category) const {
  // The binary search needs the graphs in ascending order of category, which is the order that
  // buildGraphs must deliver, as nothing sorts them here.
  const auto found = std::ranges::lower_bound(graphs, category, {}, &Solid::category);
  return found != graphs.end() && found->category == category ? &*found : nullptr;
}

VSBGraph VoxelSetBoundaries::graph(int category, int subregion) const {
  // The index is checked here because the bins' own operator, used below, does not check it.
  const Contents& contents = contents_[checkedIndex(subregion, contents_.size())];
  if (const Solid* solid = contents.find(category)) return solid->graph.unpacked();
  VSBGraph graph;
  if (contents.filler == category) loadBox(graph, boxOf(bins_[subregion]));
  return graph;
}

std::optional<int> VoxelSetBoundaries::soleCategory(const CRectangularPrism& box) const {
  return fillerOf(bins_.overlapping(box));
}

std::optional<int> VoxelSetBoundaries::fillerOf(const ICRectangularPrism& block) const {
  std::optional<int> common;
  bool mixed = false;
  bins_.forEach(block, [&](int subregion, const ICRectangularPrism&) {
    const std::optional<int>& filler = contents_[subregion].filler;
    // Comparing with the bin before is enough, because `mixed` stays true once set. Fillers 5, 5,
    // 7 set it at the third bin, and a bin without a filler sets it at once. An empty block leaves
    // both at their start and so gives no category.
    mixed |= !filler || (common && common != filler);
    common = filler;
  });
  return mixed ? std::nullopt : common;
}

CategoryVolumes VoxelSetBoundaries::categoryVolumes(const CRectangularPrism& box,
                                                    Planes planes) const {
  CategoryVolumes volumes;
  const auto add = [&](int category, double volume) {
    // A category whose volume comes out as exactly 0 gets no entry; a first entry starts from 0.
    if (volume != 0) volumes[category] += volume;
  };
  const ICRectangularPrism block = bins_.overlapping(box);
  int nRegions = 0;
  if (const std::optional<int> filler = fillerOf(block)) {
    // The block is a prism of bin indices, so its volume is the number of its bins: 2 by 3 by 1
    // counts as 6 regions, although they are measured as one box.
    nRegions = block.volume();
    add(*filler, volumeInside(planes, bins_.voxelsOf(block)));
  } else {
    // A large tetrahedron may clip many more graphs than the others that are measured with it, so
    // its graphs go on all cores too. Each volume is found apart and added in the bins' order, so
    // the sums have the bits of one core's.
    struct Clip {
      int category;
      const Solid* solid;  // null for a bin that the category fills
      ICRectangularPrism voxels;
    };
    boost::container::small_vector<Clip, 16> clips;
    bins_.forEach(block, [&](int subregion, const ICRectangularPrism& voxels) {
      const auto& [filler, graphs] = contents_[subregion];
      // Counted before the test against the planes, so a bin that is dropped below still adds to
      // the statistics.
      nRegions += filler ? 1 : static_cast<int>(graphs.size());
      if (filler) {
        clips.push_back({*filler, nullptr, voxels});
      } else if (!isOutside(boxOf(voxels), planes)) {
        for (const Solid& solid : graphs) clips.push_back({solid.category, &solid, voxels});
      }
    });
    boost::container::small_vector<double, 16> clipped(clips.size());
    parallelFor(clips.size(), clipsAtOnce, [&](std::size_t i) {
      const Clip& clip = clips[i];
      // local() has to be called inside the task, to get the unpacked graphs of the thread that
      // runs it.
      clipped[i] = clip.solid ? volumeInside(planes, *clip.solid, unpacked_.local())
                              : volumeInside(planes, clip.voxels);
    });
    for (std::size_t i = 0; i < clips.size(); ++i) add(clips[i].category, clipped[i]);
  }
  countHomogCalc(nRegions);
  return volumes;
}

double VoxelSetBoundaries::clippedVolume(int category, const CRectangularPrism& box,
                                         Planes planes) const {
  double volume = 0;
  int nRegions = 0;
  bins_.forEach(bins_.touching(box), [&](int subregion, const ICRectangularPrism& voxels) {
    const Solid* solid = contents_[subregion].find(category);
    // An absent filler also differs from the category, so this leaves out mixed bins without the
    // category as well as bins that another one fills.
    if (!solid && contents_[subregion].filler != category) return;
    volume +=
        solid ? volumeInside(planes, *solid, unpacked_.local()) : volumeInside(planes, voxels);
    ++nRegions;
  });
  countHomogCalc(nRegions);
  return volume;
}

}  // namespace zem
