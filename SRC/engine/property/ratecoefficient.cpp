/*
 * Adds a constant factor times each node's shape function to a block the caller chooses.
 */
#include "engine/property/ratecoefficient.h"

#include "engine/property/kernels.h"

namespace zem {

void RateCoefficient::addTerms(const ElementEvaluator& at, NodeRange nodes,
                               SmallSparseMatrix& block) const {
  if (!field_) throw ErrProgrammingError("The property has not been precomputed");
  requireRows(block.rows(), field_->ndof());
  for (int n : nodes) {
    const int first = at.localindex(n, *field_);
    const double term = factor_ * at.shapeValues()[n];
    // One index serves as row and column offset, so the row count must equal the field's component
    // count.
    for (int e = 0; e < field_->ndof(); ++e) block(e, first + e) += term;
  }
}

}  // namespace zem
