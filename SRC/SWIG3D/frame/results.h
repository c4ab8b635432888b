// Conversions from native results to Python objects. They run under the interpreter lock.
//
// A conversion is a class with a static convert(result), which returns a PyRef or throws
// PythonError. Who owns an object follows from the result's type: a unique_ptr or a value goes to
// Python, a pointer, a shared_ptr or a reference is lent.
#pragma once

#include <Python.h>

#include <array>
#include <concepts>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "SWIG3D/frame/names.h"

namespace zem {

PyRef none();
PyRef pointerString(const void* address, std::string_view typeString);

/// A class whose objects are parts of a microstructure's objects and have no hold of their own
/// (a skeleton's nodes, a mesh's elements): their pointer strings carry the hold of the call that
/// handed them out, which every call on them takes.
template <class T>
concept HeldThroughOwner = requires {
  T::heldThroughOwner;
};

/// The hold that the results of the call being converted on this thread go with: that of the first
/// of its arguments that reaches one. Null outside such a conversion, or for a call that reaches
/// none.
const HoldRef* holdOfResults();
/// Makes `hold` holdOfResults() for the length of the scope.
class [[nodiscard]] ResultsGoWith {
public:
  explicit ResultsGoWith(const HoldRef* hold);
  ~ResultsGoWith();
  ResultsGoWith(const ResultsGoWith&) = delete;
  ResultsGoWith& operator=(const ResultsGoWith&) = delete;

private:
  const HoldRef* outer_;
};

/// The hold that the pointer string of a result of class T carries.
template <class T>
const HoldRef* carriedBy() {
  if constexpr (HeldThroughOwner<T>) {
    return holdOfResults();
  } else {
    return nullptr;
  }
}

template <class T>
inline constexpr bool isUniquePtr = false;
template <class T, class Deleter>
inline constexpr bool isUniquePtr<std::unique_ptr<T, Deleter>> = true;

/// A new object that Python is handed, and that refers into another, names that one by owner(): it
/// then counts as gone once its owner is. One that is no WeakTarget is followed by its pointer
/// string instead.
template <class T>
void dependOnOwner(T& object) {
  if constexpr (std::is_base_of_v<WeakTarget, T> && requires { object.owner(); }) {
    if (const WeakTarget* owner = object.owner()) object.dependOn(*owner);
  }
}

/// The pointer string of an object of class T: a live one if T is a WeakTarget, which Python can no
/// longer use once the object is freed, even if something else frees it. One that Python owns is
/// live too, and gone once Python frees it or the owner that it names by owner() is gone. Python
/// cannot free an object that it is lent.
template <class T>
PyRef pointerStringOf(const T* object, std::string_view typeString, Lending lending) {
  const CarryingHold carried(carriedBy<T>());
  if constexpr (std::is_base_of_v<WeakTarget, T>) {
    return pointerStringFor(object, typeString, object, lending);
  } else {
    if constexpr (requires { object->owner(); }) {
      const WeakTarget* const owner =
          object && lending == Lending::owned ? object->owner() : nullptr;
      if (owner) {
        return livePointerString(object, typeString, Liveness::untracked(owner->liveness()),
                                 lending);
      }
    }
    return pointerStringFor(object, typeString, nullptr, lending);
  }
}

/// Whether Python is to own the object of a result, by the result's type.
template <class Object>
inline constexpr Lending lendingOf = isUniquePtr<Object> ? Lending::owned : Lending::lent;

PyRef callWith(PyObject* callable, const PyRef& argument);
/// Sets the attribute "thisown", which tells a shadow object whether to free its native object.
void setThisown(PyObject* shadow, bool owned);

template <class T>
inline constexpr bool isSharedPtr = false;
template <class T>
inline constexpr bool isSharedPtr<std::shared_ptr<T>> = true;

/// The object of a result: a unique_ptr if Python is to own it, else a plain pointer.
template <class Result>
auto objectOf(Result&& result) {
  using T = std::remove_cvref_t<Result>;
  if constexpr (std::is_pointer_v<T> || isUniquePtr<Result>) {
    return T(std::forward<Result>(result));
  } else if constexpr (isUniquePtr<T> || isSharedPtr<T>) {
    return result.get();
  } else if constexpr (std::is_lvalue_reference_v<Result>) {
    return std::addressof(result);
  } else {
    return std::make_unique<T>(std::forward<Result>(result));
  }
}

/// What the shadow classes must know to wrap a result that is a pointer string.
struct ResultClass {
  std::string_view name;  ///< empty for any other result
  bool owned = false;
};

/// The pointer string of the result's declared class; None for null.
struct PointerString {
  template <class Result>
  static PyRef convert(Result&& result) {
    auto object = objectOf(std::forward<Result>(result));
    if (!object) return none();
    using T = std::decay_t<decltype(*object)>;
    if constexpr (isUniquePtr<decltype(object)>) dependOnOwner(*object);
    PyRef text =
        pointerStringOf<T>(std::to_address(object), typeString<T>(), lendingOf<decltype(object)>);
    if constexpr (isUniquePtr<decltype(object)>) std::ignore = object.release();
    return text;
  }

