/*
 * Checks that the grid layers draw, clip, colour and write the grid that a source hands them. Two
 * sources build rows of unit cubes whose volume, area and edge count can be worked out by hand. A
 * test puts a layer on a ghost canvas and measures the data set that feeds the actor's mapper.
 * Clip planes reach a layer through the canvas's view, so some tests set the view before the layer
 * exists and one changes it afterwards.
 */
#include "common/IO/layers/gridlayers.h"

#include <algorithm>
#include <array>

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

/// Cubes of side 1 in a row along x from the origin.
class CubeSource : public GridSource {
public:
  static CubeSource* New() { VTK_STANDARD_NEW_BODY(CubeSource); }
  // Set this before the first update: it is a plain field, so a later change does not mark the
  // source as modified and the pipeline would keep the old grid.
  int cubes = 4;

private:
  bool GetGrid(vtkUnstructuredGrid& grid) override {
    grid.SetPoints(cubeRowPoints(cubes));
    for (int c = 0; c < cubes; ++c) grid.InsertNextCell(VTK_HEXAHEDRON, 8, cubeRowCell(c).data());
    return true;
  }
};

vtkSmartPointer<GridSource> cubes() { return vtkSmartPointer<CubeSource>::New(); }

/// Two cubes of side 1 in a row along x from the origin, each of five quadratic tetrahedra whose
/// points are their own, as in a mesh's grid. The second cube is the mirror image of the first,
/// so that their faces meet.
class QuadraticTetSource : public GridSource {
public:
  static QuadraticTetSource* New() { VTK_STANDARD_NEW_BODY(QuadraticTetSource); }

private:
  // Yields 2 cubes x 5 tetrahedra x 10 nodes = 100 points. Nodes are not merged between
  // tetrahedra, so whoever attaches point data must supply 100 values.
  bool GetGrid(vtkUnstructuredGrid& grid) override {
    // Corner c of a cube is at (c & 1, c >> 1 & 1, c >> 2 & 1); each tetrahedron is right-handed.
    constexpr int five[5][4] = {
        {0, 1, 2, 4}, {1, 3, 2, 7}, {1, 4, 5, 7}, {2, 7, 6, 4}, {1, 2, 4, 7}};
    // VTK's order of the mid-edge nodes 4 to 9 of a quadratic tetrahedron. Another order would
    // bend the cells.
    constexpr int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    grid.SetPoints(points);
    for (int cube = 0; cube < 2; ++cube) {
      for (const auto& tet : five) {
        std::array<Coord3D, 10> nodes;
        for (int i = 0; i < 4; ++i) {
          // The xor with 1 flips the x bit, which mirrors the second cube. Mirroring alone would
          // turn the tetrahedra left-handed, so nodes 1 and 2 are swapped as well. For {0, 1, 2,
          // 4} the second cube takes corners 1, 3, 0, 5, which is right-handed again.
          const int corner = tet[cube == 0 || i == 0 || i == 3 ? i : 3 - i] ^ cube;
          nodes[i] = Coord3D(cube + (corner & 1), corner >> 1 & 1, corner >> 2 & 1);
        }
        for (int e = 0; e < 6; ++e) nodes[4 + e] = (nodes[edges[e][0]] + nodes[edges[e][1]]) / 2;
        std::array<vtkIdType, 10> ids;
        for (int i = 0; i < 10; ++i) ids[i] = points->InsertNextPoint(nodes[i].data());
        grid.InsertNextCell(VTK_QUADRATIC_TETRA, 10, ids.data());
      }
    }
    return true;
  }
};

/// The area of the polygons for which `counted(cell)` holds.
double areaOf(vtkDataSet& polygons, const auto& counted) {
  double area = 0;
  vtkNew<vtkIdList> ids;
  vtkNew<vtkPoints> corners;
  for (vtkIdType cell = 0; cell < polygons.GetNumberOfCells(); ++cell) {
    if (!counted(cell)) continue;
    polygons.GetCell(cell)->Triangulate(0, ids, corners);
    for (int first = 0; first < ids->GetNumberOfIds(); first += 3) {
      const auto p = [&](int i) { return toCoord(polygons.GetPoint(ids->GetId(first + i))); };
      area += norm(cross(p(1) - p(0), p(2) - p(0))) / 2;
    }
  }
  return area;
}

