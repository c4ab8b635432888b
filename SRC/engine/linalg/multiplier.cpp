#include "engine/linalg/multiplier.h"

#include <algorithm>
#include <cstdint>

#include "common/runtime/hugepages.h"
#include "common/runtime/parallel.h"

namespace zem {
namespace {

constexpr int triple = 3;

bool sameColumns(SparseRow a, SparseRow b) {
  return std::ranges::equal(a, b, [](auto& p, auto& q) { return p.column == q.column; });
}

/// rowProduct of a triple, each row summed in the order of its entries.
void tripleProduct(const int* columns, const double* values, std::size_t count, const double* x,
                   double* y) {
  // 8 kB of values ahead, a few triples, and asking for each cache line about once: more requests
  // than that slowed the product on eight threads.
  constexpr std::size_t ahead = 1024 / triple, valueStride = 2, columnStride = 16;
  double sumA = 0, sumB = 0, sumC = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k % valueStride == 0) prefetch(values, triple * (k + ahead));
    if (k % columnStride == 0) prefetch(columns, k + ahead);
    const double factor = x[columns[k]];
    sumA += values[triple * k] * factor;
    sumB += values[triple * k + 1] * factor;
    sumC += values[triple * k + 2] * factor;
  }
  y[0] = sumA;
  y[1] = sumB;
  y[2] = sumC;
}

/// An array whose pages are not touched until it is filled.
template <class T>
std::unique_ptr<T[]> freshArray(std::size_t size) {
  auto array = std::make_unique_for_overwrite<T[]>(size);
  preferHugePages(array.get(), size * sizeof(T));
  return array;
}

}  // namespace

Multiplier::Multiplier(const SparseMat& A) : A_(A) {
  const int n = A.nrows();
  std::vector<std::uint8_t> likeNext(n);
  parallelFor(n, A.rowGrain(),
              [&](int i) { likeNext[i] = i + 1 < n && sameColumns(A.row(i), A.row(i + 1)); });
  // The work of the groups before each, in entries and rows.
  std::vector<std::size_t> before{0};
  Group end{0, 0};
  while (end.firstRow < n) {
    groups_.push_back(end);
    const int i = end.firstRow;
    const bool isTriple = likeNext[i] && likeNext[i + 1];
    const int rows = isTriple ? triple : 1;
    if (isTriple) end.firstColumn += A.row(i).size();
    end.firstRow += rows;
    before.push_back(before.back() + rows * (A.row(i).size() + 1));
  }
  groups_.push_back(end);

  constexpr std::size_t blockWork = 16384;
  blockGroups_ = balancedCuts(before, blockWork);
  std::vector<std::size_t> blockRows;
  for (const std::size_t g : blockGroups_) blockRows.push_back(groups_[g].firstRow);
  rows_ = RowPartition(std::move(blockRows));

  columns_ = freshArray<int>(end.firstColumn);
  values_ = freshArray<double>(triple * end.firstColumn);
  rows_.forBlocks([&](std::size_t block) {
    for (std::size_t g = firstGroup(block); g < firstGroup(block + 1); ++g) {
      const int first = groups_[g].firstRow;
      if (groups_[g + 1].firstRow != first + triple) continue;
      int* column = &columns_[groups_[g].firstColumn];
      double* value = &values_[triple * groups_[g].firstColumn];
      for (std::size_t k = 0; k < A.row(first).size(); ++k) {
        *column++ = A.row(first)[k].column;
        for (int row = first; row < first + triple; ++row) *value++ = A.row(row)[k].value;
      }
    }
  });
}

double Multiplier::multiplyAndDot(const DoubleVec& x, DoubleVec& y, const DoubleVec& w) const {
  return rows_.sumBlocks([&](std::size_t block) {
    return laneSum(firstGroup(block), firstGroup(block + 1), [&](std::size_t g) {
      const Group &group = groups_[g], &next = groups_[g + 1];
      if (next.firstRow == group.firstRow + 1) {
        y[group.firstRow] = rowProduct(A_.row(group.firstRow), x.data());
      } else {
        tripleProduct(&columns_[group.firstColumn], &values_[triple * group.firstColumn],
                      next.firstColumn - group.firstColumn, x.data(), &y[group.firstRow]);
      }
      double sum = 0;
      for (int i = group.firstRow; i < next.firstRow; ++i) sum += w[i] * y[i];
      return sum;
    });
  });
}

}  // namespace zem
