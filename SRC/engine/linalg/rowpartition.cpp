#include "engine/linalg/rowpartition.h"

namespace zem {

std::vector<std::size_t> balancedCuts(std::span<const std::size_t> before, std::size_t grain) {
  const std::size_t items = before.size() - 1, total = before.back();
  const std::size_t blocks =
      std::clamp<std::size_t>(total / std::max<std::size_t>(grain, 1), 1, maxSumBlocks);
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < blocks; ++k) {
    const auto cut = static_cast<std::size_t>(std::ranges::lower_bound(before, total * k / blocks) -
                                              before.begin());
    if (cut > cuts.back() && cut < items) cuts.push_back(cut);
  }
  cuts.push_back(items);
  return cuts;
}

}  // namespace zem
