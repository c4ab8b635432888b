/*
 * Checks tables of Gauss points by integrating monomials with known integrals over a line, a
 * square, a triangle and a tetrahedron. Further tests cover how the global `integration_reduction`
 * changes the table chosen, and how a one-dimensional rule moves to another interval.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "allelements.h"
#include "common/runtime/scopeexit.h"
#include "support/expecterror.h"

namespace zem {
namespace {

/// The integral of x^i y^j z^k over the unit simplex, or over [-1, 1] in each direction.
double exactIntegral(bool simplex, int dimension, const ICoord3D& powers) {
  double product = 1;
  for (int axis = 0; axis < dimension; ++axis) {
    const int p = powers[axis];
    // `tgamma(p + 1)` is p!, so a simplex gives i! j! k! / (i + j + k + dimension)!; for x y over
    // the triangle that is 1 / 4!. Over [-1, 1] odd powers cancel to 0.
    product *= simplex ? std::tgamma(p + 1) : p % 2 ? 0 : 2.0 / (p + 1);
  }
  return simplex ? product / std::tgamma(powers[0] + powers[1] + powers[2] + dimension + 1)
                 : product;
}

double quadrature(const GaussPtTable& table, const ICoord3D& powers) {
  double sum = 0;
  for (const auto& [x, weight] : table.points) {
    sum +=
        weight * std::pow(x[0], powers[0]) * std::pow(x[1], powers[1]) * std::pow(x[2], powers[2]);
  }
  return sum;
}

TEST(GaussTables, IntegrateEveryMonomialUpToTheirOrder) {
  // `sizes[order]` is the number of points. On the line n points are exact up to degree 2n - 1, so
  // order 5 takes 3 points, and the square takes 3 * 3 = 9.
  const struct {
    const char* name;
    bool simplex;
    std::vector<int> sizes;
  } cases[] = {{"D2_2", false, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
               {"Q4_4", false, {1, 1, 4, 4, 9, 9, 16, 16, 25, 25, 36, 36}},
               {"T3_3", true, {1, 1, 3, 6, 6, 7, 12, 15, 16}},
               {"TET4_4", true, {1, 1, 4, 8, 14, 14, 24, 35, 46}}};
  for (const auto& [name, simplex, sizes] : cases) {
    const MasterElement& element = master(name);
    const int dimension = element.dimension();
    for (int order = 0; order < std::ssize(sizes); ++order) {
      const GaussPtTable& table = element.gausspointtable(order);
      EXPECT_EQ(table.size(), sizes[order]);
      const double tolerance = order < 10 ? 4e-15 : 2e-12;  // six points: 13 decimals
      for (int i = 0; i <= order; ++i) {
        for (int j = 0; j <= (dimension > 1 ? order - i : 0); ++j) {
          for (int k = 0; k <= (dimension > 2 ? order - i - j : 0); ++k) {
            const ICoord3D powers(i, j, k);
            EXPECT_NEAR(quadrature(table, powers), exactIntegral(simplex, dimension, powers),
                        tolerance)
                << name << " order " << order << " powers " << powers;
          }
        }
      }
    }
    EXPECT_THROW(element.gausspointtable(std::ssize(sizes)), ErrResourceShortage);
  }
}

TEST(GaussTables, TheReductionLowersTheChoiceButNotTheLimit) {
  // The reduction is global, so it is put back however the test ends.
  const ScopeExit restore([] { integration_reduction = 0; });
  const MasterElement& triangle = master("T6_6");
  // The order minus the reduction is held between 0 and 8, the triangle's last table: 7 + 5 = 12
  // gives 8.
  const struct {
    int order, reduction, chosen;
  } cases[] = {{8, 0, 8}, {8, 3, 5}, {2, 5, 0}, {-2, 0, 0}, {3, -1, 4}, {7, -5, 8}};
  for (const auto& [order, reduction, chosen] : cases) {
    integration_reduction = reduction;
    EXPECT_EQ(triangle.gptable(order).order, chosen);
  }
  // The limit applies to the order before reduction: 9 - 5 = 4 has a table, yet 9 is refused.
  integration_reduction = 5;
  EXPECT_ERROR(triangle.gptable(9), ErrResourceShortage,
               "GaussPtTable: No table for order of integration = 9 in element T6_6");
}

TEST(GaussTables, AOneDimensionalRuleMapsOntoAnyInterval) {
  double sum = 0;
  for (const GaussPoint1& point : one_d_gauss_pts()[3]) {
    // Points move from [-1, 1] to [1, 4] and the weights must grow by 1.5, half the new length;
    // the integral of x^5 is then (4^6 - 1) / 6.
    const auto [x, weight] = point.mappedOnto(1, 4);
    sum += weight * std::pow(x, 5);
  }
  EXPECT_NEAR(sum, (4096.0 - 1) / 6, 1e-12);
}

}  // namespace
}  // namespace zem