  template <class Result, class Pointer = decltype(objectOf(std::declval<Result>()))>
  static constexpr ResultClass resultClass() {
    return {pythonName<std::decay_t<decltype(*Pointer())>>, isUniquePtr<Pointer>};
  }
};

/// The same, but null is the text "NULL".
struct PointerStringOrNULL : PointerString {
  template <class Pointer>
  static PyRef convert(Pointer&& pointer) {
    return pointer ? PointerString::convert(std::forward<Pointer>(pointer)) : pointerString({}, {});
  }
};

/// The shadow object that `Maker::shadowOf` makes, with "thisown" set if Python is to own the
/// native object; None for null.
template <class Maker>
struct ShadowResult {
  template <class Result>
  static PyRef convert(Result&& result) {
    auto object = objectOf(std::forward<Result>(result));
    if (!object) return none();
    if constexpr (isUniquePtr<decltype(object)>) dependOnOwner(*object);
    PyRef shadow = Maker::shadowOf(*object, lendingOf<decltype(object)>);
    if constexpr (isUniquePtr<decltype(object)>) {
      setThisown(shadow.get(), true);
      std::ignore = object.release();
    }
    return shadow;
  }
};

/// The object's Python face, which is of its most-derived class.
struct Face : ShadowResult<Face> {
  template <class T>
  static PyRef shadowOf(const T& object, Lending lending) {
    const CarryingHold carried(carriedBy<T>());
    return checked(object.pythonObject(lending).release());
  }
};

/// For a class X without a face: an instance of XPtr of that Python module.
template <Text module>
struct Shadow : ShadowResult<Shadow<module>> {
  template <class T>
  static PyRef shadowOf(const T& object, Lending lending) {
    static const std::string className = std::string(pythonName<T>) + "Ptr";
    static PythonName klass(module.chars, className.c_str());
    return callWith(klass.get(), pointerStringOf(std::addressof(object), typeString<T>(), lending));
  }
};

/// The usual conversion from T.
template <class T>
struct ToPython : PointerString {};

template <class Conversion, class Result>
using ResultConversion = std::conditional_t<std::same_as<Conversion, Usual>,
                                            ToPython<std::remove_cvref_t<Result>>, Conversion>;

template <class Conversion = Usual, class Result>
PyRef convertResult(Result&& result) {
  return ResultConversion<Conversion, Result>::convert(std::forward<Result>(result));
}

/// An int, also for a bool. An unsigned value beyond the range of a Python int is a long.
template <class T>
requires std::integral<T> || std::is_enum_v<T>
struct ToPython<T> {
  static PyRef convert(T value) {
    if constexpr (std::is_unsigned_v<T>) {
      return checked(PyInt_FromSize_t(value));
    } else {
      return checked(PyInt_FromLong(static_cast<long>(value)));
    }
  }
};

/// A bool as a Python bool.
struct TrueOrFalse {
  static PyRef convert(bool value) { return checked(PyBool_FromLong(value)); }
};

template <std::floating_point T>
struct ToPython<T> {
  static PyRef convert(T value) { return checked(PyFloat_FromDouble(value)); }
};

template <>
struct ToPython<std::string_view> {
  static PyRef convert(std::string_view text);
};
template <>
struct ToPython<std::string> : ToPython<std::string_view> {};
template <>
struct ToPython<const char*> : ToPython<std::string_view> {};

/// The object itself; None if there is none.
template <>
struct ToPython<PyRef> {
  static PyRef convert(PyRef object) { return object ? std::move(object) : none(); }
};

template <class T>
struct ToPython<std::optional<T>> {
  static PyRef convert(std::optional<T> value) {
    return value ? convertResult(*std::move(value)) : none();
  }

