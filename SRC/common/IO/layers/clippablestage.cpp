#include "common/IO/layers/clippablestage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <vtkCellData.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkTableBasedClipDataSet.h>
#include <vtkUnstructuredGrid.h>
#include <vtkUnstructuredGridAlgorithm.h>

#include "common/IO/vtkutils.h"
#include "common/values/geometry.h"

namespace zem {
namespace {

using Corners = std::vector<vtkIdType>;

bool repeats(std::span<const vtkIdType> ids) {
  for (auto i = ids.begin(); i != ids.end(); ++i) {
    if (std::find(ids.begin(), i, *i) != i) return true;
  }
  return false;
}

/// The corners in the order of their first appearance.
Corners distinct(std::span<const vtkIdType> ids) {
  Corners corners;
  for (const vtkIdType id : ids) {
    if (std::ranges::find(corners, id) == corners.end()) corners.push_back(id);
  }
  return corners;
}

std::span<const vtkIdType> idsOf(vtkIdList& ids) {
  return {ids.GetPointer(0), static_cast<std::size_t>(ids.GetNumberOfIds())};
}

std::span<const vtkIdType> idsOf(const Corners& corners) {
  return {corners.data(), corners.size()};
}

/// Six times the volume of the tetrahedron, positive if the first three corners turn
/// anticlockwise seen from the fourth.
double volume6(vtkPoints& points, vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d) {
  const Coord3D origin = toCoord(points.GetPoint(a));
  const auto edge = [&](vtkIdType to) { return toCoord(points.GetPoint(to)) - origin; };
  return dot(cross(edge(b), edge(c)), edge(d));
}

/// Whether six times the volume of a cell with these corners is more than rounding, against the
/// cell's size. A cell that the clipper flattens has its corners exactly in the plane.
bool hasVolume(vtkPoints& points, std::span<const vtkIdType> corners, double volume6) {
  CRectangularPrism box;
  for (const vtkIdType id : corners) box.swallow(toCoord(points.GetPoint(id)));
  const double size = norm(box.upperrightfront() - box.lowerleftback());
  return std::abs(volume6) > 1e-9 * size * size * size;
}

/// A solid whose corners repeat, and that keeps four or five of them, is a tetrahedron or a
/// pyramid whose faces are those that its neighbours see. Null if it is neither, and an empty
/// cell if it has no volume.
std::optional<std::pair<VTKCellType, Corners>> collapsed(vtkCell& cell, vtkPoints& points) {
  const Corners corners = distinct(idsOf(*cell.GetPointIds()));
  if (corners.size() == 4) {
    const double volume = volume6(points, corners[0], corners[1], corners[2], corners[3]);
    if (!hasVolume(points, idsOf(corners), volume)) return std::pair(VTK_EMPTY_CELL, Corners());
    return std::pair(
        VTK_TETRA, volume > 0 ? corners : Corners{corners[0], corners[2], corners[1], corners[3]});
  }
  if (corners.size() != 5) return std::nullopt;
  std::optional<Corners> base;
  for (int f = 0; f < cell.GetNumberOfFaces(); ++f) {
    Corners face = distinct(idsOf(*cell.GetFace(f)->GetPointIds()));
    if (face.size() < 4) continue;
    if (base) return std::nullopt;
    base = std::move(face);
  }
  if (!base) return std::nullopt;
  const vtkIdType apex = *std::ranges::find_if(
      corners, [&](vtkIdType id) { return std::ranges::find(*base, id) == base->end(); });
  const Corners& b = *base;
  const double volume =
      volume6(points, b[0], b[1], b[2], apex) + volume6(points, b[0], b[2], b[3], apex);
  if (!hasVolume(points, idsOf(corners), volume)) return std::pair(VTK_EMPTY_CELL, Corners());
  return std::pair(VTK_PYRAMID, volume > 0 ? Corners{b[0], b[1], b[2], b[3], apex}
                                           : Corners{b[0], b[3], b[2], b[1], apex});
}

/// Passes every cell whose corners are distinct. A solid whose corners repeat becomes the
/// tetrahedron or pyramid that it is, else the tetrahedra of some volume that it is made of; a
/// face or a line becomes the triangles or lines that have distinct corners. The points and their
/// data are the input's.
class WholeCells : public vtkUnstructuredGridAlgorithm {
public:
  static WholeCells* New();
  vtkTypeMacro(WholeCells, vtkUnstructuredGridAlgorithm);

protected:
  int RequestData(vtkInformation*, vtkInformationVector** inputs,
                  vtkInformationVector* outputs) override {
    vtkUnstructuredGrid& in = *vtkUnstructuredGrid::GetData(inputs[0]);
    vtkUnstructuredGrid& out = *vtkUnstructuredGrid::GetData(outputs);
    out.SetPoints(in.GetPoints());
    out.GetPointData()->PassData(in.GetPointData());
    out.GetFieldData()->PassData(in.GetFieldData());
    vtkCellData& inCells = *in.GetCellData();
    vtkCellData& outCells = *out.GetCellData();
    outCells.CopyAllocate(&inCells, in.GetNumberOfCells());
    out.Allocate(in.GetNumberOfCells());
    if (!in.GetPoints()) return 1;

    vtkPoints& points = *in.GetPoints();
    vtkNew<vtkIdList> ids;
    vtkNew<vtkGenericCell> cell;
    const auto add = [&](vtkIdType from, int type, std::span<const vtkIdType> corners) {
      outCells.CopyData(&inCells, from,
                        out.InsertNextCell(type, std::ssize(corners), corners.data()));
    };
    for (vtkIdType c = 0; c < in.GetNumberOfCells(); ++c) {
      in.GetCellPoints(c, ids);
      if (!repeats(idsOf(*ids))) {
        add(c, in.GetCellType(c), idsOf(*ids));
        continue;
      }
      in.GetCell(c, cell);
      if (cell->GetCellDimension() == 3) {
        if (const auto whole = collapsed(*cell, points)) {
          if (whole->first != VTK_EMPTY_CELL) add(c, whole->first, idsOf(whole->second));
          continue;
        }
      }
      splitUp(*cell, points,
              [&](int type, std::span<const vtkIdType> corners) { add(c, type, corners); });
    }
    return 1;
  }

private:
  /// The simplices of some size that the cell is made of.
  static void splitUp(vtkCell& cell, vtkPoints& points, const auto& add) {
    const int dimension = cell.GetCellDimension();
    if (dimension < 1) return;
    static constexpr VTKCellType simplex[] = {VTK_VERTEX, VTK_LINE, VTK_TRIANGLE, VTK_TETRA};
    vtkNew<vtkIdList> simplices;
    vtkNew<vtkPoints> unused;
    cell.Triangulate(0, simplices, unused);
    for (vtkIdType first = 0; first + dimension < simplices->GetNumberOfIds();
         first += dimension + 1) {
      const std::span<const vtkIdType> corners(simplices->GetPointer(first), dimension + 1);
      if (repeats(corners)) continue;
      if (dimension == 3 &&
          !hasVolume(points, corners,
                     volume6(points, corners[0], corners[1], corners[2], corners[3]))) {
        continue;
      }
      add(simplex[dimension], corners);
    }
  }
};

vtkStandardNewMacro(WholeCells);

}  // namespace

ClippableStage::ClippableStage(vtkAlgorithm& source, vtkAlgorithm& consumer)
    : source_(&source), consumer_(&consumer) {
  connect();
}

void ClippableStage::setSource(vtkAlgorithm& source) {
  source_ = &source;
  connect();
}

void ClippableStage::setClipper(vtkTableBasedClipDataSet* clipper) {
  clipper_ = clipper;
  whole_ = clipper ? vtkSmartPointer<WholeCells>::New() : nullptr;
  connect();
}

vtkTableBasedClipDataSet* ClippableStage::clipper() const { return clipper_; }

vtkAlgorithm* ClippableStage::clipped() const { return whole_; }

vtkDataSet* ClippableStage::output() const {
  vtkAlgorithm& producer = *consumer_->GetInputAlgorithm();
  producer.Update();
  return vtkDataSet::SafeDownCast(producer.GetOutputDataObject(0));
}

void ClippableStage::connect() {
  if (!clipper_) {
    consumer_->SetInputConnection(source_->GetOutputPort());
    return;
  }
  clipper_->SetInputConnection(source_->GetOutputPort());
  whole_->SetInputConnection(clipper_->GetOutputPort());
  consumer_->SetInputConnection(whole_->GetOutputPort());
}

}  // namespace zem
