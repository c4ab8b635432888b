// Display filters: which elements of a skeleton, or of a mesh built on it, a grid shows.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "common/IO/gridsourcebase.h"
#include "common/python/pythonexportable.h"
#include "common/runtime/reachedholds.h"
#include "common/runtime/weakref.h"

class vtkDataArray;
class vtkUnstructuredGrid;

namespace zem {

class CSkeletonBase;
class CSkeletonSelectable;

/// A predicate on skeleton objects. An object that is no element passes for the elements that use
/// it if one of them does. While a grid is made the filter learns which element each cell shows.
///
/// The Python layer runs precompute(), then the drawing, then postcompute(). A filter owns
/// nothing: its operands and grid source may be freed before it.
///
/// A filter's state has a hold of its own (ownHold()), which a call from Python on it takes with
/// those of its operands, all whole (readHolds()), and a draw through it takes whole with those of
/// its operands shared (drawingHolds()): the draw writes the map of its cells, and the filter is
/// freed only when no draw and no call uses it.
class SkeletonFilter : public PythonExportable<SkeletonFilter>, public WeakTarget {
public:
  SkeletonFilter(const SkeletonFilter&) = delete;
  ~SkeletonFilter() override;

  std::string_view modulename() const final { return "radare.SWIG.engine.skeletonfilter"; }

  /// Asks for a filter that is not listed and has no id, as the default is.
  struct Unlisted {};

  /// Counts up from 0, over all listed filters, and is never used again; -1 for an unlisted one.
  int id() const { return id_; }
  bool operator==(const SkeletonFilter& other) const { return id_ == other.id_; }

  virtual void precompute(const CSkeletonBase&) {}
  virtual bool acceptable(const CSkeletonSelectable& object,
                          const CSkeletonBase& skeleton) const = 0;
  virtual void postcompute() {}

  // Grid cells, by their VTK ids, and the indices of the elements that they show.

  virtual void mapCellIndex(vtkIdType cell, int element) { cellIndexMap_[cell] = element; }
  /// -1 for a cell that was not mapped.
  virtual int getCellIndex(vtkIdType cell) const;
  virtual void resetMap() { cellIndexMap_.clear(); }

  /// The grid source that draws with this filter; null for none.
  virtual void setSource(const vtkSmartPointer<GridSource>& source) { source_ = source; }
  /// Tells the grid source, if there is one, that the filter's answers have changed.
  void setModified();

  HoldRef ownHold() const { return ownHold_; }
  /// What a call of the filter itself holds: ownHold() and the holds of the filters that its
  /// answers come from, all whole, since such a call passes its source, its precompute and its
  /// postcompute on to them. Under a hold of the filter, or where no other thread frees its
  /// operands.
  void readHolds(ReachedHolds& holds) const { addHolds(holds, true, true); }
  /// What a draw through it holds: ownHold(), whole, and the holds of the filters that its answers
  /// come from, shared, which the draw only asks whether they accept. Under the same conditions.
  void drawingHolds(ReachedHolds& holds) const { addHolds(holds, true, false); }
  /// ownHold(), whole where `mapping`, and those of the operands, whole where `operandsWhole`.
  virtual void addHolds(ReachedHolds& holds, bool mapping, bool /*operandsWhole*/) const {
    holds.push_back({ownHold_, mapping});
  }

protected:
  /// Listed, under a new id.
  SkeletonFilter();
  explicit SkeletonFilter(Unlisted) : id_(-1) {}

private:
  int id_;
  std::unordered_map<vtkIdType, int> cellIndexMap_;
  vtkSmartPointer<GridSource> source_;
  const HoldRef ownHold_ = std::make_shared<Hold>();
};

/// The living filters that were made listed, oldest first: those that Python made, and no default.
std::vector<SkeletonFilter*> getSkeletonFilters();

/// Accepts everything, and every cell shows the element of its own index.
class NullFilter final : public SkeletonFilter {
public:
  NullFilter() = default;
  explicit NullFilter(Unlisted unlisted) : SkeletonFilter(unlisted) {}

