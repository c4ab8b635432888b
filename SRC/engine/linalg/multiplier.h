// The products of one matrix with many vectors, as an iterative solver needs them.
#pragma once

#include <cstddef>
#include <vector>

#include "common/values/doublevec.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// Gives the bits of A * x, faster. The rows of the three components of a node of a vector field
/// have the same columns: such a triple is done together, from a copy that holds each column once,
/// beside the three values, which are read as one. An iteration's time is the time to read the
/// entries, and the copy takes 9.3 bytes an entry instead of 12. Other rows are read where they
/// are. Making the copy costs about two products.
///
/// The matrix must not change meanwhile. Vectors are trusted to fit, and y must not be x.
class Multiplier {
public:
  explicit Multiplier(const SparseMat& A);

  /// Writes A x over y, and returns w·y, which costs next to nothing in the same pass.
  double multiplyAndDot(const DoubleVec& x, DoubleVec& y, const DoubleVec& w) const;
  void multiply(const DoubleVec& x, DoubleVec& y) const { multiplyAndDot(x, y, y); }

private:
  /// One row, or a triple. A triple's columns run from its firstColumn to the next group's, and
  /// its values from three times that, column by column.
  struct Group {
    int firstRow;
    std::size_t firstColumn;
  };

  SparseMat A_;
  std::vector<Group> groups_;  ///< and one past the last, at the ends
  std::vector<int> columns_;
  std::vector<double> values_;
  std::size_t grain_;  ///< in groups
};

}  // namespace zem
