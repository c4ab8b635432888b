// References to objects that Python may free first.
#pragma once

#include <atomic>
#include <source_location>
#include <utility>

#include "common/runtime/zemerror.h"

namespace zem {

/// A shared handle on whether one object still exists. It does not keep the object alive, so it is
/// no guard against another thread that frees the object while it is in use.
class Liveness {
public:
  Liveness() = default;
  Liveness(const Liveness& other) : token_(other.token_) { hold(); }
  Liveness(Liveness&& other) noexcept : token_(std::exchange(other.token_, nullptr)) {}
  Liveness& operator=(Liveness other) noexcept {
    std::swap(token_, other.token_);
    return *this;
  }
  ~Liveness() { release(); }

  /// Whether the object and all that it depends on exist. False also for a handle on nothing.
  bool alive() const {
    for (const Token* token = token_; token; token = token->owner) {
      if (!token->alive.load(std::memory_order_acquire)) return false;
    }
    return token_ != nullptr;
  }
  /// Whether the object itself exists, whatever has become of what it depends on.
  bool exists() const { return token_ && token_->alive.load(std::memory_order_acquire); }

  /// A handle on an object that cannot tell of its own end, such as one that Python owns and frees:
  /// it exists until end() is called on a copy, and is alive while it exists and `owner` is alive.
  static Liveness untracked() { return untracked(Liveness()); }
  static Liveness untracked(const Liveness& owner) {
    Liveness made;
    made.token_ = new Token;  // whose one hold is `made`'s
    owner.hold();
    made.token_->owner = owner.token_;
    return made;
  }
  /// Tells every copy of a handle made by untracked() that the object is gone.
  void end() const {
    if (token_) token_->alive.store(false, std::memory_order_release);
  }

private:
  friend class WeakTarget;

  struct Token {
    std::atomic<long> holders{1};
    std::atomic<bool> alive{true};
    Token* owner = nullptr;  // held
  };

  explicit Liveness(Token* token) : token_(token) { hold(); }
  void hold() const {
    if (token_) token_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() const { drop(token_); }
  static void drop(Token* token) {
    while (token && token->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete std::exchange(token, token->owner);
    }
  }

  Token* token_ = nullptr;
};

/// The base of a class that a WeakRef, or a pointer string handed to Python, can refer to. The
/// handle is made at the first need, so an object that nothing refers to costs one pointer.
/// References stay with the object: they pass neither to a copy nor by an assignment.
class WeakTarget {
public:
  /// Safe to call from several threads at once.
  Liveness liveness() const;
  /// From now on this object counts as gone, to every reference, once `owner` is gone: for an
  /// object that Python holds and that uses parts of another. Call it before the object is shared.
  void dependOn(const WeakTarget& owner);

protected:
  WeakTarget() = default;
  WeakTarget(const WeakTarget&) {}
  WeakTarget& operator=(const WeakTarget&) { return *this; }
  ~WeakTarget() {
    expireReferences();
    Liveness::drop(token_.load(std::memory_order_acquire));  // the object's own hold
  }

  /// Empties the references now, for a destructor whose members would still use them.
  void expireReferences() {
    if (Liveness::Token* token = token_.load(std::memory_order_acquire)) {
      token->alive.store(false, std::memory_order_release);
    }
  }
  /// The same for an object that is taken out of use and may be used again: references made from
  /// now on are new, and live. Not safe while another thread makes one.
  void retireReferences() {
    expireReferences();
    Liveness::drop(token_.exchange(nullptr, std::memory_order_acq_rel));
  }

private:
  mutable std::atomic<Liveness::Token*> token_ = nullptr;
};

inline Liveness WeakTarget::liveness() const {
  Liveness::Token* token = token_.load(std::memory_order_acquire);
  if (!token) {
    auto* made = new Liveness::Token;
    if (token_.compare_exchange_strong(token, made, std::memory_order_acq_rel)) {
      token = made;
    } else {
      delete made;  // another thread was first
    }
  }
  return Liveness(token);
}

inline void WeakTarget::dependOn(const WeakTarget& owner) {
  Liveness::Token* const token = liveness().token_;  // which the object keeps
  Liveness held = owner.liveness();
  Liveness::drop(std::exchange(token->owner, std::exchange(held.token_, nullptr)));
}

/// A pointer that becomes null when its target is destroyed. It does not keep the target alive, so
/// it is no guard against another thread that frees the target while it is in use.
template <class T>
class WeakRef {
public:
  WeakRef() = default;
  WeakRef(T* target)
      : target_(target), alive_(target ? target->WeakTarget::liveness() : Liveness()) {}

  T* get() const { return alive_.alive() ? target_ : nullptr; }

  /// The target. Without one, throws ErrProgrammingError, in which `what` names it.
  T& require(const char* what, std::source_location where = std::source_location::current()) const {
    if (T* target = get()) return *target;
    throw ErrProgrammingError(concat("The ", what, " does not exist"), where);
  }

private:
  T* target_ = nullptr;
  Liveness alive_;
};

}  // namespace zem
