/*
 * Checks, dumps, draws and measures the voxel-set boundaries of one category at a time. Apart from
 * the volume check, which sums over the elements instead, the functions all reach the boundary
 * through getVSB and then pass it their planes, file name or layer.
 */
#include "engine/skeleton/vsbdiagnostics.h"

#include <cmath>
#include <vector>

#include "common/IO/layers/celllayers.h"
#include "common/runtime/writefile.h"
#include "common/runtime/zemcerr.h"
#include "common/voxels/cmicrostructure.h"

namespace zem {

VoxelSetBoundary getVSB(const CSkeletonBase& skeleton, int category) {
  // Rejects a bad category before any boundaries are built.
  checkedIndex(category, skeleton.getMicrostructure().nCategories());
  return {skeleton.buildVSBs(), category};
}

bool checkCategoryVolumes(const CSkeletonBase& skeleton, double tolerance) {
  const CMicrostructure& microstructure = skeleton.getMicrostructure();
  // Starts at zero, so a category that no element reports is still compared with its voxels.
  std::vector<double> totals(microstructure.nCategories());
  for (const CSkeletonElement* element : skeleton.elements()) {
    for (const auto& [category, volume] : element->categoryVolumes(skeleton)) {
      totals[category] += volume;
    }
  }

  bool agree = true;
  for (int category = 0; category < std::ssize(totals); ++category) {
    const double total = totals[category], voxels = microstructure.volumeOfCategory(category);
    const double error = std::abs(voxels - total) / voxels;
    // A total of 98 against 100 voxels is an error of 0.02, which passes a tolerance of 0.05.
    // Without voxels the quotient means nothing, so only a total of exactly 0 passes.
    if (voxels == 0 ? total == 0 : error <= tolerance) continue;
    zemcerr << "CSkeletonBase::checkCategoryVolumes: category=" << category << " volume=" << total
            << " #voxels=" << std::lround(voxels)
            << " error=" << (voxels == 0 ? "infinite!" : concat(error)) << std::endl;
    // The loop goes on, so one call reports every category that disagrees.
    agree = false;
  }
  return agree;
}

bool checkVSB(const CSkeletonBase& skeleton, int category) {
  return getVSB(skeleton, category).checkEdges();
}

void dumpVSB(const CSkeletonBase& skeleton, int category, const std::string& filename) {
  const VoxelSetBoundary boundary = getVSB(skeleton, category);
  writeFile(filename, [&](std::ostream& file) { boundary.dump(file); });
}

void dumpVSBLines(const CSkeletonBase& skeleton, int category, const std::string& filename) {
  getVSB(skeleton, category).dumpLines(filename);
}

void saveClippedVSB(const CSkeletonBase& skeleton, int category,
                    std::span<const COrientedPlane> planes, const std::string& filename) {
  getVSB(skeleton, category).saveClippedVSB(planes, filename);
}

void drawVoxelSetBoundary(const CSkeletonBase& skeleton, LineSegmentLayer& layer, int category) {
  drawClippedVSB(getVSB(skeleton, category), {}, layer);
}

double clippedCategoryVolume(const CSkeletonBase& skeleton, int category,
                             const CRectangularPrism& box, std::span<const COrientedPlane> planes) {
  return getVSB(skeleton, category).clippedVolume(box, planes);
}

double clipVSBVol(const CSkeletonBase& skeleton, int category, const COrientedPlane& plane) {
  // Spans the whole microstructure in voxel units, so that the box leaves out no bin.
  const CRectangularPrism all({0, 0, 0}, Coord3D(skeleton.getMicrostructure().sizeInPixels()));
  return clippedCategoryVolume(skeleton, category, all, {&plane, 1});
}

}  // namespace zem
