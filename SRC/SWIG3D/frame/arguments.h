// Conversions from Python arguments to native values. They run under the interpreter lock.
//
// A conversion is a class with a static convert(const Argument&), which returns the value for the
// call or throws PythonError. One that serves many types is a template over the parameter's type.
#pragma once

#include <Python.h>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "SWIG3D/frame/names.h"
#include "common/python/errorbridge.h"

namespace zem {

struct Function;

/// A Python object, with its place in the call for the sake of error messages.
struct Argument {
  PyObject* object;
  const Function& function;
  int position;  ///< counted from 1; the object of a method is the first

  /// An item or attribute of this argument, which is blamed on it.
  Argument part(PyObject* part) const { return {part, function, position}; }

  /// The address in the pointer string, or the TypeError that names this argument.
  void* pointerOrNull(std::string_view expectedType, PointerUse use = PointerUse::call) const;
  /// The same, but a null pointer is refused too.
  void* pointer(std::string_view expectedType) const;
  /// The address of an object that Python owns, for a function that takes it over. What Python
  /// does not own is refused, and so is null unless it is allowed.
  void* handOver(std::string_view expectedType, bool nullAllowed = false) const;
  /// Python gives up the object that it handed over: it is only lent it from then on, and a shadow
  /// no longer frees it.
  void giveUp() const;
};

long integerFrom(PyObject* object);
double floatFrom(PyObject* object);
std::string stringFrom(PyObject* object);
PyRef attributeOf(PyObject* object, const char* name);
[[noreturn]] void throwTypeError(const char* message);

/// The class that a parameter is, refers to or points to.
template <class Parameter>
using Referent = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<Parameter>>>;

/// The object as a pointer or a reference, whichever the parameter takes.
template <class Parameter, class T>
decltype(auto) passAs(T* object) {
  if constexpr (std::is_pointer_v<std::remove_cvref_t<Parameter>>) {
    return object;
  } else {
    return *object;
  }
}

/// A pointer string, or a shadow object that holds one; not null.
struct NativeObject {
  template <class Parameter, class T = Referent<Parameter>>
  static decltype(auto) convert(const Argument& argument) {
    return passAs<Parameter>(static_cast<T*>(argument.pointer(typeString<T>())));
  }
  template <class Parameter>
  static std::string kind() {
    return std::string(pythonName<Referent<Parameter>>);
  }
};

/// The same for a pointer parameter where null has a meaning.
struct NativeObjectOrNull {
  template <class Parameter, class T = Referent<Parameter>>
  static T* convert(const Argument& argument) {
    return static_cast<T*>(argument.pointerOrNull(typeString<T>()));
  }
  template <class Parameter>
  static std::string kind() {
    return NativeObject::kind<Parameter>() + '?';
  }
};

struct NativeObjectOrAbsent : NativeObjectOrNull {
  static constexpr bool omittable = true;
};

/// An object that Python gives up to a native owner, which frees it. The function takes it over
/// when it returns; one that throws leaves it with Python.
struct HandedOver {
  template <class Parameter, class T = Referent<Parameter>>
  static decltype(auto) convert(const Argument& argument) {
    return passAs<Parameter>(static_cast<T*>(argument.handOver(typeString<T>())));
  }
  /// After the call has returned.
  static void taken(const Argument& argument) { argument.giveUp(); }
  template <class Parameter>
  static std::string kind() {
    return NativeObject::kind<Parameter>();
  }
};

/// The same, where None or "NULL" hands over nothing.
struct HandedOverOrNull : HandedOver {
  template <class Parameter, class T = Referent<Parameter>>
  static T* convert(const Argument& argument) {
    return static_cast<T*>(argument.handOver(typeString<T>(), true));
  }
  template <class Parameter>
  static std::string kind() {
    return NativeObject::kind<Parameter>() + '?';
  }
};

/// A shadow object, and no bare pointer string: what has no "this" raises AttributeError.
struct ShadowObject {
  template <class Parameter>
  static decltype(auto) convert(const Argument& argument) {
    const PyRef pointerString = attributeOf(argument.object, "this");
    return NativeObject::convert<Parameter>(argument.part(pointerString.get()));
  }
  template <class Parameter>
  static std::string kind() {
    return NativeObject::kind<Parameter>();
  }
};

/// The usual conversion to T. Those that the interpreter's tuple parser knows name its `format`
/// letter, so that a wrong argument gets the interpreter's own message.
template <class T>
struct FromPython : NativeObject {};

template <class Conversion, class Parameter>
using Converter = std::conditional_t<std::same_as<Conversion, Usual>,
                                     FromPython<std::remove_cvref_t<Parameter>>, Conversion>;

template <class Conversion, class Parameter>
decltype(auto) convertArgument(const Argument& argument) {
  using C = Converter<Conversion, Parameter>;
  if constexpr (requires { C::template convert<Parameter>(argument); }) {
    return C::template convert<Parameter>(argument);
  } else {
    return C::convert(argument);
  }
}

/// The letter of the interpreter's tuple parser; 'O' for any object.
template <class Conversion, class Parameter>
constexpr char formatLetter() {
  if constexpr (requires { Converter<Conversion, Parameter>::format; }) {
    return Converter<Conversion, Parameter>::format;
  }
  return 'O';
}

/// What Python passes for a parameter, as the tests that build calls read it: the format letter of
/// a number or string; the class of a pointer string, followed by "?" if it may be null; "[item]"
/// for a list or sequence; "(item,item,item)" for a tuple of that length; the name of the
/// application layer's class for an object of its own (values.h); "" for any other object.
/// A conversion tells its own by a static kind<Parameter>() or kind().
template <class Conversion, class Parameter>
std::string argumentKind() {
  using C = Converter<Conversion, Parameter>;
  if constexpr (requires { C::template kind<Parameter>(); }) {
    return C::template kind<Parameter>();
  } else if constexpr (requires { C::kind(); }) {
    return std::string(C::kind());
  } else if constexpr (formatLetter<Conversion, Parameter>() != 'O') {
    return {formatLetter<Conversion, Parameter>()};
  } else {
    return {};
  }
}

/// The type of the items of a vector, span or array parameter.
template <class Parameter>
using ItemOf = std::remove_cvref_t<decltype(*std::declval<Parameter&>().begin())>;

/// The Python number as a T, or OverflowError if T cannot hold it.
template <class T>
T numberFrom(PyObject* object) {
  if constexpr (std::floating_point<T>) {
    return floatFrom(object);
  } else if constexpr (std::same_as<T, bool>) {
    return integerFrom(object) != 0;
  } else {
    const long value = integerFrom(object);
    if (!std::in_range<T>(value)) throwPythonError(PyExc_OverflowError, "integer is out of range");
    return static_cast<T>(value);
  }
}

template <class T>
requires std::is_arithmetic_v<T>
struct FromPython<T> {
  static constexpr char format = std::floating_point<T>           ? 'd'
                                 : std::same_as<T, unsigned char> ? 'b'
                                 : sizeof(T) > sizeof(int)        ? 'l'
                                                                  : 'i';
  static T convert(const Argument& argument) { return numberFrom<T>(argument.object); }
};

/// Any int passes, so the enumeration needs a fixed underlying type, and its user checks the value.
template <class T>
requires std::is_enum_v<T>
struct FromPython<T> {
  static constexpr char format = 'i';
  static T convert(const Argument& argument) {
    return T{numberFrom<std::underlying_type_t<T>>(argument.object)};
  }
};

template <>
struct FromPython<std::string> {
  static constexpr char format = 's';
  static std::string convert(const Argument& argument) { return stringFrom(argument.object); }
};

template <>
struct FromPython<std::string_view> : FromPython<std::string> {};

/// The name of a file to read or write: a str as it is, or a unicode object in the file system's
/// encoding (UTF-8 where it has none). A name that the encoding cannot hold raises ErrUserError.
struct FileName {
  static std::string kind() { return "s"; }
  static std::string convert(const Argument& argument);
};

/// Any object, borrowed for the call.
template <>
struct FromPython<PyObject*> {
  static PyObject* convert(const Argument& argument) { return argument.object; }
};

/// Any object, for the library to keep.
template <>
struct FromPython<PyRef> {
  static PyRef convert(const Argument& argument) { return PyRef::borrow(argument.object); }
};

template <class T>
struct FromPython<std::optional<T>> {
  static std::optional<T> convert(const Argument& argument) {
    if (argument.object == Py_None) return {};
    return convertArgument<Usual, T>(argument);
  }
};

/// A last int, for a bool parameter, that is false if it is left out.
struct OptionalFlag {
  static constexpr char format = 'i';
  static constexpr bool omittable = true;
  static bool convert(const Argument& argument) {
    return argument.object != Py_None && numberFrom<bool>(argument.object);
  }
};

/// A last number, for a std::optional parameter, that is empty if it is left out.
struct OptionalNumber {
  static constexpr char format = 'd';
  static constexpr bool omittable = true;
  template <class Parameter>
  static std::remove_cvref_t<Parameter> convert(const Argument& argument) {
    if (argument.object == Py_None) return {};
    return numberFrom<typename std::remove_cvref_t<Parameter>::value_type>(argument.object);
  }
};

/// A callable object, for a PyRef parameter.
struct Callable {
  static PyRef convert(const Argument& argument);
};

/// The items of a Python sequence, for a vector or span parameter.
template <class Item, class Parameter>
auto convertItems(const Argument& argument) {
  using T = ItemOf<Parameter>;
  // A copy, since converting an item can run Python code that changes a list.
  const PyRef tuple = checked(PySequence_Tuple(argument.object));
  std::vector<T> items;
  items.reserve(PyTuple_GET_SIZE(tuple.get()));
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple.get()); ++i) {
    items.push_back(convertArgument<Item, T>(argument.part(PyTuple_GET_ITEM(tuple.get(), i))));
  }
  return items;
}

