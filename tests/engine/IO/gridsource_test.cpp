/*
 * Follows skeletons and meshes on their way to a VTK grid: a filter picks the elements, and
 * `getVtkCells` or a grid source turns them into cells, whose data arrays keep the same order. The
 * fixtures share one small skeleton and add a mesh whose uniform displacement makes drawn
 * positions easy to predict. Other tests cover the ids and the list of filters, and what follows
 * when a filter or an operand is freed.
 */
#include "engine/IO/gridsource.h"

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>
#include <vtkDataArray.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/celllayers.h"
#include "common/IO/vtkutils.h"
#include "engine/mesh/meshdatacache.h"
#include "engine/physics/field.h"
#include "engine/skeleton/skeletonfilter.h"
#include "support/meshfixtures.h"

namespace zem {
namespace {

/// Two phases, split at x = 1/2, on a grid of 2 x 2 x 2 cubes: every element is homogeneous.
struct Display : testing::Test {
  std::unique_ptr<CMicrostructure> sample =
      makeMicrostructure({2, 2, 2}, {1, 1, 1}, [](const ICoord3D& v) { return v[0]; });
  // Five tetrahedra in each of 8 cubes make the 40 elements counted below, and 3 x 3 x 3 nodes
  // make the 27 points.
  SkeletonOwner<CSkeleton> skeleton = makeGrid(*sample, {2, 2, 2});
  NullFilter all;