// Adds a plane to those the view already has, and false leaves an inversion that is already on as
// it was. Tests that need one plane and a known side therefore start from a new canvas.
void clip(GhostZEMCanvas& canvas, double offset, bool inverted) {
  View view = canvas.get_view();
  view.addClipPlane({CDirectionX(), offset});
  if (inverted) view.invertClipOn();
  canvas.set_view(view, true);
}

/// The clipper whose cells, once mended, the actor draws; null if there is none.
vtkTableBasedClipDataSet* clipperOf(vtkActor& actor) {
  vtkAlgorithm& mended = *actor.GetMapper()->GetInputAlgorithm();
  // The ports are counted first so that port 0 is asked about only where it exists.
  if (mended.GetNumberOfInputPorts() == 0 || mended.GetNumberOfInputConnections(0) == 0)
    return nullptr;
  return vtkTableBasedClipDataSet::SafeDownCast(mended.GetInputAlgorithm());
}

TEST(GridLayers, WireframeHasCutEdgesExactlyWhileClipping) {
  GhostZEMCanvas canvas;
  WireGridCanvasLayer layer(canvas, "wire", cubes());
  EXPECT_EQ(propCount(canvas), 2);
  vtkActor& edges = *findProp<vtkActor>(canvas);
  EXPECT_EQ(clipperOf(edges), nullptr);
  // A row of n cubes has 4 edges in each of its n + 1 cross-sections and 4n along x, so 8n + 4
  // without duplicates: 36 for four cubes.
  EXPECT_EQ(drawnBy(canvas, 0).GetNumberOfCells(), 4 * 8 + 4) << "every edge once";

  clip(canvas, 2.5, true);
  EXPECT_EQ(propCount(canvas), 3);
  ASSERT_NE(clipperOf(edges), nullptr);
  // The inverted view keeps x > 2.5, and VTK's clipper keeps the greater side while InsideOut is
  // off. The pickable prop must be cut on the same side, or picks would hit cells that are not
  // drawn.
  EXPECT_FALSE(clipperOf(edges)->GetInsideOut());
  EXPECT_FALSE(clipperOf(*vtkActor::SafeDownCast(layer.get_pickable_prop3d()))->GetInsideOut());
  View unclipped = canvas.get_view();
  unclipped.disableClipPlane(0);
  canvas.set_view(unclipped, true);
  EXPECT_EQ(propCount(canvas), 2);
  EXPECT_EQ(clipperOf(edges), nullptr);

  clip(canvas, 2.5, false);
  WireGridCanvasLayer born(canvas, "born clipped", cubes());
  // Three props for the first layer, which is clipped again, and three for the new one, which must
  // have its cut edges from the start.
  EXPECT_EQ(propCount(canvas), 6);
  EXPECT_EQ(born.get_pickable_dataset()->GetNumberOfCells(), 4) << "picks see the whole grid";
}

