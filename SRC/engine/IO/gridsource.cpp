/*
 * Builds the VTK grids of skeletons and meshes and tracks what a draw of them must hold. Setters
 * store weak references, keep the matching holds under a mutex and mark the source modified;
 * GetGrid() later reads the references and fills the grid, or returns false if its skeleton or
 * mesh is gone. The functions at the end draw a single element or node into a layer, using the
 * mesh and enhancement of a mesh's source.
 */
#include "engine/IO/gridsource.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/layers/celllayers.h"
#include "common/runtime/scopeexit.h"
#include "engine/mesh/femesh.h"
#include "engine/mesh/meshqueries.h"
#include "engine/skeleton/cskeletonbase.h"
#include "engine/skeleton/skeletonfilter.h"

namespace zem {

vtkStandardNewMacro(SkeletonGridSource);
vtkStandardNewMacro(MeshGridSource);

void SkelMeshSource::Setskeleton(CSkeletonBase* skeleton) {
  set(skeleton_, skeletonHold_, skeleton);
}

void SkelMeshSource::drawingHolds(ReachedHolds& holds) const {
  GridSource::drawingHolds(holds);
  const std::lock_guard key(holdsMutex_);
  // Either may be null: a skeleton's source never sets the mesh's, and setting a null object
  // clears its hold.
  for (const HoldRef& hold : {skeletonHold_, meshHold_}) {
    if (hold) holds.push_back({hold});
  }
  holds.insert(holds.end(), filterHolds_.begin(), filterHolds_.end());
}

void SkelMeshSource::SetFilter(SkeletonFilter* filter) {
  // Storing the default as null makes the two spellings compare equal below, so changing from one
  // to the other does not mark the source modified.
  if (filter == &defaultSkeletonFilter()) filter = nullptr;  // which maps nothing
  if (filter_.get() == filter) return;
  // Gathered before the mutex is taken, so that the filter's own code does not run under it.
  ReachedHolds holds;
  if (filter) filter->drawingHolds(holds);
  {
    const std::lock_guard key(holdsMutex_);
    filterHolds_ = std::move(holds);
  }
  filter_ = filter;
  Modified();
}

SkeletonFilter& SkelMeshSource::GetFilter() const {
  SkeletonFilter* const filter = filter_.get();
  return filter ? *filter : defaultSkeletonFilter();
}

bool SkeletonGridSource::GetGrid(vtkUnstructuredGrid& grid) {
  CSkeletonBase* const skeleton = Getskeleton();
  if (!skeleton) return false;
  getVtkCells(*skeleton, GetFilter(), grid);
  return true;
}

void SkeletonGridSource::PrintSelf(std::ostream& os, vtkIndent indent) {
  GridSource::PrintSelf(os, indent);
  os << indent << "SkeletonGridSource: skeleton = " << Getskeleton() << '\n'
     << indent << "SkeletonGridSource: filter = " << &GetFilter() << '\n';
}

void MeshGridSource::Setmesh(FEMesh* mesh) { set(mesh_, meshHold_, mesh); }

bool MeshGridSource::GetGrid(vtkUnstructuredGrid& grid) {
  FEMesh* const mesh = Getmesh();
  if (!mesh) return false;
  const CSkeletonBase* const skeleton = Getskeleton();
  // Only a history can be asked for a time; without one the live values are all there is.
  mesh->hasDataCache() ? mesh->restoreCachedData(time_) : mesh->restoreLatestData();
  // Made only after the restore has succeeded, and run on every way out, even if getGrid() throws.
  // The restored values must stay until the grid is filled.
  const ScopeExit release([mesh] { mesh->releaseCachedData(); });
  getGrid(*mesh, enhancement_, skeleton ? *skeleton : mesh->skeleton(), GetFilter(), grid);
  return true;
}

void MeshGridSource::PrintSelf(std::ostream& os, vtkIndent indent) {
  GridSource::PrintSelf(os, indent);
  os << indent << "MeshGridSource: mesh = " << Getmesh() << '\n'
     << indent << "MeshGridSource: skeleton = " << Getskeleton() << '\n'
     << indent << "MeshGridSource: enhancement = " << enhancement_ << '\n'
     << indent << "MeshGridSource: filter = " << &GetFilter() << '\n';
}

vtkSmartPointer<SkeletonGridSource> newSkeletonGridSource() {
  return vtkSmartPointer<SkeletonGridSource>::New();
}

vtkSmartPointer<MeshGridSource> newMeshGridSource() {
  return vtkSmartPointer<MeshGridSource>::New();
}

namespace {

/// The source's mesh and enhancement.
std::pair<const FEMesh&, double> displacement(GridSource& source) {
  // SafeDownCast gives null for a source of another class, such as a skeleton's.
  const MeshGridSource* const meshSource = MeshGridSource::SafeDownCast(&source);
  if (!meshSource) throw ErrProgrammingError("Only a mesh's grid source draws its cells");
  const FEMesh* const mesh = meshSource->Getmesh();
  if (!mesh) throw ErrProgrammingError("The grid source has no mesh");
  return {*mesh, meshSource->GetEnhancement()};
}

void drawPoints(std::span<const Coord3D> positions, int type, SimpleCellLayer& layer) {
  vtkNew<vtkPoints> points;
  // VTK points are floats by default, which would round the coordinates; the type must be set
  // before any point is inserted.
  points->SetDataTypeToDouble();
  vtkNew<vtkIdList> ids;
  // The ids run from 0 in the order of the positions, so the caller must give the corners in the
  // order that VTK expects for the cell type.
  for (const Coord3D& position : positions)
    ids->InsertNextId(points->InsertNextPoint(position.data()));
  layer.newGrid(*points, 1);
  layer.addCell(static_cast<VTKCellType>(type), *ids);
}

}  // namespace

void drawGridCell(const Element& element, GridSource& source, SimpleCellLayer& layer) {
  // The factor scales the displacement: with an enhancement of 2, a node displaced by 0.1 is drawn
  // 0.2 from its place.
  const auto [mesh, factor] = displacement(source);
  const PerElementNode<Coord3D> corners = cellPoints(mesh, element, factor);
  drawPoints({corners.data(), corners.size()}, element.getCellType(), layer);
}

void drawGridCell(const Node& node, GridSource& source, SimpleCellLayer& layer) {
  const auto [mesh, factor] = displacement(source);
  const Coord3D position = node.displaced_position(mesh, factor);
  // A span over the local is enough, since VTK copies the coordinates as the point is inserted.
  drawPoints({&position, 1}, VTK_VERTEX, layer);
}

}  // namespace zem
