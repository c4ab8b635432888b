// Whether two skeletons are the same.
#pragma once

#include <string>

namespace zem {

class CSkeletonBase;

/// The first difference in the domains, the counts, the node indices of the objects or the nodes'
/// positions; empty if there is none. Positions are those of each family's active member, and may
/// be `tolerance` apart.
std::string compare(const CSkeletonBase& skeleton, const CSkeletonBase& other, double tolerance);

}  // namespace zem
