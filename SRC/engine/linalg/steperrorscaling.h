// Measures of the error of a time step, from two estimates of the state at its end.
#pragma once

#include "common/values/doublevec.h"

namespace zem {

/// The error is the largest |end2 - end1| / scale of any component. The kinds differ in the scale.
class StepErrorScaling {
public:
  virtual ~StepErrorScaling() = default;

  /// Whether the scale depends on how far the step moved.
  virtual bool globalscaling() const = 0;

  /// Components whose scale is zero are skipped. A step that blew up, so that a component is not
  /// finite, has an infinite error. `start` and `end2` must be as long as `end1`.
  double operator()(double dt, const DoubleVec& start, const DoubleVec& end1,
                    const DoubleVec& end2) const;

private:
  /// Of either sign.
  virtual double scale(double start, double end1, double end2) const = 0;
};

/// Not scaled.
class AbsoluteErrorScaling : public StepErrorScaling {
public:
  bool globalscaling() const override { return false; }

private:
  double scale(double start, double end1, double end2) const override;
};

/// Scaled by the value.
class RelativeErrorScaling : public StepErrorScaling {
public:
  bool globalscaling() const override { return false; }

private:
  double scale(double start, double end1, double end2) const override;
};

/// Scaled by the value plus its change, which also serves a value that crosses zero.
class XOverErrorScaling : public StepErrorScaling {
public:
  bool globalscaling() const override { return true; }

private:
  double scale(double start, double end1, double end2) const override;
};

/// Scaled by the change.
class GlobalErrorScaling : public StepErrorScaling {
public:
  bool globalscaling() const override { return true; }

private:
  double scale(double start, double end1, double end2) const override;
};

}  // namespace zem
