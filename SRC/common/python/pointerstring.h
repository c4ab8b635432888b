// Pointer strings: the form in which native objects cross into Python.
//
// The object of class X at address 0x7f10 is "_7f10_X_p", whose "_X_p" is the type string; a null
// pointer is "NULL". Everything here needs the interpreter lock, which guards the type table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/python/pyref.h"
#include "common/runtime/hold.h"
#include "common/runtime/weakref.h"

namespace zem {

/// "_X_p" for the class that Python knows as X.
std::string typeStringOf(std::string_view className);

std::string SWIG_MakePtr(const void* address, std::string_view typeString);

/// The address in a pointer string, as a pointer to the expected class; nothing if the text is no
/// pointer string of that class or of one that may stand for it.
std::optional<void*> SWIG_GetPtr(std::string_view text, std::string_view expectedType);

/// What the object that a pointer string names is wanted for.
enum class PointerUse {
  call,  ///< it and all that it depends on must exist
  free,  ///< it must exist, and belong to Python
};

/// The same for a str, for an object whose attribute "this" is a str, and for None, which is null.
/// Leaves no Python exception. Throws ErrProgrammingError for a live pointer string whose object
/// has been freed since, and, to free, for one that Python was lent.
std::optional<void*> SWIG_GetPtrObj(PyObject* object, std::string_view expectedType,
                                    PointerUse use = PointerUse::call);

/// Whether Python owns the object that a pointer string names, or was only lent it.
enum class Lending { owned, lent };

/// The pointer string of an object that something other than Python may free while Python holds
/// it: a str that also knows whether the object still exists, and so refuses to stand for it once
/// it is gone. Its copies by value, such as a slice, are plain strs.
PyRef livePointerString(const void* address, std::string_view typeString, Liveness liveness,
                        Lending lending = Lending::owned);
/// The pointer string of an object that Python is lent but whose end cannot be seen: one that it
/// may use, for as long as the object's owner keeps it, but not free. Within a LenderScope it
/// counts as gone once the lender is.
PyRef lentPointerString(const void* address, std::string_view typeString);
/// Python gives up the object that `object`, a pointer string or a shadow that holds one, names:
/// from now on that pointer string is only lent it.
void surrender(PyObject* object);
/// The same, for an object that is freed: that pointer string stands for nothing from now on.
void forget(PyObject* object);
/// The pointer string of an object that Python is handed: a live one, which follows `target`, the
/// object's own WeakTarget, if it is given, and else, if Python owns the object, stands for it
/// until forget().
PyRef pointerStringFor(const void* address, std::string_view typeString, const WeakTarget* target,
                       Lending lending);

/// The pointer string of an object that Python is lent for one call into it, such as an argument of
/// a method written in Python: it stands for nothing once this is destroyed, even if Python keeps
/// it. Needs the interpreter lock for as long as it exists.
class [[nodiscard]] PointerStringForCall {
public:
  PointerStringForCall(const void* address, std::string_view typeString)
      : text_(livePointerString(address, typeString, life_, Lending::lent)) {}
  ~PointerStringForCall() { life_.end(); }
  PointerStringForCall(const PointerStringForCall&) = delete;
  PointerStringForCall& operator=(const PointerStringForCall&) = delete;

  PyObject* get() const { return text_.get(); }

private:
  Liveness life_ = Liveness::untracked();
  PyRef text_;
};

/// For the length of its scope, on its thread, the objects that Python is lent and whose end
/// cannot be seen die with `lender`, a pointer string or a shadow that holds one: for the results
/// of a call on `lender`, which live inside it. `lender` must outlive the scope.
class [[nodiscard]] LenderScope {
public:
  explicit LenderScope(PyObject* lender);
  ~LenderScope();
  LenderScope(const LenderScope&) = delete;
  LenderScope& operator=(const LenderScope&) = delete;

private:
  PyObject* outer_;
};

/// For the length of its scope, on its thread, the pointer strings that are made carry `hold`
/// (null: none), the hold of the microstructure that their objects are parts of: for objects that
/// have no hold of their own (a skeleton's nodes, a mesh's elements), which a call on them takes
/// from their pointer string. The hold lives as long as one of them.
class [[nodiscard]] CarryingHold {
public:
  explicit CarryingHold(const HoldRef* hold);
  ~CarryingHold();
  CarryingHold(const CarryingHold&) = delete;
  CarryingHold& operator=(const CarryingHold&) = delete;

private:
  const HoldRef* outer_;
};

/// What the pointer string of a part of a microstructure's objects knows of it: the hold that it
/// carries, and the object's liveness, if its end can be seen.
struct CarriedHold {
  HoldRef hold;
  std::optional<Liveness> liveness;
  /// A str that no call handed out, which Python code wrote: it carries nothing that can be
  /// trusted.
  bool madeByHand = false;
};
/// That of a str, or of a shadow's "this"; empty for what carries none. Leaves no Python exception.
CarriedHold carriedHold(PyObject* object);

/// What the pointer string, a str or a shadow's "this", knows of its object's end: nothing for one
/// that is not live, or whose object's end cannot be seen. Leaves no Python exception.
std::optional<Liveness> livenessOf(PyObject* object);

/// What the pointer strings of the items of a list or tuple of parts carry, gathered as each is
/// read (GatheringCarriedHolds).
struct CarriedHolds {
  std::vector<HoldRef> holds;  ///< each once, in the order first met
  /// One for each pointer string read, in order: its object's liveness, if its end can be seen.
  std::vector<std::optional<Liveness>> livenesses;
  std::string madeByHand;  ///< the first str that no call handed out; empty if none
};
/// For the length of its scope, on its thread, every pointer string that is read for its address
/// adds what it carries to `into` (null: nowhere, as in a call that Python code makes meanwhile).
class [[nodiscard]] GatheringCarriedHolds {
public:
  explicit GatheringCarriedHolds(CarriedHolds* into);
  ~GatheringCarriedHolds();
  GatheringCarriedHolds(const GatheringCarriedHolds&) = delete;
  GatheringCarriedHolds& operator=(const GatheringCarriedHolds&) = delete;

private:
  CarriedHolds* outer_;
};

using PointerCast = void* (*)(void*);

/// Lets the given type stand for the expected one, through `cast`, in every module from now on.
/// The relation is not transitive: each ancestor of a class has its own row.
void SWIG_RegisterMapping(std::string_view expectedType, std::string_view givenType,
                          PointerCast cast);

}  // namespace zem
