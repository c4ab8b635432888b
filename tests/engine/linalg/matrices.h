// Matrices for tests, and the dense model that sparse ones are held against.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "engine/linalg/sparsemat.h"

namespace zem {

using Rows = std::vector<DoubleVec>;

/// Consolidated, without the zeros.
inline SparseMat sparse(const Rows& rows) {
  SparseMat A(rows.size(), rows[0].size());
  for (int i = 0; i < A.nrows(); ++i) {
    for (int j = 0; j < A.ncols(); ++j) {
      if (rows[i][j] != 0) A.insert(i, j, rows[i][j]);
    }
  }
  A.consolidate();
  return A;
}

inline Rows dense(const SparseMat& A) {
  Rows rows(A.nrows(), DoubleVec(A.ncols()));
  A.forEachEntry([&](int i, int j, double value) { rows.at(i).at(j) += value; });
  return rows;
}

/// Five-point differences on a grid of nx by ny; one with ny = 1 is tridiag(-1, 2, -1). A drift
/// along x makes it unsymmetric.
inline SparseMat gridMatrix(int nx, int ny, double drift = 0) {
  SparseMat A;
  for (int i = 0; i < nx * ny; ++i) {
    A.insert(i, i, ny > 1 ? 4 + 0.1 * (i % 7) : 2);
    if (i % nx > 0) A.insert(i, i - 1, -1 - drift);
    if (i % nx < nx - 1) A.insert(i, i + 1, -1 + drift);
    if (i >= nx) A.insert(i, i - nx, -1);
    if (i < nx * (ny - 1)) A.insert(i, i + nx, -1);
  }
  A.consolidate();
  return A;
}

inline DoFMap mapOf(const std::vector<int>& values, int range) {
  DoFMap map;
  map.reset(values.size());
  for (int i = 0; i < map.domain(); ++i) map.reassign(i, values[i]);
  map.coerce_range(range);
  return map;
}

/// Small whole numbers with no pattern to speak of, none of them zero.
inline DoubleVec sampleVector(int n) {
  DoubleVec v(n);
  for (int i = 0; i < n; ++i) v[i] = (i % 2 ? -1 : 1) * (1 + i % 3 + i % 5);
  return v;
}

inline testing::AssertionResult near(const DoubleVec& a, const DoubleVec& b, double tolerance) {
  if (a.size() == b.size() && (a - b).norm() <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << testing::PrintToString(a) << " is not near " << testing::PrintToString(b);
}

}  // namespace zem
