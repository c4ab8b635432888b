// The boundaries that a new grid gets on the corners, edges and sides of its box.
#pragma once

#include <bitset>
#include <string>

#include "engine/skeleton/cskeleton2.h"

namespace zem {

/// Of the boundary where these sides meet, as outerFacesOf() gives them: Zmax, XminYmax,
/// XminYminZmax.
std::string exteriorBoundaryName(std::bitset<6> sides);

/// The eight point boundaries, empty.
void createCornerBoundaries(CSkeleton& skeleton);
/// Nothing happens unless the node is at a corner.
void addGridNodeToBoundaries(CSkeleton& skeleton, CSkeletonNode& node);

/// Its faces in the sides, pointing outwards, and its segments on the edges, from the older node to
/// the newer. The elements along an edge must come in order.
void addGridElementToBoundaries(CSkeleton& skeleton, const CSkeletonElement& element);

}  // namespace zem
