// The search for broken links between the objects of a skeleton.
#pragma once

#include <string>

namespace zem {

class CSkeletonBase;

/// A line for each illegal element and each broken link; empty if all is well. An error on the way
/// ends the report with a line of its own. Objects that wait for cleanUp() count as broken.
std::string sanityCheck(const CSkeletonBase& skeleton);

}  // namespace zem
