/*
 * Checks three-index tensors that are symmetric in their last two indices, and the rotation sets
 * of the crystal symmetries. Turns and products are compared with plain loops over all index
 * values, on a tensor whose entries all differ so that swapped indices show. The rotation sets are
 * tested as groups, within rounding, and a few of their entries exactly.
 */
#include "engine/tensors/rank3tensor.h"

#include <span>
#include <sstream>

#include <gtest/gtest.h>

#include "common/runtime/zemerror.h"
#include "engine/tensors/crystalsymmetry.h"
#include "support/expecterror.h"

namespace zem {
namespace {

/// Every entry different.
Rank3Tensor sample() {
  Rank3Tensor d;
  for (int i = 0; i < 3; ++i) {
    // The six values of a reach each unordered pair of the last two indices once; block 2 ends
    // with 1 + 2 + 2.5 = 5.5.
    for (int a = 0; a < 6; ++a) d(i, rowset[a], colset[a]) = 1 + i + 0.1 * a * a;
  }
  return d;
}

// The largest magnitude among the differences of the three blocks, so one bound holds for each
// block.
double distance(const Rank3Tensor& a, const Rank3Tensor& b) {
  double most = 0;
  for (int i = 0; i < 3; ++i) most = std::max(most, (a.block(i) - b.block(i)).magnitude());
  return most;
}

TEST(Rank3Tensor, ItsLastTwoIndicesAreOneEntry) {
  Rank3Tensor d;
  d.at(0, 1, 2) = 5;
  EXPECT_EQ(d(0, 2, 1), 5);
  // Place 3 of a block is the pair (1, 2), in the order xx, yy, zz, yz, xz, xy.
  EXPECT_EQ(d.block(0)[3], 5);
  EXPECT_EQ(d * 2, Rank3Tensor(d) += d);
  EXPECT_EQ(d* 3 -= d, d * 2);
  EXPECT_EQ((d * 4) / 2, 2 * d);
  EXPECT_THROW(d.at(3, 0, 0), ErrBadIndex);
  EXPECT_THROW(d.at(0, 0, -1), ErrBadIndex);
}

TEST(Rank3Tensor, ItTurnsInEachIndex) {
  const Rank3Tensor d = sample();
  const Matrix3 r = rotateAboutAxis(0.7, Coord3D(1, 2, 3) / norm(Coord3D(1, 2, 3)));
  Rank3Tensor brute;
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int l = 0; l < 3; ++l) {
          for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) sum += r(a, l) * r(i, k) * r(j, c) * d(l, k, c);
          }
        }
        brute(a, i, j) = sum;
      }
    }
  }
  EXPECT_LT(distance(d.transform(r), brute), 1e-13);

  // A quarter turn about z takes x to y. With three indices the sign counts: a turn the other way
  // would leave -1 at (1, 1, 1).
  Rank3Tensor x;
  x(0, 0, 0) = 1;
  Rank3Tensor y;
  y(1, 1, 1) = 1;
  EXPECT_LT(distance(x.transform(rotateAboutAxis(std::numbers::pi / 2, {0, 0, 1})), y), 1e-15);
}

TEST(Rank3Tensor, ItsProductsContractOverAllPairs) {
  const Rank3Tensor d = sample();
  Cijkl c = Cijkl::cubic(4, 2, 3);
  // A cubic tensor has zero here; the extra entry couples a normal and a shear pair, which makes
  // the products depend on more than the cubic entries.
  c(0, 4) = 0.5;
  const Coord3D v(2, -1, 0.5);

  const SymTensor s = d * v;
  const Rank3Tensor e = c * d, cv = c * v;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        double sv = 0, se = 0, scv = 0;
        for (int l = 0; l < 3; ++l) {
          sv += v[l] * d(l, j, k);
          scv += c(l, i, j, k) * v[l];
          // Runs over all nine ordered pairs, so an off-diagonal entry, stored once, has to count
          // twice in the product.
          for (int m = 0; m < 3; ++m) se += d(i, l, m) * c(l, m, j, k);
        }
        EXPECT_NEAR(s(j, k), sv, 1e-13);
        EXPECT_NEAR(e(i, j, k), se, 1e-13);
        EXPECT_NEAR(cv(i, j, k), scv, 1e-13);
      }
    }
  }

  const Cijkl iso = Cijkl::isotropic(3, 1);
  const Rank3Tensor diagonal = iso * Rank3Tensor::diagonal(1);
  for (int i = 0; i < 3; ++i) {
    // Block i of the product is the row of iso for the pair (i, i).
    for (int a = 0; a < 6; ++a) EXPECT_EQ(diagonal.block(i)[a], iso(voigt(i, i), a));
  }
}

TEST(Rank3Tensor, ItIsWrittenBlockByBlock) {
  std::ostringstream text;
  text << Rank3Tensor();
  std::string block;
  // The space before each line end is part of the expected text.
  for (int row = 0; row < 3; ++row) block += "0.000000e+00 0.000000e+00 0.000000e+00 \n";
  EXPECT_EQ(text.str(), "[ " + block + '\n' + block + '\n' + block + "\n]");
}

/// How many of the set lie within rounding of m.
long matches(std::span<const Matrix3> set, const Matrix3& m) {
  return std::ranges::count_if(set, [&](const Matrix3& r) {
    const Matrix3 d = r - m;
    return norm(d.row(0)) + norm(d.row(1)) + norm(d.row(2)) < 1e-12;
  });
}

TEST(CrystalSymmetry, EachSetIsAGroupOfProperRotations) {
  using enum AnisoCrystalSymmetry;
  const std::pair<AnisoCrystalSymmetry, std::size_t> sizes[] = {
      {tetragonal, 8},   {hexagonal, 12}, {cubic, 24},     {trigonal, 6},
      {orthorhombic, 4}, {unlisted, 1},   {unlistedToo, 1}};
  for (const auto& [symmetry, size] : sizes) {
    const RotationSet& set = *getEquivalentRotations(symmetry);
    ASSERT_EQ(set.size(), size) << int(symmetry);
    EXPECT_EQ(set[0], Matrix3::identity());
    // A finite set of rotations that is closed under products also holds every inverse, so
    // inverses need no check of their own. The determinant rules out reflections, which pass the
    // check on the transpose.
    for (const Matrix3& r : set) {
      EXPECT_EQ(matches(std::array{Matrix3::identity()}, r * r.transposed()), 1);
      EXPECT_NEAR(r.determinant(), 1, 1e-15);
      EXPECT_EQ(matches(set, r), 1) << "twice";
      for (const Matrix3& q : set) EXPECT_EQ(matches(set, r * q), 1) << "not closed";
    }
  }
  EXPECT_EQ(getEquivalentRotations(AnisoCrystalSymmetry(7)), nullptr);

  const double s = 0.8660254037844386;
  // Fixes places in the sets as well as values: a half turn about x, and a sixth of a turn about
  // z, with s = sqrt(3) / 2.
  EXPECT_EQ((*getEquivalentRotations(tetragonal))[2], Matrix3({1, 0, 0}, {0, -1, 0}, {0, 0, -1}));
  EXPECT_EQ((*getEquivalentRotations(hexagonal))[5], Matrix3({0.5, -s, 0}, {s, 0.5, 0}, {0, 0, 1}));
}

}  // namespace
}  // namespace zem
