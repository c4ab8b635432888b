#include "engine/linalg/multiplier.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/runtime/parallel.h"

namespace zem {
namespace {

bool sameColumns(SparseRow a, SparseRow b) {
  return std::ranges::equal(a, b, [](auto& p, auto& q) { return p.column == q.column; });
}

/// rowProduct of three rows with the same columns.
std::array<double, 3> tripleProduct(SparseRow a, SparseRow b, SparseRow c, const double* x) {
  double sumA = 0, sumB = 0, sumC = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    prefetch(a.data(), 4 * prefetchDistance + 3 * k);  // the rows lie end to end
    const double factor = x[a[k].column];
    sumA += a[k].value * factor;
    sumB += b[k].value * factor;
    sumC += c[k].value * factor;
  }
  return {sumA, sumB, sumC};
}

}  // namespace

Multiplier::Multiplier(const SparseMat& A) : A_(A) {
  const int n = A.nrows();
  std::vector<std::uint8_t> likeNext(n);
  parallelFor(n, A.rowGrain(),
              [&](int i) { likeNext[i] = i + 1 < n && sameColumns(A.row(i), A.row(i + 1)); });
  for (int i = 0; i < n; groupStarts_.push_back(i)) i += likeNext[i] && likeNext[i + 1] ? 3 : 1;
  grain_ = 1 + A.rowGrain() * groupStarts_.size() / (n + 1);
}

double Multiplier::multiplyAndDot(const DoubleVec& x, DoubleVec& y, const DoubleVec& w) const {
  return parallelSum(groupStarts_.size() - 1, grain_, [&](std::size_t group) {
    const int first = groupStarts_[group], end = groupStarts_[group + 1];
    if (end == first + 1) {
      y[first] = rowProduct(A_.row(first), x.data());
    } else {
      std::ranges::copy(
          tripleProduct(A_.row(first), A_.row(first + 1), A_.row(first + 2), x.data()), &y[first]);
    }
    double sum = 0;
    for (int i = first; i < end; ++i) sum += w[i] * y[i];
    return sum;
  });
}

}  // namespace zem