  int accepted(const SkeletonFilter& filter) const {
    return static_cast<int>(std::ranges::count_if(skeleton->elements(), [&](auto* element) {
      return filter.acceptable(*element, *skeleton);
    }));
  }
};

TEST_F(Display, FiltersAcceptByTheirRules) {
  const CSkeletonElement& first = skeleton->getElement(0);
  // The first element's own values serve as both bounds, so it passes only if the range includes
  // both ends.
  const double shape = first.energyShape(), quality = first.energyTotal(*skeleton, 0.5);
  for (const int i : {1, 3}) skeleton->getElement(i).local_select();
  NotFilter none(all);
  // The homogeneity filter leaves its upper bound out, so elements of homogeneity 1 need a bound
  // just above 1.
  HomogeneityFilter belowOne(0, 1), uptoOne(0, 1.0000001);
  ShapeEnergyFilter shaped(shape, shape);
  ElementQualityFilter good(0.5, quality, quality);
  SelectedElementFilter selected;
  XorFilter neither(all, all);
  UnionFilter either(none, all);
  IntersectionFilter both(all, belowOne);
  const std::pair<const SkeletonFilter&, int> cases[] = {
      {all, 40},     {none, 0},    {belowOne, 0}, {uptoOne, 40},
      {selected, 2}, {neither, 0}, {either, 40},  {both, 0},
  };
  for (const auto& [filter, count] : cases)
    EXPECT_EQ(accepted(filter), count) << filter.classname();
  EXPECT_GE(accepted(shaped), 1) << "both bounds are in";
  EXPECT_GE(accepted(good), 1) << "both bounds are in";
}

TEST_F(Display, CellsAndTheirDataShowTheAcceptedElements) {
  for (int i = 1; i < 40; i += 2) skeleton->getElement(i).local_select();
  SelectedElementFilter odd;
  vtkNew<vtkUnstructuredGrid> grid;
  getVtkCells(*skeleton, odd, *grid);
  ASSERT_EQ(grid->GetNumberOfCells(), 20);
  EXPECT_EQ(grid->GetNumberOfPoints(), 27);
  const auto categories = getMaterialCellData(*skeleton, odd);
  const auto energies = getEnergyCellData(*skeleton, 0.3, odd);
  ASSERT_EQ(categories->GetNumberOfTuples(), 20);
  ASSERT_EQ(energies->GetNumberOfTuples(), 20);
  for (vtkIdType cell = 0; cell < 20; ++cell) {
    const CSkeletonElement& element = skeleton->getElement(odd.getCellIndex(cell));
    // Cells count accepted elements only, so cell 3 shows element 7; the filter keeps the map from
    // one to the other.
    EXPECT_EQ(element.getIndex(), 2 * cell + 1);
    EXPECT_EQ(categories->GetTuple1(cell), element.dominantPixel(*skeleton));
    EXPECT_EQ(energies->GetTuple1(cell), element.energyTotal(*skeleton, 0.3));
  }
  // Past the last cell there is no element. A `NullFilter` accepts everything, so it can return
  // the number it is given.
  EXPECT_EQ(odd.getCellIndex(20), -1);
  EXPECT_EQ(all.getCellIndex(20), 20);

  NotFilter none(all);
  getVtkCells(*skeleton, none, *grid);
  EXPECT_EQ(grid->GetNumberOfCells(), 0);
  EXPECT_EQ(grid->GetNumberOfPoints(), 27) << "the points stay";
  EXPECT_EQ(odd.getCellIndex(0), 1) << "a filter's map is its own";
}

TEST(SkeletonFilters, TheFirstOfAProcessHasIdZero) {
  // Only a new process shows it: the other tests' filters have taken ids.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process hands the id back as its exit code.
  EXPECT_EXIT(std::exit(NullFilter().id()), testing::ExitedWithCode(0), "");
}

TEST(SkeletonFilters, AreListedWhileTheyLiveButNotTheDefault) {
  const std::vector<SkeletonFilter*> before = getSkeletonFilters();
  EXPECT_EQ(std::ranges::count(before, &defaultSkeletonFilter()), 0);
  // The call of `defaultSkeletonFilter` above must not have added anything to the list.
  EXPECT_EQ(getSkeletonFilters(), before);
  auto first = std::make_unique<NullFilter>();
  NullFilter second, third;
  EXPECT_EQ(second.id(), first->id() + 1);
  first.reset();
  NullFilter fourth;
  // Ids are not reused: if `first` had n, the others have n + 1, n + 2 and n + 3, although `first`
  // is gone.
  EXPECT_EQ(fourth.id(), second.id() + 2);
  std::vector<SkeletonFilter*> expected = before;
  expected.insert(expected.end(), {&second, &third, &fourth});
  EXPECT_EQ(getSkeletonFilters(), expected);
  EXPECT_FALSE(second == third);
}

TEST_F(Display, CombinationsPassTheirSourceOnAndRefuseFreedOperands) {
  const auto source = newSkeletonGridSource();
  NotFilter none(all);
  // The source is passed down to the operand: a change of `all` marks it as modified, while a
  // change of `none` itself does not.
  none.setSource(source);
  const vtkMTimeType before = source->GetMTime();
  none.setModified();
  EXPECT_EQ(source->GetMTime(), before);
  all.setModified();
  EXPECT_GT(source->GetMTime(), before);

  auto operand = std::make_unique<NullFilter>();
  NotFilter orphan(*operand);
  operand.reset();
  EXPECT_THROW(orphan.acceptable(skeleton->getElement(0), *skeleton), ErrProgrammingError);
}

TEST_F(Display, SkeletonSourceDrawsThroughItsFilterOrTheDefault) {
  const auto source = newSkeletonGridSource();
  EXPECT_TRUE(source->IsA("GridSource") && !source->IsA("MeshGridSource"));
  // The failure is expected, so VTK's message is silenced. The executive is asked directly because
  // the algorithm's own `Update` returns nothing.
  vtkObject::GlobalWarningDisplayOff();
  EXPECT_FALSE(source->GetExecutive()->Update()) << "no skeleton";
  vtkObject::GlobalWarningDisplayOn();
  source->Setskeleton(skeleton.get());
  source->Update();
  EXPECT_EQ(source->GetOutput()->GetNumberOfCells(), 40);
  auto none = std::make_unique<NotFilter>(all);
  source->SetFilter(none.get());
  source->Update();
  EXPECT_EQ(source->GetOutput()->GetNumberOfCells(), 0);
  none.reset();
  // VTK keeps the output of a source that is not modified, so the source is marked to make it draw
  // again.
  source->Modified();
  source->Update();
  EXPECT_EQ(source->GetOutput()->GetNumberOfCells(), 40) << "a freed filter leaves the default";
}

/// A quadratic mesh with a displacement of (t, 0, 0) at each time t that it has recorded.
struct MeshDisplay : Display {
  std::unique_ptr<FEMesh> mesh = makeMesh(*skeleton);
  ThreeVectorField u{"Displacement"};
  vtkSmartPointer<MeshGridSource> source = newMeshGridSource();

