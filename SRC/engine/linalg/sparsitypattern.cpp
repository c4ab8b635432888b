#include "engine/linalg/sparsitypattern.h"

#include <algorithm>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

/// The items that touch each group, as starts and a flat list.
struct GroupItems {
  GroupItems(int ngroups, const Incidence& items) : starts(ngroups + std::size_t{1}) {
    for (const int group : items.groups) ++starts[checkedIndex(group, ngroups) + 1];
    for (int g = 0; g < ngroups; ++g) starts[g + 1] += starts[g];
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    list.resize(starts.back());
    for (std::size_t item = 0; item < items.size(); ++item) {
      for (const int group : items.groupsOf(item)) list[next[group]++] = static_cast<int>(item);
    }
  }

  std::vector<std::size_t> starts;
  std::vector<int> list;
};

/// Gathers the columns of the items that touch a group, each once, in the order met.
class ColumnGatherer {
public:
  explicit ColumnGatherer(std::size_t ncols) : lastGroup_(ncols, -1) {}

  std::span<const int> gather(const GroupItems& touching, const Incidence& items, int group) {
    columns_.clear();
    for (std::size_t k = touching.starts[group]; k < touching.starts[group + 1]; ++k) {
      for (const int column : items.columnsOf(touching.list[k])) {
        if (column >= 0 && std::exchange(lastGroup_[column], group) != group) {
          columns_.push_back(column);
        }
      }
    }
    return columns_;
  }

  std::size_t size() const { return columns_.size(); }
  std::span<int> sorted() {
    std::ranges::sort(columns_);
    return columns_;
  }

private:
  std::vector<int> lastGroup_;  ///< of each column, the last group that gathered it
  std::vector<int> columns_;
};

/// Calls each(group, gatherer) for every group after gathering its columns, on all cores.
void forEachGroup(const GroupItems& touching, const Incidence& items, int ngroups,
                  const auto& each) {
  const int ncols = items.columns.empty() ? 0 : std::ranges::max(items.columns) + 1;
  tbb::enumerable_thread_specific<ColumnGatherer> gatherers([&] { return ColumnGatherer(ncols); });
  parallelRanges(ngroups, 256, [&](std::size_t begin, std::size_t end) {
    ColumnGatherer& gatherer = gatherers.local();
    for (auto group = static_cast<int>(begin); group < static_cast<int>(end); ++group) {
      gatherer.gather(touching, items, group);
      each(group, gatherer);
    }
  });
}

}  // namespace

void Incidence::add(std::span<const int> itemGroups, std::span<const int> itemColumns) {
  groups.insert(groups.end(), itemGroups.begin(), itemGroups.end());
  columns.insert(columns.end(), itemColumns.begin(), itemColumns.end());
  groupStarts.push_back(groups.size());
  columnStarts.push_back(columns.size());
}

SparsityPattern::SparsityPattern(std::vector<int> rowGroups, int ngroups, const Incidence& items)
    : rowGroups_(std::move(rowGroups)), groupStarts_(ngroups + std::size_t{1}) {
  const GroupItems touching(ngroups, items);
  forEachGroup(touching, items, ngroups, [&](int group, ColumnGatherer& gatherer) {
    groupStarts_[group + 1] = gatherer.size();
  });
  for (int g = 0; g < ngroups; ++g) groupStarts_[g + 1] += groupStarts_[g];
  columns_.resize(groupStarts_.back());
  forEachGroup(touching, items, ngroups, [&](int group, ColumnGatherer& gatherer) {
    std::ranges::copy(gatherer.sorted(), columns_.begin() + groupStarts_[group]);
  });

  rowStarts_.resize(rowGroups_.size() + 1);
  for (std::size_t i = 0; i < rowGroups_.size(); ++i) {
    const int group = rowGroups_[i];
    rowStarts_[i + 1] =
        rowStarts_[i] + (group < 0 ? 0 : columns(checkedIndex(group, ngroups)).size());
  }
}

void SparsityPattern::findPlaces(int group, std::span<const int> columns,
                                 std::span<const int> order, std::span<int> places) const {
  // The element's columns are a few of the group's, spread over them, so a walk forward finds the
  // next sooner than a search of all the rest would.
  const std::span<const int> own = this->columns(group);
  std::size_t at = 0;
  for (const int k : order) {
    while (at < own.size() && own[at] < columns[k]) ++at;
    places[k] = at < own.size() && own[at] == columns[k] ? static_cast<int>(at) : -1;
  }
}

}  // namespace zem
