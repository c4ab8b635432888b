// What a Neumann condition prescribes at one point of a boundary.
#pragma once

#include <iosfwd>

#include "common/values/coord.h"

namespace zem {

/// A flux times the boundary's normal: one number for a vector flux, a traction for a tensor.
class FluxNormal {
public:
  explicit FluxNormal(double normalFlux) : size_(1), values_(normalFlux, 0, 0) {}
  explicit FluxNormal(const Coord3D& traction) : size_(3), values_(traction) {}

  int size() const { return size_; }
  /// Throws ErrProgrammingError for a component that is not there.
  double operator[](int component) const;

  friend std::ostream& operator<<(std::ostream& os, const FluxNormal& normal);

private:
  const char* kindName() const { return size_ == 1 ? "VectorFluxNormal" : "SymTensorFluxNormal"; }

  int size_;
  Coord3D values_;
};

}  // namespace zem
