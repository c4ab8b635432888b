// Checks and dumps of the voxel-set boundaries that a skeleton's homogeneity rests on.
//
// Each brings the boundaries up to date. A category that the microstructure lacks is an
// ErrBadIndex, and a file that cannot be written an ErrUserError. Planes and volumes are in voxel
// units.
#pragma once

#include <span>
#include <string>

#include "common/boundary/voxelsetboundary.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {

class LineSegmentLayer;

/// Good for as long as the result of buildVSBs() is.
VoxelSetBoundary getVSB(const CSkeletonBase& skeleton, int category);

/// Whether, for each category, the elements' volumes in it add up to its number of voxels, within
/// that relative error. Writes a line to zemcerr for each that does not.
bool checkCategoryVolumes(const CSkeletonBase& skeleton, double tolerance);
bool checkVSB(const CSkeletonBase& skeleton, int category);

void dumpVSB(const CSkeletonBase& skeleton, int category, const std::string& filename);
/// Writes a file for each bin.
void dumpVSBLines(const CSkeletonBase& skeleton, int category, const std::string& filename);
/// Writes filename.dat and filename.lines.
void saveClippedVSB(const CSkeletonBase& skeleton, int category,
                    std::span<const COrientedPlane> planes, const std::string& filename);

/// Gives the layer one segment for each edge of the category's boundary.
void drawVoxelSetBoundary(const CSkeletonBase& skeleton, LineSegmentLayer& layer, int category);

/// The category's volume on the inner side of every plane, in the bins that touch `box`.
double clippedCategoryVolume(const CSkeletonBase& skeleton, int category,
                             const CRectangularPrism& box, std::span<const COrientedPlane> planes);
/// The same for one plane, in all bins.
double clipVSBVol(const CSkeletonBase& skeleton, int category, const COrientedPlane& plane);

}  // namespace zem