  MeshDisplay() {
    source->Setmesh(mesh.get());
    displace(0);
  }
  void displace(double t) {
    setField(*mesh, u, [t](const Coord3D&, int c) { return c == 0 ? t : 0; });
    mesh->setCurrentTime(t);
  }
  /// The first point of the drawn grid.
  Coord3D firstPoint() {
    source->Update();
    return toCoord(source->GetOutput()->GetPoint(0));
  }
};

TEST_F(MeshDisplay, ShowsTheLiveValuesWithoutAHistory) {
  EXPECT_TRUE(source->IsA("MeshGridSource") && source->IsA("GridSource"));
  const Coord3D corner = mesh->getElement(0).getCornerNode(0).position();
  displace(0.5);
  // A displacement of 0.5 enhanced by 2 moves the first point by 1 in x.
  source->SetEnhancement(2);
  EXPECT_LT(norm(firstPoint() - corner - Coord3D(1, 0, 0)), 1e-12);
  EXPECT_EQ(source->GetOutput()->GetNumberOfCells(), 40);
  EXPECT_EQ(source->GetOutput()->GetNumberOfPoints(), 400) << "cells share no points";

  const vtkMTimeType before = source->GetMTime();
  // Setting a value that is already there must not raise the modification time, or VTK would draw
  // again for nothing. The source's time is still 0 although the mesh stands at 0.5: without a
  // data cache the live values are drawn.
  source->SetEnhancement(2);
  source->Settime(0);
  EXPECT_EQ(source->GetMTime(), before);
  source->Settime(1.5);
  EXPECT_GT(source->GetMTime(), before);
}

TEST_F(MeshDisplay, ShowsTheChosenTimeAndLetsGoOfItAfterAFailure) {
  MemoryDataCache cache;
  mesh->setDataCache(cache);
  for (const double t : {1, 2}) {
    displace(t);
    mesh->cacheCurrentData();
  }
  // The live values now belong to time 3, so a shift of 1 can only come from the record of time 1.
  displace(3);
  const Coord3D corner = mesh->getElement(0).getCornerNode(0).position();
  source->SetEnhancement(1);
  source->Settime(1);
  EXPECT_LT(norm(firstPoint() - corner - Coord3D(1, 0, 0)), 1e-12);
  // Releasing data that nobody holds throws, which shows that the source let go of it after
  // drawing.
  EXPECT_THROW(mesh->releaseCachedData(), ErrProgrammingError) << "the source holds no reader";

  auto operand = std::make_unique<NullFilter>();
  // The freed operand makes the filter throw during drawing; the source must turn that into a
  // failed update and still release the recorded time.
  NotFilter orphan(*operand);
  operand.reset();
  source->SetFilter(&orphan);
  vtkObject::GlobalWarningDisplayOff();
  EXPECT_FALSE(source->GetExecutive()->Update());
  vtkObject::GlobalWarningDisplayOn();
  EXPECT_THROW(mesh->releaseCachedData(), ErrProgrammingError) << "nor after a failure";
}

TEST_F(MeshDisplay, PrintsItsFieldsAfterThoseOfVtk) {
  source->SetEnhancement(2);
  source->Settime(7);
  std::ostringstream printed;
  source->PrintSelf(printed, vtkIndent(2));
  const std::string text = printed.str();
  std::size_t at = 0;
  for (const std::string line :
       {"  MeshGridSource: mesh = ", "  MeshGridSource: skeleton = 0\n",
        "  MeshGridSource: enhancement = 2\n", "  MeshGridSource: filter = "}) {
    // Each search starts where the previous line was found, so the order counts too.
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in order, in\n" << text;
  }
  // The time set above is not printed; the search begins at the first `MeshGridSource:` and so
  // skips VTK's own lines.
  EXPECT_EQ(text.find("time", text.find("MeshGridSource:")), std::string::npos);
}

/// Shows what it was given to draw.
struct Probe : SimpleFilledCellLayer {
  using SimpleCellLayer::grid;
  using SimpleFilledCellLayer::SimpleFilledCellLayer;
};

TEST_F(MeshDisplay, OneElementOrNodeIsDrawnDisplacedWithTheCornersFirst) {
  GhostZEMCanvas canvas;
  Probe layer(canvas, "probe");
  const Element& element = mesh->getElement(0);
  // 0.25 enhanced by 4 shifts each node by 1 in x; a uniform shift leaves the mid-edge nodes at
  // the midpoints.
  displace(0.25);
  source->SetEnhancement(4);
  drawGridCell(element, *source, layer);
  // The reference is used again for the node below, so the layer must refill this grid and not
  // replace it.
  vtkUnstructuredGrid& cell = layer.grid();
  ASSERT_EQ(cell.GetNumberOfPoints(), 10);
  EXPECT_EQ(cell.GetCellType(0), VTK_QUADRATIC_TETRA);
  const auto point = [&](int i) { return toCoord(cell.GetPoint(i)) - Coord3D(1, 0, 0); };
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_LT(norm(point(corner) - element.getCornerNode(corner).position()), 1e-12);
  }
  // Then the edges, in VTK's order.
  EXPECT_LT(norm(point(4) - (point(0) + point(1)) / 2), 1e-12);
  // VTK puts points 4 to 9 on the edges 01, 12, 20, 03, 13 and 23, so the last lies between
  // corners 2 and 3.
  EXPECT_LT(norm(point(9) - (point(2) + point(3)) / 2), 1e-12);

  const Node& node = element.getCornerNode(2);
  drawGridCell(node, *source, layer);
  ASSERT_EQ(cell.GetNumberOfPoints(), 1);
  EXPECT_EQ(cell.GetCellType(0), VTK_VERTEX);
  EXPECT_LT(norm(toCoord(cell.GetPoint(0)) - node.position() - Coord3D(1, 0, 0)), 1e-12);
  EXPECT_THROW(drawGridCell(node, *newSkeletonGridSource(), layer), ErrProgrammingError);
}

}  // namespace
}  // namespace zem
