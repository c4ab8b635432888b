// Gauss quadrature rules on the master shapes.
#pragma once

#include <span>
#include <vector>

#include "engine/elements/mastercoord.h"

namespace zem {

/// A point of a one-dimensional rule.
struct GaussPoint1 {
  /// The interval that the rules are given on.
  static constexpr double Mmin = -1, Mmax = 1;

  double position, weight;

  /// The same point of the rule for the interval [a, b].
  GaussPoint1 mappedOnto(double a, double b) const {
    return {(b - a) * (position - Mmin) / (Mmax - Mmin) + a, weight * (b - a) / (Mmax - Mmin)};
  }
};

using GaussPtTable1 = std::span<const GaussPoint1>;

/// The Gauss-Legendre rules 0 to 6. Rule k has k points, in ascending order, and is exact up to
/// degree 2k - 1; rule 0 repeats rule 1.
std::span<const GaussPtTable1> one_d_gauss_pts();

struct GaussPtData {
  MasterCoord position;
  double weight;  ///< in master space: those of a table add up to the measure of the shape
};

struct GaussPtTable {
  int order;  ///< the table's place among those of its shape
  std::vector<GaussPtData> points;

  int size() const { return static_cast<int>(points.size()); }
};

/// Table k has the points of one-dimensional rule k in each direction.
std::vector<GaussPtTable> makeLineTables();
std::vector<GaussPtTable> makeQuadrilateralTables();
/// Table k, of 0 to 8, is exact up to degree k.
std::vector<GaussPtTable> makeTriangleTables();
std::vector<GaussPtTable> makeTetrahedronTables();

}  // namespace zem
