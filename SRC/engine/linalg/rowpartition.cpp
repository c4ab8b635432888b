/*
 * Chooses cuts that share out work, and checks the cuts that a partition is given.
 */
#include "engine/linalg/rowpartition.h"

#include "common/runtime/zemerror.h"

namespace zem {

RowPartition::RowPartition(std::vector<std::size_t> starts) : starts_(std::move(starts)) {
  if (starts_.empty() || starts_.front() != 0 || starts_.size() > maxSumBlocks + 1 ||
      !std::ranges::is_sorted(starts_)) {
    throw ErrProgrammingError(concat("Rows are cut into 1 to ", maxSumBlocks,
                                     " blocks in order from row 0, not at ", starts_.size(),
                                     " places"));
  }
}

std::vector<std::size_t> balancedCuts(std::span<const std::size_t> before, std::size_t grain) {
  const std::size_t items = before.size() - 1, total = before.back();
  const std::size_t blocks =
      std::clamp<std::size_t>(total / std::max<std::size_t>(grain, 1), 1, maxSumBlocks);
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < blocks; ++k) {
    // The first item with at least k shares of the work before it. For before = {0, 4, 5, 9, 10}
    // and grain 5 there are 2 blocks, and the target 5 cuts at item 2.
    const auto cut = static_cast<std::size_t>(std::ranges::lower_bound(before, total * k / blocks) -
                                              before.begin());
    // One heavy item can meet several targets; dropping the repeats leaves fewer blocks, none of
    // them empty.
    if (cut > cuts.back() && cut < items) cuts.push_back(cut);
  }
  cuts.push_back(items);
  return cuts;
}

}  // namespace zem
