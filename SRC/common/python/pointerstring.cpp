#include "common/python/pointerstring.h"

#include <Python.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "common/runtime/scopeexit.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

constexpr std::string_view nullText = "NULL";
constexpr std::size_t maxDigits = 2 * sizeof(std::uintptr_t);

/// The value of each character as a digit of a pointer string, or notADigit. Every call of a bound
/// function reads one; a table, since a branch between decimal digits and letters goes wrong at
/// random in an address.
constexpr std::uint8_t notADigit = 16;
constexpr auto hexDigits = [] {
  std::array<std::uint8_t, 256> digits{};
  digits.fill(notADigit);
  for (int i = 0; i < 10; ++i) digits['0' + i] = i;
  for (int i = 0; i < 6; ++i) digits['a' + i] = 10 + i;
  return digits;
}();

/// A type string without the decoration that both its spellings, "_X_p" and "_class_X_p", begin
/// with.
std::string_view undecorated(std::string_view type) {
  constexpr std::string_view longForm = "_class_";
  return type.substr(type.starts_with(longForm) ? longForm.size() : type.starts_with('_'));
}

class TypeTable {
public:
  void add(std::string_view expected, std::string_view given, PointerCast cast) {
    casts_[{kept(undecorated(expected)), kept(undecorated(given))}] = cast;
  }

  /// Null if the given type may not stand for the expected one.
  PointerCast find(std::string_view expected, std::string_view given) const {
    const auto row = casts_.find({undecorated(expected), undecorated(given)});
    return row == casts_.end() ? nullptr : row->second;
  }

private:
  using Key = std::pair<std::string_view, std::string_view>;
  struct Hash {
    std::size_t operator()(const Key& key) const {
      const std::hash<std::string_view> hash;
      return 31 * hash(key.first) + hash(key.second);
    }
  };

  std::string_view kept(std::string_view name) { return *names_.emplace(name).first; }

  std::set<std::string> names_;
  std::unordered_map<Key, PointerCast, Hash> casts_;
};

TypeTable typeTable;

/// What a pointer string of the type below knows of its object.
struct Tracking {
  std::optional<Liveness> liveness;  ///< none for an object whose end cannot be seen
  Lending lending;
  HoldRef hold = {};  ///< of the microstructure that the object is a part of, if it has none itself
};

/// A str, of a type of its own, that is entered in `livePointers` for as long as it exists.
std::unordered_map<const PyObject*, Tracking> livePointers;

void freeLivePointer(PyObject* self) {
  livePointers.erase(self);
  PyString_Type.tp_dealloc(self);
}

PyTypeObject livePointerType = [] {
  PyTypeObject type{};
  type.ob_refcnt = 1;
  type.ob_type = &PyType_Type;
  type.tp_name = "livepointer";
  type.tp_basicsize = PyString_Type.tp_basicsize;
  type.tp_itemsize = PyString_Type.tp_itemsize;
  type.tp_dealloc = freeLivePointer;
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_doc = "The pointer string of an object that Python is lent, or that may be freed first.";
  type.tp_base = &PyString_Type;
  return type;
}();

/// What the str knows of its object, if it is of the type below; else null.
const Tracking* requireUsable(PyObject* text, PointerUse use) {
  if (Py_TYPE(text) != &livePointerType) return nullptr;
  const Tracking& tracking = livePointers.at(text);
  const auto& [liveness, lending, hold] = tracking;
  // An object may be freed when what it depends on is gone, but not used.
  if (liveness && !(use == PointerUse::free ? liveness->exists() : liveness->alive())) {
    throw ErrProgrammingError(concat("The object ", PyString_AS_STRING(text), " no longer exists"));
  }
  if (use == PointerUse::free && lending == Lending::lent) {
    throw ErrProgrammingError(concat("The object ", PyString_AS_STRING(text),
                                     " is lent to Python, which cannot free it"));
  }
  return &tracking;
}

/// The gathering of a GatheringCarriedHolds on this thread, or null.
thread_local CarriedHolds* gathering = nullptr;

