/*
 * Tabulates a family at each Gauss point of its shape once, in the constructor, so that a lookup
 * there only computes an offset; at other points the family is evaluated afresh.
 */
#include "engine/elements/shapefunction.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "common/runtime/zemerror.h"
#include "engine/elements/elementshape.h"

namespace zem {

void MasterGaussPoint::print(std::ostream& os) const {
  const MasterCoord x = mastercoord();
  os << "GaussPoint(" << x[0] << ", " << x[1] << ", " << x[2] << ", weight=" << tableWeight()
     << ')';
}

ShapeFunction::ShapeFunction(const ShapeFamily& family) : family_(family) {
  for (const GaussPtTable& table : getShape(family.shape).gaussTables()) {
    // rowStart finds this entry by the table's order. With 3 functions and tables of 1 and 3
    // points, the starts are 0 and 3, and point 2 of table 1 begins at 3 + 2 * 3 = 9.
    tableStarts_.push_back(std::ssize(values_));
    for (const GaussPtData& point : table.points) {
      const ShapeValues row = evaluate(point.position);
      std::ranges::copy(row.values(), std::back_inserter(values_));
      std::ranges::copy(row.masterderivs(), std::back_inserter(masterderivs_));
    }
  }
}

double ShapeFunction::value(int n, const MasterCoord& point) const {
  return evaluate(point).values()[checkedIndex(n, size())];
}

double ShapeFunction::masterderiv(int n, int j, const MasterCoord& point) const {
  checkedIndex(j, 3);
  return evaluate(point).masterderivs()[checkedIndex(n, size())][j];
}

}  // namespace zem
