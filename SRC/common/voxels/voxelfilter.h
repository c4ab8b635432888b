// Predicates on voxels, by which a display layer decides which ones to draw.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/python/pythonexportable.h"
#include "common/runtime/reachedholds.h"
#include "common/runtime/weakref.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelgroup.h"

namespace zem {

/// All that a filter knows of the display layer that uses it.
class FilteredLayer : public WeakTarget {
public:
  /// Something that it shows has changed.
  virtual void setModified() = 0;

protected:
  ~FilteredLayer() = default;
};

/// What a pass of a voxel filter holds, kept apart from the filter so that a layer can name them
/// while another thread frees it: the filter's own hold, whole, since a pass changes what the
/// filter found at its precompute(); its microstructure's, shared; and its operands', whole.
class VoxelFilterHolds {
public:
  const HoldRef own = std::make_shared<Hold>();

  void add(ReachedHolds& holds) const;
  void setMicrostructure(HoldRef hold);
  /// Only while the filter is made.
  void addOperand(std::shared_ptr<const VoxelFilterHolds> operand);

private:
  mutable std::mutex mutex_;  // over the microstructure's, which a call of the filter changes
  HoldRef microstructure_;
  std::vector<std::shared_ptr<const VoxelFilterHolds>> operands_;
};

/// One pass over the voxels is precompute(); then, if that was true, includeVoxel for each; then
/// postcompute(). Nothing that the filter reads may change meanwhile: a draw through the filter
/// holds drawingHolds().
///
/// A filter owns nothing: its microstructure, layer and operands may be freed before it.
class VoxelFilter : public PythonExportable<VoxelFilter>, public WeakTarget {
public:
  VoxelFilter(const VoxelFilter&) = delete;
  ~VoxelFilter() override;

  std::string_view modulename() const override { return "radare.SWIG.common.voxelfilter"; }

  /// Counts up from 0, over all filters.
  int id() const { return id_; }
  bool operator==(const VoxelFilter& other) const { return id_ == other.id_; }

  /// Whether it has all that it needs for a pass.
  virtual bool precompute() { return true; }
  virtual bool includeVoxel(const ICoord3D& v) const = 0;
  virtual void postcompute() {}
  /// Whether every voxel passes, so that there is no need to ask.
  virtual bool trivial() const { return false; }

  /// Either may be null.
  virtual void setMicrostructure(const CMicrostructure* microstructure);
  virtual void setCanvasLayer(FilteredLayer* layer) { layer_ = layer; }
  /// Tells the layer, if there is one, that the filter's answers have changed.
  void setModified();

  /// The hold of the filter's own state, which its calls and its freeing take.
  HoldRef ownHold() const { return holds_->own; }
  /// Those that a pass through it holds (VoxelFilterHolds), which outlive it.
  std::shared_ptr<const VoxelFilterHolds> drawingHolds() const { return holds_; }
  void readHolds(ReachedHolds& holds) const { holds_->add(holds); }

protected:
  VoxelFilter();
  /// Only for a filter that asks others, as it is made.
  void asks(const VoxelFilter& operand) { holds_->addOperand(operand.holds_); }

  /// Null if it has none.
  const CMicrostructure* getMicrostructure() const { return microstructure_.get(); }
  /// Throws ErrProgrammingError if it has none.
  const CMicrostructure& microstructure() const {
    return microstructure_.require("microstructure");
  }

private:
  int id_;
  WeakRef<const CMicrostructure> microstructure_;
  WeakRef<FilteredLayer> layer_;
  const std::shared_ptr<VoxelFilterHolds> holds_ = std::make_shared<VoxelFilterHolds>();
};

/// The living filters, oldest first.
std::vector<VoxelFilter*> getVoxelFilters();

class AllVoxels final : public VoxelFilter {
public:
  std::string_view classname() const override { return "AllVoxels"; }
  bool includeVoxel(const ICoord3D&) const override { return true; }
  bool trivial() const override { return true; }
};

class ActiveVoxels final : public VoxelFilter {
public:
  std::string_view classname() const override { return "ActiveVoxels"; }
  bool precompute() override { return getMicrostructure() != nullptr; }
  bool includeVoxel(const ICoord3D& v) const override;
};

class SelectedVoxels final : public VoxelFilter {
public:
  std::string_view classname() const override { return "SelectedVoxels"; }
  bool precompute() override { return getMicrostructure() != nullptr; }
  bool includeVoxel(const ICoord3D& v) const override;
};

/// The voxels of the group that had this name at the last precompute(); none if no group had.
class VoxelGroupFilter final : public VoxelFilter {
public:
  explicit VoxelGroupFilter(std::string name) : name_(std::move(name)) {}

  std::string_view classname() const override { return "VoxelGroupFilter"; }
  bool precompute() override;
  bool includeVoxel(const ICoord3D& v) const override;

private:
  std::string name_;
  WeakRef<const PixelGroup> group_;
};

/// Combines the answers of other filters, and passes on to them all that it is told.
class CompositeVoxelFilter : public VoxelFilter {
public:
  /// Stops at the first operand that is not ready, or has been freed.
  bool precompute() override;
  void postcompute() override;
  void setMicrostructure(const CMicrostructure* microstructure) override;
  void setCanvasLayer(FilteredLayer* layer) override;

protected:
  explicit CompositeVoxelFilter(std::vector<WeakRef<VoxelFilter>> operands)
      : operands_(std::move(operands)) {
    for (const auto& operand : operands_) asks(operand.require("filter's operand"));
  }

  bool passes(int operand, const ICoord3D& v) const {
    return operands_[operand].require("filter's operand").includeVoxel(v);
  }

private:
  void forEachOperand(const auto& visit);

  std::vector<WeakRef<VoxelFilter>> operands_;
};

class VoxelNot final : public CompositeVoxelFilter {
public:
  explicit VoxelNot(VoxelFilter& operand) : CompositeVoxelFilter({&operand}) {}
  std::string_view classname() const override { return "VoxelNot"; }
  bool includeVoxel(const ICoord3D& v) const override { return !passes(0, v); }
};

class BinaryVoxelFilter : public CompositeVoxelFilter {
public:
  BinaryVoxelFilter(VoxelFilter& a, VoxelFilter& b) : CompositeVoxelFilter({&a, &b}) {}
};

class VoxelIntersection final : public BinaryVoxelFilter {
public:
  using BinaryVoxelFilter::BinaryVoxelFilter;
  std::string_view classname() const override { return "VoxelIntersection"; }
  bool includeVoxel(const ICoord3D& v) const override { return passes(0, v) && passes(1, v); }
};

class VoxelUnion final : public BinaryVoxelFilter {
public:
  using BinaryVoxelFilter::BinaryVoxelFilter;
  std::string_view classname() const override { return "VoxelUnion"; }
  bool includeVoxel(const ICoord3D& v) const override { return passes(0, v) || passes(1, v); }
};

class VoxelXor final : public BinaryVoxelFilter {
public:
  using BinaryVoxelFilter::BinaryVoxelFilter;
  std::string_view classname() const override { return "VoxelXor"; }
  bool includeVoxel(const ICoord3D& v) const override { return passes(0, v) != passes(1, v); }
};

}  // namespace zem