/// Adds what the str carries, of which `tracking` is what it knows (null: nothing).
void gather(CarriedHolds& into, PyObject* text, const Tracking* tracking) {
  if (!tracking) {
    if (into.madeByHand.empty() && std::string_view(PyString_AS_STRING(text)) != nullText) {
      into.madeByHand.assign(PyString_AS_STRING(text), PyString_GET_SIZE(text));
    }
    into.livenesses.emplace_back();
    return;
  }
  into.livenesses.push_back(tracking->liveness);
  if (tracking->hold && std::ranges::find(into.holds, tracking->hold) == into.holds.end()) {
    into.holds.push_back(tracking->hold);
  }
}

std::optional<void*> pointerInStr(PyObject* object, std::string_view expectedType, PointerUse use) {
  if (!PyString_Check(object)) return {};
  const Tracking* const tracking = requireUsable(object, use);
  if (gathering) gather(*gathering, object, tracking);
  const std::string_view text(PyString_AS_STRING(object), PyString_GET_SIZE(object));
  return SWIG_GetPtr(text, expectedType);
}

/// What `use` makes of the str that stands for the object: the object itself, or a shadow's
/// "this". Nothing if it has no "this"; leaves no Python exception.
template <class Use>
auto withPointerText(PyObject* object, Use use) -> decltype(use(object)) {
  if (PyString_Check(object)) return use(object);

  static PyObject* const attributeName = PyString_InternFromString("this");
  // A shadow's "this" is in its own dictionary, and its class has no descriptor of that name that
  // would come first. Such an attribute is read as the interpreter's lookup would find it, without
  // the rest of that lookup; a borrowed reference serves, since no Python code runs before it is
  // read.
  PyTypeObject* const type = Py_TYPE(object);
  if (type->tp_getattro == PyObject_GenericGetAttr && !_PyType_Lookup(type, attributeName)) {
    PyObject* const* const dictionary = _PyObject_GetDictPtr(object);
    if (dictionary && *dictionary) {
      if (PyObject* const attribute = PyDict_GetItem(*dictionary, attributeName)) {
        return use(attribute);
      }
    }
  }
  PyObject* const attribute = PyObject_GetAttr(object, attributeName);
  if (!attribute) {
    PyErr_Clear();
    return {};
  }
  const ScopeExit drop([attribute] { Py_DECREF(attribute); });
  return use(attribute);
}

/// The object of a LenderScope on this thread, or null.
thread_local PyObject* currentLender = nullptr;
/// The hold of a CarryingHold on this thread, or null.
thread_local const HoldRef* carriedByNew = nullptr;

/// What the lender's pointer string knows of its end; nothing outside a LenderScope.
std::optional<Liveness> livenessOfLender() {
  if (!currentLender) return {};
  return livenessOf(currentLender);
}

PyRef trackedPointerString(const void* address, std::string_view typeString, Tracking tracking) {
  static const bool ready = PyType_Ready(&livePointerType) == 0;
  if (!ready) throw PythonError();
  const std::string text = SWIG_MakePtr(address, typeString);
  // As str makes an instance of a subclass.
  PyRef live = checked(livePointerType.tp_alloc(&livePointerType, std::ssize(text)));
  auto* const string = reinterpret_cast<PyStringObject*>(live.get());
  std::copy(text.begin(), text.end(), string->ob_sval);
  string->ob_sval[text.size()] = '\0';
  string->ob_shash = -1;
  string->ob_sstate = SSTATE_NOT_INTERNED;
  if (carriedByNew) tracking.hold = *carriedByNew;
  livePointers.emplace(live.get(), std::move(tracking));
  return live;
}

}  // namespace

std::string typeStringOf(std::string_view className) {
  return std::string("_").append(className).append("_p");
}

std::string SWIG_MakePtr(const void* address, std::string_view typeString) {
  if (!address) return std::string(nullText);
  char prefix[1 + maxDigits] = "_";
  const auto number = reinterpret_cast<std::uintptr_t>(address);
  char* const end = std::to_chars(prefix + 1, std::end(prefix), number, 16).ptr;
  return std::string(prefix, end).append(typeString);
}

