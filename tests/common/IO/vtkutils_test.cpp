/*
 * Checks the helpers that fill a VTK array, find its range and find the lowest corner of a cell.
 */
#include "common/IO/vtkutils.h"

#include <gtest/gtest.h>
#include <vtkDoubleArray.h>
#include <vtkEmptyCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkTriangle.h>

namespace zem {

TEST(VtkUtils, ArrayHoldsTheValuesInOrder) {
  const auto array = fillDataArray(std::array{1.5, -2.0, 3.0});
  EXPECT_EQ(array->GetValue(0), 1.5);
  EXPECT_EQ(getDataArrayRange(*array), (std::array{-2.0, 3.0}));
}

TEST(VtkUtils, CornerOfACellIsTheMinimumOnEachAxis) {
  vtkNew<vtkTriangle> triangle;
  triangle->GetPoints()->SetPoint(0, 0, 5, 1);
  triangle->GetPoints()->SetPoint(1, 2, -1, 0);
  triangle->GetPoints()->SetPoint(2, 4, 0, 3);
  // Each axis is taken by itself, so the result need not be a point of the cell: (0, -1, 0) is
  // none of the three. Without points, the starting value remains.
  EXPECT_EQ(cell2coord(*triangle), Coord3D(0, -1, 0));
  EXPECT_EQ(cell2coord(*vtkNew<vtkEmptyCell>())[2], std::numeric_limits<double>::max());
}

}  // namespace zem
