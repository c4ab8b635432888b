// What the incomplete factorizations share.
#pragma once

#include <span>

#include "common/values/doublevec.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// The consolidated matrix, of A's size, of the entries for which keep(i, j) holds.
template <class Keep>
SparseMat entriesWhere(const SparseMat& A, const Keep& keep) {
  SparseMat part(SparseMatCore::gather(A.nrows(), A.ncols(), [&](const auto& put) {
    A.forEachEntry([&](int i, int j, double value) {
      if (keep(i, j)) put(i, j, value);
    });
  }));
  part.consolidate();
  return part;
}

/// Turns rows of a lower triangle into rows of a factor, without fill-in.
class RowFactorizer {
public:
  explicit RowFactorizer(int order) : done_(order) {}

  /// From left to right, replaces each row[j] by finish(j, row[j] - Σ row[k] other(j, k)), summed
  /// over k < j. `other` is lower triangular too, and may hold the row itself.
  template <class Finish>
  void factor(std::span<SparseEntry> row, const SparseMat& other, const Finish& finish) {
    for (SparseEntry& entry : row) {
      const int j = entry.column;
      SparseRow left = other.row(j);
      if (!left.empty() && left.back().column == j) left = left.first(left.size() - 1);
      done_[j] = entry.value = finish(j, entry.value - rowProduct(left, done_.data()));
    }
    for (const SparseEntry& entry : row) done_[entry.column] = 0;
  }

private:
  /// The finished part of the row, and zero elsewhere. Spread out like this it spares a merge of
  /// two rows for every entry.
  DoubleVec done_;
};

}  // namespace zem