  std::string_view classname() const override { return "NullFilter"; }
  bool acceptable(const CSkeletonSelectable&, const CSkeletonBase&) const override { return true; }
  void mapCellIndex(vtkIdType, int) override {}
  int getCellIndex(vtkIdType cell) const override { return static_cast<int>(cell); }
  void resetMap() override {}
};

/// The filter of a grid source that has not been given one. It is made when first needed, is not
/// listed, and lives as long as the process.
SkeletonFilter& defaultSkeletonFilter();

class ElementGroupFilter final : public SkeletonFilter {
public:
  explicit ElementGroupFilter(std::string group) : group_(std::move(group)) {}
  std::string_view classname() const override { return "ElementGroupFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase&) const override;

private:
  std::string group_;
};

class SelectedElementFilter final : public SkeletonFilter {
public:
  std::string_view classname() const override { return "SelectedElementFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase&) const override;
};

/// By the name of the material; "<Any>" stands for every material, and "<None>" for none.
class MaterialFilter final : public SkeletonFilter {
public:
  explicit MaterialFilter(std::string material) : material_(std::move(material)) {}
  std::string_view classname() const override { return "MaterialFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override;

private:
  std::string material_;
};

/// min <= homogeneity < max: an open upper bound, unlike the energy filters.
class HomogeneityFilter final : public SkeletonFilter {
public:
  HomogeneityFilter(double min, double max) : min_(min), max_(max) {}
  std::string_view classname() const override { return "HomogeneityFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override;

private:
  double min_, max_;
};

/// min <= shape energy <= max.
class ShapeEnergyFilter final : public SkeletonFilter {
public:
  ShapeEnergyFilter(double min, double max) : min_(min), max_(max) {}
  std::string_view classname() const override { return "ShapeEnergyFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase&) const override;

private:
  double min_, max_;
};

/// min <= total energy at alpha <= max.
class ElementQualityFilter final : public SkeletonFilter {
public:
  ElementQualityFilter(double alpha, double min, double max)
      : alpha_(alpha), min_(min), max_(max) {}
  std::string_view classname() const override { return "ElementQualityFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override;

private:
  double alpha_, min_, max_;
};

/// Combines the answers of other filters, and passes its precompute, postcompute and grid source on
/// to them. Its cell map is its own. An operand that has been freed is an ErrProgrammingError.
class CompositeSkeletonFilter : public SkeletonFilter {
public:
  void precompute(const CSkeletonBase& skeleton) override;
  void postcompute() override;
  void setSource(const vtkSmartPointer<GridSource>& source) override;
  /// Its own, and those of the operands that live, and of theirs.
  void addHolds(ReachedHolds& holds, bool mapping, bool operandsWhole) const override;

protected:
  explicit CompositeSkeletonFilter(std::vector<WeakRef<SkeletonFilter>> operands)
      : operands_(std::move(operands)) {}

  bool passes(int operand, const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const {
    return operands_[operand].require("filter's operand").acceptable(object, skeleton);
  }

private:
  std::vector<WeakRef<SkeletonFilter>> operands_;
};

class NotFilter final : public CompositeSkeletonFilter {
public:
  explicit NotFilter(SkeletonFilter& operand) : CompositeSkeletonFilter({&operand}) {}
  std::string_view classname() const override { return "NotFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override {
    return !passes(0, object, skeleton);
  }
};

class BinarySkeletonFilter : public CompositeSkeletonFilter {
public:
  BinarySkeletonFilter(SkeletonFilter& a, SkeletonFilter& b) : CompositeSkeletonFilter({&a, &b}) {}
};

/// The second operand is asked only if the first accepts.
class IntersectionFilter final : public BinarySkeletonFilter {
public:
  using BinarySkeletonFilter::BinarySkeletonFilter;
  std::string_view classname() const override { return "IntersectionFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override {
    return passes(0, object, skeleton) && passes(1, object, skeleton);
  }
};

/// The second operand is asked only if the first rejects.
class UnionFilter final : public BinarySkeletonFilter {
public:
  using BinarySkeletonFilter::BinarySkeletonFilter;
  std::string_view classname() const override { return "UnionFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override {
    return passes(0, object, skeleton) || passes(1, object, skeleton);
  }
};

/// Both operands are always asked, the first first.
class XorFilter final : public BinarySkeletonFilter {
public:
  using BinarySkeletonFilter::BinarySkeletonFilter;
  std::string_view classname() const override { return "XorFilter"; }
  bool acceptable(const CSkeletonSelectable& object, const CSkeletonBase& skeleton) const override {
    const bool first = passes(0, object, skeleton);
    return first != passes(1, object, skeleton);
  }
};

// The skeleton as a grid, and data that line up with its cells. The data need the same filter, and
// no change to the skeleton or to the filter's answers since the grid was made.

/// Cleans the skeleton up, then starts the grid anew: the skeleton's points, and a cell for each
/// element that the filter accepts, which the filter maps to the element.
void getVtkCells(CSkeletonBase& skeleton, SkeletonFilter& filter, vtkUnstructuredGrid& grid);
/// The dominant category of each element that the filter accepts, as ints.
vtkSmartPointer<vtkDataArray> getMaterialCellData(const CSkeletonBase& skeleton,
                                                  const SkeletonFilter& filter);
/// The total energy at alpha of each element that the filter accepts.
vtkSmartPointer<vtkDataArray> getEnergyCellData(const CSkeletonBase& skeleton, double alpha,
                                                const SkeletonFilter& filter);

}  // namespace zem
