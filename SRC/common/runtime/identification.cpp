/*
 * Defines the one atomic counter that numbers objects across all threads.
 */
#include "common/runtime/identification.h"

namespace zem {

std::atomic<int> IdentifiedObject::mastercounter = 0;

IdentifiedObject::~IdentifiedObject() = default;

}  // namespace zem
