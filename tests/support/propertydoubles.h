// Properties that stand in for others in tests: orientations that vary, a fixed expansion.
#pragma once

#include "engine/property/orientation/orientation.h"
#include "engine/property/thermalexpansion/thermalexpansion.h"

namespace zem {

/// Turns about z by the point's height.
struct Twisted : OrientationPropBase {
  explicit Twisted(PyRef registration) : OrientationPropBase(std::move(registration), "twisted") {}
  bool constant_in_space() const override { return false; }
  const COrientation& orientation() const override { throw ErrProgrammingError(); }
  const COrientation& orientation(const CMicrostructure&, const ICoord3D&) const override {
    throw ErrProgrammingError();
  }
  const COrientation& orientation(const ElementEvaluator& at) const override {
    thread_local COrientAxis last{0, 0, 0, 1};  // one for each thread of a parallel assembly
    return last = COrientAxis(at.position()[2], 0, 0, 1);
  }
  /// The rotation at that point.
  static Matrix3 at(const Coord3D& p) { return rotateAboutAxis(-p[2], {0, 0, 1}); }
};

/// The same expansion everywhere, along the lab axes, from 0 degrees.
struct FixedExpansion : ThermalExpansion {
  FixedExpansion(PyRef registration, const SymTensor& alpha)
      : ThermalExpansion(std::move(registration), "expansion", alpha, Axes::lab, 0) {}
};

}  // namespace zem
