/*
 * Checks invariants, eigenvalues and rotation of symmetric 3 by 3 tensors, then storage, products
 * and resizing of symmetric matrices of other sizes. Expected values come from hand calculation or
 * from eigenvalues chosen before the tensor is turned.
 */
#include "engine/tensors/symtensor.h"

#include <random>

#include <gtest/gtest.h>

#include "common/runtime/zemerror.h"
#include "common/values/corientation.h"
#include "engine/tensors/symmmatrix.h"
#include "support/expecterror.h"

namespace zem {
namespace {

static_assert(std::is_trivially_copyable_v<SymTensor>);

TEST(SymTensor, InvariantsOfAFullTensor) {
  const SymmMatrix3 m(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(Coord3D(m(2, 1), m(0, 2), m(1, 0)), Coord3D(4, 5, 6));
  EXPECT_EQ(m.trace(), 6);
  // The rows are 1 6 5, 6 2 4 and 5 4 3. The second invariant is 11 - 77 = -66, and the squared
  // deviator is 168 - 6 * 6 / 3 = 156.
  EXPECT_EQ(m.determinant(), 72);
  EXPECT_EQ(m.secondInvariant(), -66);
  EXPECT_EQ(m.contract(m), 168);
  EXPECT_DOUBLE_EQ(m.deviator(), std::sqrt(156));
  EXPECT_NEAR(m.maxEigenvalue(), 12, 1e-14);
  EXPECT_NEAR(m.midEigenvalue(), -3 + std::sqrt(3), 1e-14);
  EXPECT_NEAR(m.minEigenvalue(), -3 - std::sqrt(3), 1e-14);
}

TEST(SymTensor, PressureHasNoDeviator) {
  for (int i = 0; i < 200; ++i) {
    const SymTensor t = 0.37 * i * SymTensor::identity();
    // Exact on purpose: rounding in the mean must not leave a small deviator at any of the 200
    // pressures.
    EXPECT_EQ(t.deviator(), 0);
    EXPECT_EQ(t.eigenvalues().max, t.eigenvalues().min);
    EXPECT_DOUBLE_EQ(t.eigenvalues().mid, 0.37 * i);
  }
}

TEST(SymTensor, RotationKeepsEigenvaluesEvenCloseOnesUnderPressure) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> angle(-3, 3);
  // The numbers are listed unsorted but compared as max, mid and min, so EigenValues has to order
  // them: (3, -1, 2) must read 3, 2, -1.
  for (const auto& [a, b, c] : {EigenValues(3, -1, 2), EigenValues(5, 1, 5), EigenValues(1, 0, 0),
                                EigenValues(1, 1e-9, 0), EigenValues(1e8 + 1, 1e8, 1e8 + 3)}) {
    for (int trial = 0; trial < 50; ++trial) {
      const Matrix3 r = COrientABG(angle(random), angle(random), angle(random)).rotation();
      const EigenValues found = SymTensor(b, c, a, 0, 0, 0).transform(r).eigenvalues();
      // The bound grows with the largest eigenvalue: near 1e8 it is about 1e-6, still far below
      // the gaps of 1 and 2.
      EXPECT_LT(norm(Coord3D(found.max - a, found.mid - b, found.min - c)), 1e-14 * a) << found;
    }
  }
}

TEST(SymmMatrix, TransformCarriesPrincipalAxesAlong) {
  const COrientABG orientation(0.3, 1.1, -0.7);
  const SymmMatrix3 turned(SymmMatrix3(7, 2, 3, 0, 0, 0).transform(orientation));
  // Column 0 is where the rotation takes the x axis, which had the eigenvalue 7.
  const Coord3D axis = orientation.rotation().column(0);
  EXPECT_LT(norm(turned * axis - 7 * axis), 1e-14);
}

TEST(SymmMatrix, StoresEachPairOnce) {
  SymmMatrix m(5);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j <= i; ++j) m(i, j) = 10 * i + j;
  }
  // Picks out column 2, whose upper entries are read from row 2: 20 and 21.
  EXPECT_EQ(m * DoubleVec({0, 0, 1, 0, 0}), DoubleVec({20, 21, 22, 32, 42}));
  EXPECT_EQ((m * (m / 2))(0, 1), (10 * 11 + 20 * 21 + 30 * 31 + 40 * 41) / 2);
  m.resize(5);
  EXPECT_EQ(m(3, 4), 43);
  EXPECT_THROW(m += SymmMatrix(4), ErrProgrammingError);
  EXPECT_ERROR(SymmMatrix3{m}, ErrProgrammingError, "Illegal SymmMatrix3 initialization");
  // Unlike the resize to the same size, this one clears the entries: (1, 1) held 11 and is printed
  // as 0.
  m.resize(2);
  m(1, 0) = -1;
  EXPECT_EQ(to_string(m), "[  0.000000e+00 -1.000000e+00 ;  0.000000e+00 ]");
}

}  // namespace
}  // namespace zem
