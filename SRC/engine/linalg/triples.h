// The rows of the components of a vector field at its nodes, which come in threes.
#pragma once

#include <cstddef>
#include <functional>
#include <ranges>
#include <vector>

namespace zem {

/// Whether there are columns, and they come in runs of three consecutive ones from the first on,
/// such as the components of nodes: the shape of a row of 3 x 3 blocks.
template <std::ranges::random_access_range Columns, class Column = std::identity>
bool inNodes(const Columns& columns, const Column& column = {}) {
  const std::size_t count = std::ranges::size(columns);
  if (count == 0 || count % 3 != 0) return false;
  for (std::size_t k = 0; k < count; k += 3) {
    const int first = column(columns[k]);
    if (column(columns[k + 1]) != first + 1 || column(columns[k + 2]) != first + 2) return false;
  }
  return true;
}

/// The first rows of the triples of rows 0 to nrows - 1, from the top: rows i, i + 1 and i + 2 are
/// one if likeNext(i) and likeNext(i + 1), and none of them is in an earlier triple. likeNext(i)
/// tells whether row i + 1 has the columns of row i; it is asked only for i + 1 < nrows.
template <class LikeNext>
std::vector<int> findTriples(int nrows, const LikeNext& likeNext) {
  std::vector<int> firsts;
  for (int i = 0; i + 2 < nrows;) {
    if (likeNext(i) && likeNext(i + 1)) {
      firsts.push_back(i);
      i += 3;
    } else {
      ++i;
    }
  }
  return firsts;
}

}  // namespace zem
