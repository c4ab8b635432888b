// One equation's share of the linearized system from one element, and what it is summed from.
#pragma once

#include <span>

#include "common/values/doublevec.h"
#include "engine/physics/smallsparsematrix.h"

namespace zem {

/// An element's shape functions at one integration point, with an entry for each function node.
struct PointShapes {
  double weight;  ///< includes the Jacobian determinant
  std::span<const double> values;
  std::span<const Coord3D> gradients;  ///< along the laboratory axes
};

/// The sums over an element's integration points, to be scattered once into the global system.
/// Component i of the equation at function node n has row n * ndof + i; the columns are the
/// element's degrees of freedom by their local numbers.
struct ElementRows {
  /// Begins an element. Allocates only to grow.
  void reset(int rows, int cols) {
    for (SmallSparseMatrix* matrix : {&K, &C, &M, &J}) matrix->reset(rows, cols);
    static_residual.assign(rows, 0);
    body_rhs.assign(rows, 0);
  }

  bool needsJacobian = false;  ///< else J stays empty
  bool needsResidual = false;  ///< else static_residual stays zero

  SmallSparseMatrix K, C, M, J;
  DoubleVec static_residual, body_rhs;
};

}  // namespace zem