std::optional<void*> SWIG_GetPtr(std::string_view text, std::string_view expectedType) {
  if (text == nullText) return nullptr;

  // The first character is not examined, and only lower-case letters are digits.
  std::uintptr_t number = 0;
  std::size_t end = 1;
  for (const std::size_t last = std::min(text.size(), maxDigits + 1); end < last; ++end) {
    const std::uint8_t digit = hexDigits[static_cast<unsigned char>(text[end])];
    if (digit == notADigit) break;
    number = 16 * number + digit;
  }
  if (end >= text.size() || text[end] != '_') return {};

  void* const address = reinterpret_cast<void*>(number);  // NOLINT(performance-no-int-to-ptr)
  const std::string_view givenType = text.substr(end);
  if (givenType == expectedType || undecorated(givenType) == undecorated(expectedType)) {
    return address;
  }
  if (const PointerCast cast = typeTable.find(expectedType, givenType)) return cast(address);
  return {};
}

std::optional<void*> SWIG_GetPtrObj(PyObject* object, std::string_view expectedType,
                                    PointerUse use) {
  if (object == Py_None) return nullptr;
  return withPointerText(object,
                         [&](PyObject* text) { return pointerInStr(text, expectedType, use); });
}

PyRef livePointerString(const void* address, std::string_view typeString, Liveness liveness,
                        Lending lending) {
  return trackedPointerString(address, typeString, {std::move(liveness), lending});
}

PyRef lentPointerString(const void* address, std::string_view typeString) {
  return trackedPointerString(address, typeString, {livenessOfLender(), Lending::lent});
}

PyRef pointerStringFor(const void* address, std::string_view typeString, const WeakTarget* target,
                       Lending lending) {
  if (!address) return checked(PyString_FromString(nullText.data()));
  if (target) return livePointerString(address, typeString, target->liveness(), lending);
  return lending == Lending::lent ? lentPointerString(address, typeString)
                                  : livePointerString(address, typeString, Liveness::untracked());
}

void surrender(PyObject* object) {
  withPointerText(object, [](PyObject* text) {
    if (Py_TYPE(text) == &livePointerType) livePointers.at(text).lending = Lending::lent;
    return true;
  });
}

void forget(PyObject* object) {
  withPointerText(object, [](PyObject* text) {
    if (Py_TYPE(text) == &livePointerType) {
      if (const auto& liveness = livePointers.at(text).liveness) liveness->end();
    }
    return true;
  });
}

CarryingHold::CarryingHold(const HoldRef* hold)
    : outer_(std::exchange(carriedByNew, hold && *hold ? hold : nullptr)) {}

CarryingHold::~CarryingHold() { carriedByNew = outer_; }

CarriedHold carriedHold(PyObject* object) {
  return withPointerText(object, [](PyObject* text) -> CarriedHold {
    if (Py_TYPE(text) != &livePointerType) {
      return {{}, {}, std::string_view(PyString_AS_STRING(text)) != nullText};
    }
    const Tracking& tracking = livePointers.at(text);
    if (!tracking.hold) return {};
    return {tracking.hold, tracking.liveness};
  });
}

std::optional<Liveness> livenessOf(PyObject* object) {
  return withPointerText(object, [](PyObject* text) -> std::optional<Liveness> {
    if (Py_TYPE(text) != &livePointerType) return {};
    return livePointers.at(text).liveness;
  });
}

GatheringCarriedHolds::GatheringCarriedHolds(CarriedHolds* into)
    : outer_(std::exchange(gathering, into)) {}

GatheringCarriedHolds::~GatheringCarriedHolds() { gathering = outer_; }

LenderScope::LenderScope(PyObject* lender) : outer_(std::exchange(currentLender, lender)) {}

LenderScope::~LenderScope() { currentLender = outer_; }

void SWIG_RegisterMapping(std::string_view expectedType, std::string_view givenType,
                          PointerCast cast) {
  typeTable.add(expectedType, givenType, cast);
}

}  // namespace zem
