#pragma once

#include <exception>
#include <utility>

#include "common/runtime/cancellation.h"
#include "common/runtime/zemcerr.h"

namespace zem {

/// Runs a clean-up when the scope ends, also by an exception or a cancellation, unless dismissed.
/// The clean-up should not throw. If it does while the scope ends by an exception, which a second
/// one would turn into the end of the process, its failure is only written to the standard error
/// stream; otherwise its exception passes.
template <class CleanUp>
class [[nodiscard]] ScopeExit {
public:
  explicit ScopeExit(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~ScopeExit() noexcept(false) {
    if (dismissed_) return;
    const NoCancellation noCancellation;
    if (std::uncaught_exceptions() == uncaught_) {
      cleanUp_();
      return;
    }
    try {
      cleanUp_();
    } catch (...) {
      printLineQuietly(
          {"A clean-up failed while an exception was on its way, and was left undone"});
    }
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void dismiss() { dismissed_ = true; }

private:
  CleanUp cleanUp_;
  int uncaught_ = std::uncaught_exceptions();
  bool dismissed_ = false;
};

}  // namespace zem
