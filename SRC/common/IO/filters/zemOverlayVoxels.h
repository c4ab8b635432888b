// A tint over some voxels of a voxel grid.
#pragma once

#include <vtkRectilinearGridAlgorithm.h>

#include "common/runtime/weakref.h"

namespace zem {

class PixelSet;

/// Copies a voxel grid, as zemImageToGrid makes, and blends a colour into the cell scalars of the
/// set's voxels: out = in (1 - opacity) + colour opacity, where a colour component of 1 is the
/// scalar type's largest value (1 for floating point). Components beyond the third are copied.
/// Voxels outside the grid are passed over. Without a set, or with an empty one, the output shares
/// the input's arrays.
class zemOverlayVoxels : public vtkRectilinearGridAlgorithm {
public:
  vtkTypeMacro(zemOverlayVoxels, vtkRectilinearGridAlgorithm);
  static zemOverlayVoxels* New();
  void PrintSelf(std::ostream& os, vtkIndent indent) override;

  /// Red, green and blue, from 0 to 1.
  virtual void SetColor(double r, double g, double b);
  virtual void SetColor(const double rgb[3]) { SetColor(rgb[0], rgb[1], rgb[2]); }
  virtual const double* GetColor() const { return color_; }
  virtual void GetColor(double& r, double& g, double& b) const;
  virtual void GetColor(double rgb[3]) const { GetColor(rgb[0], rgb[1], rgb[2]); }
  /// Not clamped.
  virtual void SetOpacity(double opacity);
  virtual double GetOpacity() const { return opacity_; }
  /// Marks the filter modified even if it is the set that it has, whose voxels may have changed.
  /// The set may be freed first.
  void SetPixelSet(PixelSet* set);
  PixelSet* GetPixelSet() const { return set_.get(); }

protected:
  zemOverlayVoxels() = default;

  int RequestData(vtkInformation*, vtkInformationVector** inputs,
                  vtkInformationVector* outputs) override;

private:
  double color_[3] = {0, 0, 0};
  double opacity_ = 1;
  WeakRef<PixelSet> set_;
};

}  // namespace zem
