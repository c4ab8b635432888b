// The products of one matrix with many vectors, as an iterative solver needs them.
#pragma once

#include <cstddef>
#include <vector>

#include "common/values/doublevec.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// Gives the bits of A * x, faster: the rows of the three components of a vector field have the
/// same columns, and are done together. Finding them costs about one product.
///
/// The matrix must not change meanwhile. Vectors are trusted to fit, and y must not be x.
class Multiplier {
public:
  explicit Multiplier(const SparseMat& A);

  /// Writes A x over y, and returns w·y, which costs next to nothing in the same pass.
  double multiplyAndDot(const DoubleVec& x, DoubleVec& y, const DoubleVec& w) const;
  void multiply(const DoubleVec& x, DoubleVec& y) const { multiplyAndDot(x, y, y); }

private:
  SparseMat A_;
  std::vector<int> groupStarts_{0};  ///< a group is one row or three; the last entry is the end
  std::size_t grain_;                ///< in groups
};

}  // namespace zem
