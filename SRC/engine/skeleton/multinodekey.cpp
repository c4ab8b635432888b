/*
 * Writes a key as text, taking its uids in their stored order and putting a comma only between
 * them.
 */
#include "engine/skeleton/multinodekey.h"

#include <ostream>
#include <utility>

namespace zem {

std::ostream& operator<<(std::ostream& os, const CSkeletonMultiNodeKey& key) {
  os << "CSkeletonMultiNodeKey(";
  const char* separator = "";
  for (const uidtype uid : key.uids()) os << std::exchange(separator, ", ") << uid;
  return os << ')';
}

}  // namespace zem