/// The kind of a list or sequence of such items.
template <class Item>
struct ItemsKind {
  template <class Parameter>
  static std::string kind() {
    return '[' + argumentKind<Item, ItemOf<Parameter>>() + ']';
  }
};

/// A list, for a vector or span parameter. Anything else raises TypeError(complaint).
template <Text complaint, class Item = Usual>
struct ListArgument : ItemsKind<Item> {
  template <class Parameter>
  static auto convert(const Argument& argument) {
    if (!PyList_Check(argument.object)) throwTypeError(complaint.chars);
    return convertItems<Item, Parameter>(argument);
  }
};

/// Any sequence, for a vector or span parameter. Anything else raises TypeError(complaint).
template <Text complaint, class Item = Usual>
struct SequenceArgument : ItemsKind<Item> {
  template <class Parameter>
  static auto convert(const Argument& argument) {
    if (!PySequence_Check(argument.object)) throwTypeError(complaint.chars);
    return convertItems<Item, Parameter>(argument);
  }
};

/// A tuple, for a parameter of fixed length such as a point or an array. Anything else, or a tuple
/// of another length, raises TypeError(complaint); with `longerTaken`, a longer tuple gives its
/// first items.
template <Text complaint, class Item = Usual, bool longerTaken = false>
struct TupleArgument {
  template <class Parameter>
  static auto convert(const Argument& argument) {
    std::remove_cvref_t<Parameter> items{};
    const Py_ssize_t length = items.end() - items.begin();
    const Py_ssize_t given =
        PyTuple_Check(argument.object) ? PyTuple_GET_SIZE(argument.object) : -1;
    if (given < 0 || (longerTaken ? given < length : given != length)) {
      throwTypeError(complaint.chars);
    }
    for (int i = 0; i < length; ++i) {
      items[i] = convertArgument<Item, std::remove_cvref_t<decltype(items[i])>>(
          argument.part(PyTuple_GET_ITEM(argument.object, i)));
    }
    return items;
  }
  template <class Parameter>
  static std::string kind() {
    const std::remove_cvref_t<Parameter> items{};
    const std::string item = argumentKind<Item, ItemOf<Parameter>>();
    std::string kinds = "(";
    for (auto i = items.begin(); i != items.end(); ++i)
      kinds += (i == items.begin() ? "" : ",") + item;
    return kinds + ')';
  }
};

/// For __getitem__ and __setitem__: `index` if it lies in [0, size), else an IndexError, which ends
/// a Python `for` loop.
template <class Size>
int itemIndex(int index, Size size, const char* complaint = "index out of range") {
  if (index < 0 || std::cmp_greater_equal(index, size)) {
    throwPythonError(PyExc_IndexError, complaint);
  }
  return index;
}

}  // namespace zem
