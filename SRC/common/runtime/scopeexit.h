#pragma once

#include <utility>

#include "common/runtime/cancellation.h"

namespace zem {

/// Runs a clean-up when the scope ends, also by an exception or a cancellation, unless dismissed.
/// The clean-up must not throw.
template <class CleanUp>
class [[nodiscard]] ScopeExit {
public:
  explicit ScopeExit(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~ScopeExit() {
    if (dismissed_) return;
    const NoCancellation noCancellation;
    cleanUp_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void dismiss() { dismissed_ = true; }

private:
  CleanUp cleanUp_;
  bool dismissed_ = false;
};

}  // namespace zem
