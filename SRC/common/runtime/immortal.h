// Process-wide data that outlasts the process's exit.
#pragma once

namespace zem {

/// Holds a T that is never destroyed. For a static that other threads, or the destructors of other
/// statics, may still use while the process exits.
template <class T>
union Immortal {
  constexpr Immortal() : value_() {}
  ~Immortal() {}

  T& operator*() { return value_; }
  T* operator->() { return &value_; }

private:
  T value_;
};

}  // namespace zem
