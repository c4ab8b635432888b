// References to objects that Python may free first.
#pragma once

#include <memory>
#include <source_location>

#include "common/runtime/zemerror.h"

namespace zem {

/// The base of a class that a WeakRef can refer to. References do not pass to a copy.
class WeakTarget {
protected:
  WeakTarget() = default;
  WeakTarget(const WeakTarget&) {}
  WeakTarget& operator=(const WeakTarget&) = delete;
  ~WeakTarget() { expireReferences(); }

  /// Empties the references now, for a destructor whose members would still use them.
  void expireReferences() { *alive_ = false; }

private:
  template <class>
  friend class WeakRef;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// A pointer that becomes null when its target is destroyed. It does not keep the target alive, so
/// it is no guard against another thread that frees the target while it is in use.
template <class T>
class WeakRef {
public:
  WeakRef() = default;
  WeakRef(T* target) : target_(target), alive_(target ? target->WeakTarget::alive_ : nullptr) {}

  T* get() const { return target_ && *alive_ ? target_ : nullptr; }

  /// The target. Without one, throws ErrProgrammingError, in which `what` names it.
  T& require(const char* what, std::source_location where = std::source_location::current()) const {
    if (T* target = get()) return *target;
    throw ErrProgrammingError(concat("The ", what, " does not exist"), where);
  }

private:
  T* target_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

}  // namespace zem
