// The couriers that deliver the marked voxels of a grid: despeckle, elkcepsed, expand and shrink.
#pragma once

#include <string_view>

#include "common/voxels/boolarray.h"
#include "common/voxels/pixelselectioncourier.h"
#include "common/voxels/pixelset.h"

namespace zem {

/// Marks voxels when it is started, and delivers them x fastest.
class MarkedVoxelCourier : public PixelSelectionCourier {
public:
  void start() override;
  ICoord3D currentPoint() const override { return *at_; }
  void next() override;
  /// Writes name().
  void print(std::ostream& os) const override;

protected:
  /// The name is not copied.
  MarkedVoxelCourier(CMicrostructure& microstructure, std::string_view name)
      : PixelSelectionCourier(&microstructure), name_(name) {}

  virtual BoolArray mark() const = 0;

private:
  /// Goes on from here to a marked voxel.
  void settle();

  std::string_view name_;
  BoolArray marks_;
  VoxelRange::Iterator at_;
};

/// Delivers what an operation of PixelSet marks, for the members that the set has at the start.
template <class Parameter, BoolArray (PixelSet::*operation)(Parameter) const>
class NeighborhoodSelection : public MarkedVoxelCourier {
protected:
  NeighborhoodSelection(CMicrostructure& microstructure, std::string_view name, const PixelSet& set,
                        Parameter parameter)
      : MarkedVoxelCourier(microstructure, name), set_(&set), parameter_(parameter) {}

private:
  BoolArray mark() const override { return (set_.require("pixel set").*operation)(parameter_); }

  WeakRef<const PixelSet> set_;
  Parameter parameter_;
};

struct DespeckleSelection final : NeighborhoodSelection<int, &PixelSet::despeckle> {
  DespeckleSelection(CMicrostructure& microstructure, const PixelSet& set, int n)
      : NeighborhoodSelection(microstructure, "DespeckleSelection", set, n) {}
};

struct ElkcepsedSelection final : NeighborhoodSelection<int, &PixelSet::elkcepsed> {
  ElkcepsedSelection(CMicrostructure& microstructure, const PixelSet& set, int n)
      : NeighborhoodSelection(microstructure, "ElkcepsedSelection", set, n) {}
};

struct ExpandSelection final : NeighborhoodSelection<double, &PixelSet::expand> {
  ExpandSelection(CMicrostructure& microstructure, const PixelSet& set, double radius)
      : NeighborhoodSelection(microstructure, "ExpandSelection", set, radius) {}
};

struct ShrinkSelection final : NeighborhoodSelection<double, &PixelSet::shrink> {
  ShrinkSelection(CMicrostructure& microstructure, const PixelSet& set, double radius)
      : NeighborhoodSelection(microstructure, "ShrinkSelection", set, radius) {}
};

}  // namespace zem