  template <class Result>
  requires requires { ToPython<T>::template resultClass<T>(); }
  static constexpr ResultClass resultClass() { return ToPython<T>::template resultClass<T>(); }
};

void appendTo(const PyRef& list, const PyRef& item);
PyRef tupleFrom(const PyRef& list);
/// A new instance of the class, whose method "add" has been given each item of the list.
PyRef addedTo(PyObject* klass, const PyRef& list);
void setItem(const PyRef& dict, const PyRef& key, const PyRef& value);

/// An object that Python is lent by another than the object that the call was made on, with the
/// liveness of that owner.
template <class T>
struct LentBy {
  const T* object;
  Liveness owner;
};

template <class T>
struct ToPython<LentBy<T>> {
  static PyRef convert(const LentBy<T>& lent) {
    const CarryingHold carried(carriedBy<T>());
    return livePointerString(lent.object, typeString<T>(), lent.owner, Lending::lent);
  }

  template <class Result>
  static constexpr ResultClass resultClass() {
    return {pythonName<T>, false};
  }
};

/// A list of the items of any range. A container that is returned by value hands its items over.
template <class Item = Usual>
struct ListOf {
  template <class Range>
  static PyRef convert(Range&& range) {
    constexpr bool ownsItems = !std::is_reference_v<Range> && requires { range.clear(); };
    PyRef list = checked(PyList_New(0));
    for (auto&& item : range) {
      using Passed =
          std::conditional_t<ownsItems, std::remove_reference_t<decltype(item)>, decltype(item)>;
      appendTo(list, convertResult<Item>(static_cast<Passed&&>(item)));
    }
    return list;
  }
};

template <class T>
struct ToPython<std::vector<T>> : ListOf<> {};
template <class T, std::size_t N>
struct ToPython<std::array<T, N>> : ListOf<> {};
template <class T, std::size_t N>
struct ToPython<std::span<T, N>> : ListOf<> {};

/// A tuple of the items of any range.
template <class Item = Usual>
struct TupleOf {
  template <class Range>
  static PyRef convert(Range&& range) {
    return tupleFrom(ListOf<Item>::convert(std::forward<Range>(range)));
  }
};

/// An instance of a Python class of sets, with the items of any range added in their order.
template <Text module, Text name, class Item>
struct CollectionOf {
  template <class Range>
  static PyRef convert(Range&& range) {
    static PythonName klass(module.chars, name.chars);
    return addedTo(klass.get(), ListOf<Item>::convert(std::forward<Range>(range)));
  }
};

template <class Item = Usual>
using SetOf = CollectionOf<"__builtin__", "set", Item>;
template <class Item = Usual>
using OrderedSetOf = CollectionOf<"radare.common.utils", "OrderedSet", Item>;

/// A dict of the entries of a map, whose values are lent.
template <class Value = Usual>
struct DictOf {
  static PyRef convert(const auto& map) {
    PyRef dict = checked(PyDict_New());
    for (const auto& [key, value] : map) {
      setItem(dict, convertResult(key), convertResult<Value>(value));
    }
    return dict;
  }
};

/// A list of the members of a pair or tuple, each by a conversion of its own.
template <class... Members>
struct List {
  template <class Result>
  static PyRef convert(Result&& result) {
    PyRef list = checked(PyList_New(0));
    std::apply(
        [&list]<class... T>(T&&... members) {
          (appendTo(list, convertResult<Members>(std::forward<T>(members))), ...);
        },
        std::forward<Result>(result));
    return list;
  }
};

/// The same as a tuple.
template <class... Members>
struct Tuple {
  template <class Result>
  static PyRef convert(Result&& result) {
    return tupleFrom(List<Members...>::convert(std::forward<Result>(result)));
  }
};

template <class A, class B>
struct ToPython<std::pair<A, B>> : Tuple<Usual, Usual> {};
template <class... T>
struct ToPython<std::tuple<T...>> : Tuple<ResultConversion<Usual, T>...> {};

}  // namespace zem
