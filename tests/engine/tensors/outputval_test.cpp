/*
 * Checks the arithmetic of scalar, vector and symmetric tensor outputs through their common base,
 * and of the handle OutputValue that shares one of them between copies. Mixed kinds can be
 * multiplied but not added.
 */
#include "engine/tensors/outputval.h"

#include <gtest/gtest.h>

#include "common/runtime/zemerror.h"
#include "engine/tensors/symmmatrix.h"
#include "support/expecterror.h"

namespace zem {
namespace {

TEST(OutputVal, ProductsOfEveryPairOfKinds) {
  const ScalarOutputVal s(2);
  const VectorOutputVal v(Coord3D(1, 2, 3));
  const SymmMatrix3 t(1, 2, 3, 4, 5, 6);
  // The tensor's six numbers run xx, yy, zz, yz, xz, xy, so its first row is 1, 6, 5 and the last
  // case starts with 1 + 12 + 15 = 28.
  const struct {
    const OutputVal &a, &b;
    std::string product;
  } cases[] = {{s, s, "ScalarOutputVal(4)"},
               {s, v, "VectorOutputVal(2, 4, 6)"},
               {v, v, "ScalarOutputVal(14)"},
               {s, t, to_string(SymmMatrix3(2, 4, 6, 8, 10, 12))},
               {v, t, "VectorOutputVal(28, 22, 22)"}};
  for (const auto& [a, b, product] : cases) {
    EXPECT_EQ(to_string(*a.dot(b)), product);
    EXPECT_EQ(to_string(*b.dot(a)), product);
  }
  EXPECT_ERROR(t.dot(t), ErrProgrammingError,
               "SymmMatrix dot SymmMatrix not yet implemented as an OutputVal");
  EXPECT_THROW(t.dot(VectorOutputVal(2)), ErrProgrammingError);
  EXPECT_THROW(VectorOutputVal(2).dot(v), ErrProgrammingError);
}

TEST(OutputVal, ArithmeticStaysWithinOneKind) {
  SymmMatrix3 t(1, 2, 3, 4, 5, 6);
  EXPECT_EQ((3.0 * t - t / 2.0 + t).value_list(), DoubleVec({3.5, 7, 10.5, 14, 17.5, 21}));
  EXPECT_EQ(t.one()->magnitude(), 3);
  // Six entries on both sides do not help: the kind decides.
  EXPECT_THROW(t += VectorOutputVal(6), std::bad_cast);
  VectorOutputVal v(DoubleVec{3, -4});
  EXPECT_THROW(v -= VectorOutputVal(1), ErrProgrammingError);
  EXPECT_EQ(v.magnitude(), 5);
}

TEST(OutputValue, CopiesShareAndOperatorsDoNot) {
  OutputValue a(std::make_unique<ScalarOutputVal>(3));
  const OutputValue copy = a, result = 4 * a - a / 2 + a;
  // Writes through the shared value, so copy reads 6 too; result was already 12 - 1.5 + 3 = 13.5.
  a += a;
  EXPECT_EQ(copy.values()[0], 6);
  EXPECT_EQ(to_string(result), "ScalarOutputVal(13.5)");
}

}  // namespace
}  // namespace zem
