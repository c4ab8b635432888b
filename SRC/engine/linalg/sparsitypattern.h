// The positions of an assembled matrix, known before any of its values.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zem {

/// What each item of an assembly, such as an element, touches: the groups of its rows and its
/// columns, both as flat lists with a start for each item.
struct Incidence {
  std::vector<std::size_t> groupStarts{0}, columnStarts{0};
  std::vector<int> groups, columns;

  std::size_t size() const { return groupStarts.size() - 1; }
  bool operator==(const Incidence&) const = default;
  /// A negative column is no position, and is left out of the pattern.
  void add(std::span<const int> itemGroups, std::span<const int> itemColumns);
  std::span<const int> groupsOf(std::size_t item) const {
    return std::span(groups).subspan(groupStarts[item], groupStarts[item + 1] - groupStarts[item]);
  }
  std::span<const int> columnsOf(std::size_t item) const {
    return std::span(columns).subspan(columnStarts[item],
                                      columnStarts[item + 1] - columnStarts[item]);
  }
};

/// Rows in groups, such as the equations of one node, whose rows all have the columns of every item
/// that touches the group, in increasing order. A matrix laid out on it stores row after row, so
/// row i begins at rowStart(i). A vector field's components at a node are rows of one group with
/// the same columns, the shape of 3 x 3 blocks.
class SparsityPattern {
public:
  SparsityPattern() = default;
  /// `rowGroups[i]` is the group of row i, or -1 for a row that no item touches. Every group that
  /// an item names must be below `ngroups`. Builds each group's columns once, on all cores.
  SparsityPattern(std::vector<int> rowGroups, int ngroups, const Incidence& items);

  int nrows() const { return static_cast<int>(rowGroups_.size()); }
  /// The number of positions of all rows.
  std::size_t size() const { return rowStarts_.back(); }
  std::size_t rowStart(int i) const { return rowStarts_[i]; }
  std::size_t rowLength(int i) const { return rowStarts_[i + 1] - rowStarts_[i]; }
  int group(int i) const { return rowGroups_[i]; }
  std::span<const int> columns(int group) const {
    return std::span(columns_).subspan(groupStarts_[group],
                                       groupStarts_[group + 1] - groupStarts_[group]);
  }

  /// Writes to places[k] where columns[k] stands among the group's columns, or -1 if it is not
  /// there. `order` lists the indices of `columns` by increasing column.
  void findPlaces(int group, std::span<const int> columns, std::span<const int> order,
                  std::span<int> places) const;

private:
  std::vector<int> rowGroups_;
  std::vector<std::size_t> rowStarts_{0};
  std::vector<std::size_t> groupStarts_{0};
  std::vector<int> columns_;
};

}  // namespace zem
