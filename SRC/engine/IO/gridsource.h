// The grid sources of skeletons and meshes, through which the canvas draws them.
#pragma once

#include <mutex>
#include <ostream>

#include "common/IO/gridsourcebase.h"
#include "common/runtime/weakref.h"

namespace zem {

class CSkeletonBase;
class Element;
class FEMesh;
class Node;
class SimpleCellLayer;
class SkeletonFilter;

/// A source that shows the elements of a skeleton that a display filter accepts. It owns none of
/// what it is given, each of which may be freed before it: a freed skeleton or mesh leaves nothing
/// to draw, and a freed filter stands for the default one.
///
/// A setter that changes a value marks the source modified, and one that does not leaves it be.
///
/// The source keeps the holds of the skeleton, mesh and filter that it is given, which outlive
/// them, so that a draw can name them while another thread frees the objects.
class SkelMeshSource : public GridSource {
public:
  vtkAbstractTypeMacro(SkelMeshSource, GridSource);

  void drawingHolds(ReachedHolds& holds) const override;

  /// The skeleton that the filter asks about its elements. A mesh's source that has none asks the
  /// mesh's own.
  void Setskeleton(CSkeletonBase* skeleton);
  CSkeletonBase* Getskeleton() const { return skeleton_.get(); }
  /// Null stands for the default filter, which accepts everything.
  void SetFilter(SkeletonFilter* filter);
  SkeletonFilter& GetFilter() const;

protected:
  SkelMeshSource() = default;

  /// Stores the value and marks the source modified, unless it is the value already stored.
  template <class T>
  void set(T& stored, const T& value) {
    if (stored == value) return;
    stored = value;
    Modified();
  }
  template <class T>
  void set(WeakRef<T>& stored, T* value) {
    if (stored.get() == value) return;
    stored = value;
    Modified();
  }
  /// The same for an object whose hold a draw takes, which is kept in `hold`.
  template <class T>
  void set(WeakRef<T>& stored, HoldRef& hold, T* value) {
    if (stored.get() == value) return;
    {
      const std::lock_guard key(holdsMutex_);
      hold = value ? value->microstructureHold() : nullptr;
    }
    stored = value;
    Modified();
  }

  /// Guards the holds kept of what the source is given, which drawingHolds() reads.
  mutable std::mutex holdsMutex_;
  HoldRef skeletonHold_, meshHold_;
  ReachedHolds filterHolds_;

private:
  WeakRef<CSkeletonBase> skeleton_;
  WeakRef<SkeletonFilter> filter_;
};

class SkeletonGridSource final : public SkelMeshSource {
public:
  static SkeletonGridSource* New();
  vtkTypeMacro(SkeletonGridSource, SkelMeshSource);

  void PrintSelf(std::ostream& os, vtkIndent indent) override;

private:
  SkeletonGridSource() = default;
  bool GetGrid(vtkUnstructuredGrid& grid) override;
};

/// Draws a mesh at a time of its history, with the nodes moved by the enhancement times the
/// displacement. A mesh without a history shows its live values.
class MeshGridSource final : public SkelMeshSource {
public:
  static MeshGridSource* New();
  vtkTypeMacro(MeshGridSource, SkelMeshSource);

  void Setmesh(FEMesh* mesh);
  FEMesh* Getmesh() const { return mesh_.get(); }
  void SetEnhancement(double factor) { set(enhancement_, factor); }
  double GetEnhancement() const { return enhancement_; }
  void Settime(double time) { set(time_, time); }

  void PrintSelf(std::ostream& os, vtkIndent indent) override;

private:
  MeshGridSource() = default;
  bool GetGrid(vtkUnstructuredGrid& grid) override;

  WeakRef<FEMesh> mesh_;
  double enhancement_ = 0, time_ = 0;
};

vtkSmartPointer<SkeletonGridSource> newSkeletonGridSource();
vtkSmartPointer<MeshGridSource> newMeshGridSource();

/// Start a grid of the layer's own that shows one element or node of the source's mesh, displaced
/// as the source displaces it. Each throws ErrProgrammingError unless the source is a
/// MeshGridSource with a mesh.
void drawGridCell(const Element& element, GridSource& source, SimpleCellLayer& layer);
void drawGridCell(const Node& node, GridSource& source, SimpleCellLayer& layer);

}  // namespace zem
