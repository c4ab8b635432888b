// Shape functions with their values and master derivatives at every Gauss point.
#pragma once

#include <span>
#include <vector>

#include "engine/elements/gausstable.h"
#include "engine/elements/shapefamilies.h"

namespace zem {

/// A point of a Gauss table, before it is placed in an element. Shape functions are read from their
/// tables here; they must be of the shape that the Gauss table belongs to, and no index is checked.
class MasterGaussPoint : public MasterPosition {
public:
  MasterGaussPoint(const GaussPtTable& table, int index) : table_(&table), index_(index) {}

  int order() const { return table_->order; }
  int index() const { return index_; }
  /// The weight in master space, without a Jacobian.
  double tableWeight() const { return table_->points[index_].weight; }

  MasterCoord mastercoord() const final { return table_->points[index_].position; }
  double shapefunction(const ShapeFunction& functions, int n) const final;
  double mdshapefunction(const ShapeFunction& functions, int n, int j) const final;
  /// Writes GaussPoint(0.25, 0.25, 0.25, weight=0.5), with the table's weight.
  void print(std::ostream& os) const final;

private:
  const GaussPtTable* table_;
  int index_;
};

/// One family of functions, numbered like its nodes. It never changes, so threads may share it.
class ShapeFunction {
public:
  explicit ShapeFunction(const ShapeFamily& family);

  int size() const { return std::ssize(family_.nodes); }
  int degree() const { return family_.degree; }
  int deriv_degree() const { return family_.deriv_degree; }

  /// All the functions at any point. Allocates nothing.
  ShapeValues evaluate(const MasterCoord& point) const {
    return family_.evaluate(point.components());
  }
  /// Function n, and its derivative along master direction j. A bad index throws ErrBadIndex.
  double value(int n, const MasterCoord& point) const;
  double masterderiv(int n, int j, const MasterCoord& point) const;

  /// All the functions at a Gauss point: the numbers of evaluate(), but looked up.
  std::span<const double> values(const MasterGaussPoint& point) const {
    return std::span(values_).subspan(rowStart(point), size());
  }
  std::span<const Coord3D> masterderivs(const MasterGaussPoint& point) const {
    return std::span(masterderivs_).subspan(rowStart(point), size());
  }

private:
  int rowStart(const MasterGaussPoint& point) const {
    return tableStarts_[point.order()] + point.index() * size();
  }

  ShapeFamily family_;
  // By Gauss table, then by point, then by function.
  std::vector<double> values_;
  std::vector<Coord3D> masterderivs_;
  std::vector<int> tableStarts_;
};

inline double MasterGaussPoint::shapefunction(const ShapeFunction& functions, int n) const {
  return functions.values(*this)[n];
}

inline double MasterGaussPoint::mdshapefunction(const ShapeFunction& functions, int n,
                                                int j) const {
  return functions.masterderivs(*this)[n][j];
}

}  // namespace zem
