#include "common/IO/layers/gridlayers.h"

#include <map>

#include <gtest/gtest.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>
#include <vtkObjectFactory.h>
#include <vtkTableBasedClipDataSet.h>
#include <vtkUnstructuredGrid.h>

#include "common/runtime/zemerror.h"
#include "scene.h"

namespace zem {
namespace {

/// Cubes of side 1 in a row along x from the origin; point 4 i + 2 k + j is at (i, j, k).
class CubeSource : public GridSource {
public:
  static CubeSource* New() { VTK_STANDARD_NEW_BODY(CubeSource); }
  int cubes = 4;

private:
  bool GetGrid(vtkUnstructuredGrid& grid) override {
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (int p = 0; p < 4 * (cubes + 1); ++p) points->InsertNextPoint(p / 4, p % 2, p / 2 % 2);
    grid.SetPoints(points);
    for (vtkIdType p = 0; p < 4 * cubes; p += 4) {
      const vtkIdType ids[] = {p, p + 4, p + 5, p + 1, p + 2, p + 6, p + 7, p + 3};
      grid.InsertNextCell(VTK_HEXAHEDRON, 8, ids);
    }
    return true;
  }
};

vtkSmartPointer<GridSource> cubes() { return vtkSmartPointer<CubeSource>::New(); }

void clip(GhostZEMCanvas& canvas, double offset, bool inverted) {
  View view = canvas.get_view();
  view.addClipPlane({CDirectionX(), offset});
  if (inverted) view.invertClipOn();
  canvas.set_view(view, true);
}

vtkTableBasedClipDataSet* clipperOf(vtkActor& actor) {
  return vtkTableBasedClipDataSet::SafeDownCast(actor.GetMapper()->GetInputAlgorithm());
}

TEST(GridLayers, WireframeHasCutEdgesExactlyWhileClipping) {
  GhostZEMCanvas canvas;
  WireGridCanvasLayer layer(canvas, "wire", cubes());
  EXPECT_EQ(propCount(canvas), 2);
  vtkActor& edges = *findProp<vtkActor>(canvas);
  EXPECT_EQ(clipperOf(edges), nullptr);
  EXPECT_EQ(drawnBy(canvas, 0).GetNumberOfCells(), 4 * 8 + 4) << "every edge once";

  clip(canvas, 2.5, true);
  EXPECT_EQ(propCount(canvas), 3);
  ASSERT_NE(clipperOf(edges), nullptr);
  EXPECT_FALSE(clipperOf(edges)->GetInsideOut());
  EXPECT_FALSE(clipperOf(*vtkActor::SafeDownCast(layer.get_pickable_prop3d()))->GetInsideOut());
  View unclipped = canvas.get_view();
  unclipped.disableClipPlane(0);
  canvas.set_view(unclipped, true);
  EXPECT_EQ(propCount(canvas), 2);
  EXPECT_EQ(clipperOf(edges), nullptr);

  clip(canvas, 2.5, false);
  WireGridCanvasLayer born(canvas, "born clipped", cubes());
  EXPECT_EQ(propCount(canvas), 6);
  EXPECT_EQ(born.get_pickable_dataset()->GetNumberOfCells(), 4) << "picks see the whole grid";
}

TEST(GridLayers, ClippedAndInvertedVolumesMakeTheWhole) {
  for (const double offset : {0.5, 1.75, 3.0}) {
    double volume = 0;
    for (const bool inverted : {false, true}) {
      GhostZEMCanvas canvas;
      clip(canvas, offset, inverted);
      SolidFilledGridCanvasLayer layer(canvas, "solid", cubes());
      const double part = volumeOf(drawnBy(canvas, 0));
      EXPECT_NEAR(part, inverted ? 4 - offset : offset, 1e-9);
      volume += part;
    }
    EXPECT_NEAR(volume, 4, 1e-9);
  }
}

TEST(GridLayers, LinearFieldGivesEvenBands) {
  GhostZEMCanvas canvas;
  const auto source = cubes();
  ContourGridCanvasLayer layer(canvas, "contours", source);
  std::vector<double> x;
  for (int p = 0; p < 20; ++p) x.push_back(p / 4 / 4.0);  // x/4, from 0 to 1
  layer.set_pointData(fillDataArray(x));
  layer.set_nContours(5, 0, 1);
  const double* range = findProp<vtkActor>(canvas)->GetMapper()->GetScalarRange();
  EXPECT_EQ(std::vector(range, range + 2), std::vector<double>({0, 1}));

  // The four sides of each unit of x carry one band each, coloured by the value at its bottom.
  vtkDataSet& bands = drawnBy(canvas, 0);
  std::map<double, double> area;
  vtkDataArray& values = *bands.GetCellData()->GetScalars();
  for (vtkIdType cell = 0; cell < bands.GetNumberOfCells(); ++cell) {
    vtkNew<vtkIdList> ids;
    vtkNew<vtkPoints> corners;
    bands.GetCell(cell)->Triangulate(0, ids, corners);
    for (int first = 0; first < ids->GetNumberOfIds(); first += 3) {
      const auto p = [&](int i) { return toCoord(bands.GetPoint(ids->GetId(first + i))); };
      area[values.GetTuple1(cell)] += norm(cross(p(1) - p(0), p(2) - p(0))) / 2;
    }
  }
  for (const double bottom : {0.25, 0.5}) EXPECT_NEAR(area[bottom], 4, 1e-9) << bottom;

  const auto table = vtkSmartPointer<vtkLookupTable>::New();
  layer.set_lookupTable(table, -1, 2);
  EXPECT_EQ(layer.get_lookupTable(), table.Get());
  EXPECT_EQ(table->GetRange()[1], 2);
}

TEST(GridLayers, FilledRangeFollowsItsTable) {
  GhostZEMCanvas canvas;
  SolidFilledGridCanvasLayer layer(canvas, "solid", cubes());
  layer.set_lookupTable(vtkSmartPointer<vtkLookupTable>::New(), 3, 5);
  EXPECT_EQ(std::pair(layer.minval(), layer.maxval()), std::pair(3.0, 5.0));
  layer.set_CellData(fillDataArray(std::array{1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(drawnBy(canvas, 0).GetCellData()->GetScalars()->GetTuple1(3), 4);
}

TEST(GridLayers, ContoursAreWrittenAsAsciiPolydata) {
  GhostZEMCanvas canvas;
  ContourGridCanvasLayer layer(canvas, "contours", cubes());
  layer.set_pointData(fillDataArray(std::vector<double>(20, 0.5)));
  layer.set_nContours(3, 0, 1);
  const std::string path = testing::TempDir() + "bands.vtp";
  layer.writeVTK(path);
  std::ifstream file(path);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("<VTKFile type=\"PolyData\""), std::string::npos);
  EXPECT_NE(text.find("format=\"ascii\""), std::string::npos);
  EXPECT_THROW(layer.writeVTK(testing::TempDir() + "no such folder/bands.vtp"), ErrUserError);
}

}  // namespace
}  // namespace zem