TEST(GridLayers, ClippedAndInvertedVolumesMakeTheWhole) {
  for (const double offset : {0.5, 1.75, 3.0}) {
    double volume = 0;
    for (const bool inverted : {false, true}) {
      // A new canvas for each side, so that the two cuts do not add up in one view.
      GhostZEMCanvas canvas;
      clip(canvas, offset, inverted);
      SolidFilledGridCanvasLayer layer(canvas, "solid", cubes());
      const double part = volumeOf(drawnBy(canvas, 0));
      // The plane at 3.0 runs along the face between two cubes, where a clipper could lose or
      // double a cell; the parts must still be 3 and 1.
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
  x.reserve(20);
  for (int p = 0; p < 20; ++p) {
    // Points come four to a cross-section, so point 7 has i = 1 and the value 0.25.
    const int i = p / 4;
    x.push_back(i / 4.0);  // x/4, from 0 to 1
  }
  layer.set_pointData(fillDataArray(x));
  // Five contours from 0 to 1 lie 0.25 apart, which is one unit of x for this field.
  layer.set_nContours(5, 0, 1);
  const double* range = findProp<vtkActor>(canvas)->GetMapper()->GetScalarRange();
  EXPECT_EQ(std::vector(range, range + 2), std::vector<double>({0, 1}));

  // The four sides of each unit of x carry one band each, coloured by the value at its bottom.
  vtkDataSet& bands = drawnBy(canvas, 0);
  vtkDataArray& values = *bands.GetCellData()->GetScalars();
  // Inner bands only, since the row's end faces, at the values 0 and 1, would add to the area of
  // the outer ones. Both bottoms are exact in binary, so they can be compared with ==.
  for (const double bottom : {0.25, 0.5}) {
    const auto inBand = [&](vtkIdType cell) { return values.GetTuple1(cell) == bottom; };
    EXPECT_NEAR(areaOf(bands, inBand), 4, 1e-9) << bottom;
  }

  const auto table = vtkSmartPointer<vtkLookupTable>::New();
  layer.set_lookupTable(table, -1, 2);
  EXPECT_EQ(layer.get_lookupTable(), table.Get());
  EXPECT_EQ(table->GetRange()[1], 2);
}

// A cut through the grid's nodes leaves cells whose corners repeat, beside which surface filters
// drop faces of the cut or keep faces inside the grid.
TEST(GridLayers, ContoursOfACutThroughNodesAreTheSurfaceOfWhatIsLeft) {
  for (const double offset : {1.0, 0.5, 0.3}) {  // corners, edges' middles, neither
    for (const bool inverted : {false, true}) {
      const double length = inverted ? 2 - offset : offset;
      GhostZEMCanvas canvas;
      clip(canvas, offset, inverted);
      ContourGridCanvasLayer layer(canvas, "contours", vtkSmartPointer<QuadraticTetSource>::New());
      // A constant 0.25 lies between the contours at 0 and 0.5, so no contour splits the surface
      // and its area depends on the cut alone.
      layer.set_pointData(fillDataArray(std::vector<double>(100, 0.25)));
      layer.set_nContours(3, 0, 1);
      vtkDataSet& bands = drawnBy(canvas, 0);
      const auto inCut = [&](vtkIdType cell) {
        vtkNew<vtkIdList> ids;
        bands.GetCellPoints(cell, ids);
        // The bands' points are floats.
        const auto onPlane = [&](vtkIdType id) {
          return std::abs(bands.GetPoint(id)[0] - offset) < 1e-6;
        };
        return std::ranges::all_of(*ids, onPlane);
      };
      const auto where = testing::Message() << offset << (inverted ? ", inverted" : "");
      EXPECT_NEAR(areaOf(bands, inCut), 1, 1e-6) << where;
      // Two unit end faces and four sides of the length that is left: offset 0.3, inverted, leaves
      // 1.7 and so 2 + 6.8 = 8.8. A face kept inside the grid would make it larger, a dropped one
      // smaller.
      EXPECT_NEAR(areaOf(bands, [](vtkIdType) { return true; }), 2 + 4 * length, 1e-6) << where;
    }
  }
}

TEST(GridLayers, FilledRangeFollowsItsTable) {
  GhostZEMCanvas canvas;
  SolidFilledGridCanvasLayer layer(canvas, "solid", cubes());
  layer.set_lookupTable(vtkSmartPointer<vtkLookupTable>::New(), 3, 5);
  EXPECT_EQ(std::pair(layer.minval(), layer.maxval()), std::pair(3.0, 5.0));
  layer.set_CellData(fillDataArray(std::array{1.0, 2.0, 3.0, 4.0}));
  // The last cube's value must arrive unchanged under the same cell index.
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
  // A file that could not be opened reads as an empty text, so the searches below fail too.
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("<VTKFile type=\"PolyData\""), std::string::npos);
  EXPECT_NE(text.find("format=\"ascii\""), std::string::npos);
  EXPECT_THROW(layer.writeVTK(testing::TempDir() + "no such folder/bands.vtp"), ErrUserError);
}

}  // namespace
}  // namespace zem
