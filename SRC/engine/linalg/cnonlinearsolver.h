// What a nonlinear solver of the application layer asks of the next assembly.
#pragma once

#include "common/runtime/timestamp.h"

namespace zem {

class CNonlinearSolver {
public:
  /// Needs neither the Jacobian nor the residual at first.
  explicit CNonlinearSolver(bool nonlinear) : nonlinear_(nonlinear) {}

  bool nonlinear() const { return nonlinear_; }
  bool needsJacobian() const { return jacobian_.needed; }
  bool needsResidual() const { return residual_.needed; }
  void requireJacobian(bool needed) { jacobian_.set(needed); }
  void requireResidual(bool needed) { residual_.set(needed); }

  /// When the requirement last went from off to on. A system assembled before that lacks it.
  const TimeStamp& jacobianRequirementChanged() const { return jacobian_.switchedOn; }
  const TimeStamp& residualRequirementChanged() const { return residual_.switchedOn; }

private:
  struct Requirement {
    bool needed = false;
    TimeStamp switchedOn = timeZero;

    void set(bool on) {
      if (on && !needed) ++switchedOn;
      needed = on;
    }
  };

  bool nonlinear_;
  Requirement jacobian_, residual_;
};

}  // namespace zem
