// The wrapper of one Python-visible function, deduced from a C++ signature.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "SWIG3D/frame/arguments.h"
#include "SWIG3D/frame/results.h"
#include "common/runtime/hold.h"
#include "common/runtime/reachedholds.h"

namespace zem {

class Call;

/// A bound function. It lives as long as the process.
struct Function {
  std::string name;
  std::string selfType;  ///< the type string of its class, if it has one
  std::string format;    ///< for the interpreter's tuple parser: the letters, a colon, the name
  std::vector<std::string> argumentKinds;  ///< what each argument takes, as argumentKind tells it
  ResultClass result;
  /// The format of the arguments after a method's object, whose letter is always 'O'; empty if the
  /// first letter is another.
  std::string formatAfterObject;
  const void* callable = nullptr;
  PyRef (*invoke)(Call&) = nullptr;
  PyMethodDef definition{};
};

/// What the interpreter calls: runs the Function in `self`, a PyCObject, and translates its errors.
PyObject* dispatch(PyObject* self, PyObject* arguments);

/// The same for arguments that are not in a tuple, such as a method's object and those after it.
/// `arguments` is a tuple of the same, or null; `rest`, of those after a method's object, or null.
PyObject* run(const Function& function, std::span<PyObject* const> given, PyObject* arguments,
              PyObject* rest);

/// Leaves pending the Python exception for the native one that is being handled. Memory that ran
/// out becomes ErrResourceShortage, which names `doing` (a Python-visible name) if it is given; if
/// memory runs out again while the error is being turned into its Python form, the exception is
/// Python's MemoryError. Throws nothing.
void translateCurrentException(std::string_view doing = {}) noexcept;

/// One call in progress.
class Call {
public:
  /// `arguments` is a tuple of the `given` ones, or null; `rest`, of those after a method's object,
  /// or null.
  Call(const Function& function, std::span<PyObject* const> given, PyObject* arguments,
       PyObject* rest)
      : function(function), given_(given), arguments_(arguments), rest_(rest) {}

  /// None for one that was left out.
  Argument argument(int index) const {
    const bool given = std::cmp_less(index, given_.size());
    return {given ? given_[index] : Py_None, function, index + 1};
  }
  std::size_t size() const { return given_.size(); }
  /// Those after a method's object, in the tuple that they came in, if they came without the
  /// object and their format is known; else null. Checking them there spares a tuple with the
  /// object, which only a failure needs, for its message.
  PyObject* rest() const {
    return arguments_ || function.formatAfterObject.empty() ? nullptr : rest_;
  }
  /// The arguments as a tuple, made at the first need. Throws PythonError.
  PyObject* tuple();
  /// Lets the interpreter lock go, if threading is enabled.
  void enterLibrary();
  /// Takes it back, if it was let go.
  void leaveLibrary();

  const Function& function;

private:
  std::span<PyObject* const> given_;
  PyObject* arguments_;
  PyObject* rest_;
  PyRef made_;
  PyThreadState* saved_ = nullptr;
};

/// The tag that gives the argument at a position its conversion. Position 0 is the result.
template <int position, class Conversion>
struct Uses {};

namespace frame {

/// The conversion of the first tag for that position.
template <int position, class... Tags>
struct ConversionAt : std::type_identity<Usual> {};
template <int position, int tagged, class Conversion, class... Others>
struct ConversionAt<position, Uses<tagged, Conversion>, Others...>
    : std::conditional_t<position == tagged, std::type_identity<Conversion>,
                         ConversionAt<position, Others...>> {};

/// The type R(P...) of a function, a lambda, or a method, which takes a `Self` first.
template <class F, class Self>
struct Signature;
template <class R, class... P, bool nothrow, class Self>
struct Signature<R (*)(P...) noexcept(nothrow), Self> : std::type_identity<R(P...)> {};
template <class R, class C, class... P, bool nothrow, class Self>
struct Signature<R (C::*)(P...) noexcept(nothrow), Self> : std::type_identity<R(Self&, P...)> {};
template <class R, class C, class... P, bool nothrow, class Self>
struct Signature<R (C::*)(P...) const noexcept(nothrow), Self>
    : std::type_identity<R(const Self&, P...)> {
  using WithoutObject = R(P...);
};
template <class F, class Self>
struct Signature
    : std::type_identity<typename Signature<decltype(&F::operator()), F>::WithoutObject> {};

/// The argumentKind, where the object of a method is of the class that it was declared under.
template <class Conversion, class Parameter>
std::string kindAt(std::string_view className) {
  if constexpr (requires { Conversion::selfKind; }) {
    return std::string(className) + Conversion::selfKind;
  } else {
    return argumentKind<Conversion, Parameter>();
  }
}

/// The hold of an object that reaches one: its microstructure's, or, for one that guards its own
/// settings, its own.
template <class T>
HoldRef holdOf(const T& object) {
  if constexpr (requires { object.microstructureHold(); }) {
    return object.microstructureHold();
  } else {
    return object.ownHold();
  }
}

/// What a call holds for its length: the holds of the microstructures that its arguments reach,
/// and references to them, which outlive an argument that another thread frees meanwhile.
struct CallHolds {
  boost::container::small_vector<HoldRef, 2> refs;
  boost::container::small_vector<HoldRequest, 2> requests;

  /// Asks for the hold, if there is one: shared for an object that the call only reads, whole
  /// for one that it may change. `reads` are the parts that the call reads through it, which are
  /// in use while it runs.
  void add(HoldRef hold, bool whole, unsigned parts, unsigned reads, bool forCaches = false) {
    if (!hold) return;
    requests.push_back({hold.get(), whole, parts, forCaches, reads});
    refs.push_back(std::move(hold));
  }
  /// The hold that the call's results go with: its first argument's, if that reaches one.
  const HoldRef* forResults() const { return refs.empty() ? nullptr : &refs.front(); }
  /// Asks for each hold of what a call of the object reads through it: shared, or whole where
  /// every such call changes what it guards. One asked for already is asked for once, whole where
  /// either asks for it so.
  template <class T>
  void addRead(const T* object) {
    if (!object) return;
    ReachedHolds reached;
    object->readHolds(reached);
    for (ReachedHold& each : reached) addReached(std::move(each));
  }
  void addReached(ReachedHold reached) {
    if (!reached.hold) return;
    const auto asked = std::ranges::find(requests, reached.hold.get(), &HoldRequest::hold);
    if (asked == requests.end()) {
      add(std::move(reached.hold), reached.whole, Hold::meshes, Hold::meshes);
    } else if (reached.whole) {
      // Read shared by one thing that the call draws, or only for caches, and written by another.
      asked->whole = true;
      asked->forCaches = false;
      asked->parts |= Hold::meshes;
      asked->reads |= Hold::meshes;
    }
  }
};

/// Whether a parameter is an object that reaches a hold, declared by its class (or a base) as
/// `HoldRef microstructureHold() const`, or, for one that guards its own settings, as
/// `HoldRef ownHold() const`.
template <class T>
concept HasHold = requires(const T& object) {
  { object.microstructureHold() } -> std::convertible_to<HoldRef>;
}
|| requires(const T& object) {
  { object.ownHold() } -> std::convertible_to<HoldRef>;
};
template <class Parameter>
concept IsObject =
    std::is_pointer_v<std::remove_cvref_t<Parameter>> || std::is_lvalue_reference_v<Parameter>;
template <class Parameter>
concept ReachesHold = HasHold<Referent<Parameter>> && IsObject<Parameter>;
/// A part of a microstructure's objects (HeldThroughOwner), which reaches its hold through the
/// pointer string that Python was given it by.
template <class Parameter>
concept ReachesCarriedHold =
    HeldThroughOwner<Referent<Parameter>> && !HasHold<Referent<Parameter>> && IsObject<Parameter>;

/// A list or tuple of parts of a microstructure's objects, each of which reaches its hold through
/// its own pointer string.
template <class Value>
concept ItemsCarryHolds = requires(Value& items) {
  { *items.begin() } -> std::convertible_to<const void*>;
}
&&std::is_pointer_v<ItemOf<Value>>&&
    ReachesCarriedHold<std::remove_cv_t<std::remove_pointer_t<ItemOf<Value>>>*>;

/// The parts of what its hold guards that a change of a T changes (Hold::Parts).
template <class T>
constexpr unsigned heldParts() {
  if constexpr (requires { T::holdParts; }) {
    return T::holdParts;
  } else {
    return Hold::meshes;
  }
}
/// The parts that a call reads through a T: what a change of it changes, and, for a skeleton's
/// parts, the voxels too, whose categories make its homogeneities and its elements' materials.
template <class T>
constexpr unsigned readParts() {
  constexpr unsigned parts = heldParts<T>();
  return (parts & Hold::skeletons) != 0 ? parts | Hold::voxels : parts;
}
/// Whether a call of the object reads what other holds guard, which its class names as
/// `void readHolds(ReachedHolds&) const`, as a canvas does of what its layers draw. The call holds
/// them as they say, and checks, once it has what it reads under its own locks, that it holds them
/// still (requireHeld), or else is run again.
template <class Parameter>
concept ReadsThrough = requires(const Referent<Parameter>& object, ReachedHolds& holds) {
  object.readHolds(holds);
}
&&IsObject<Parameter>;

/// An object whose call changes those parts of what its hold guards (Hold::Parts), whatever its
/// class says: an element's refresh from a skeleton changes the mesh too.
template <unsigned parts>
struct Changing : NativeObject {
  static constexpr unsigned holdParts = parts;
};

/// An object whose call takes no hold of it: for what the holds themselves ask of it.
struct UnheldObject : NativeObject {
  static constexpr bool holdsNothing = true;
};

/// What f() returns, run while the calling thread's chain holds `hold` (null: nothing), whole or
/// shared; for a binding that knows only inside whether its call changes what it reaches.
template <class F>
decltype(auto) heldWhile(const HoldRef& hold, bool whole, const F& f);

/// Lets the interpreter lock go and waits, between the looks of a wait for holds: raises a
/// Ctrl-C that came to the main thread, and ErrInterrupted where the thread's operation was
/// stopped.
void pauseForHolds();
/// The wait of a call that threw WaitsForOthers, with its holds given back: until a hold is given
/// back, or a look of the poll passes; it raises as pauseForHolds does.
void waitForOthers();

/// Runs `free`, the freeing of an object that `hold` guards (null: none), with the hold taken
/// whole; or keeps it for the end of the running step of the calling thread's chain, where this
/// is a callback of that step and the step uses any of `parts` (Hold::freeAfterStep), or for the
/// last give of the hold, where another chain holds it (Hold::drop). A drop never waits and is
/// never refused as busy.
void freeHeld(const HoldRef& hold, unsigned parts, std::function<void()> free);

template <class F>
decltype(auto) heldWhile(const HoldRef& hold, bool whole, const F& f) {
  HoldRequest request{hold.get(), whole, Hold::everything};
  const HeldTogether held({&request, hold ? 1U : 0U}, pauseForHolds);
  return f();
}

/// Raises that the object of that pointer string no longer exists.
[[noreturn]] void throwNoLongerExists(const void* address, std::string_view typeString);
/// Raises that a part's pointer string, `text`, was written by Python code and not handed out by a
/// call, and so carries no hold of its microstructure.
[[noreturn]] void throwMadeByHand(std::string_view text);
/// The same for the pointer string of the argument.
[[noreturn]] void throwMadeByHand(PyObject* object);

/// Nothing, for an argument that carries no hold.
struct NoCarriedHold {};
/// What an object with a hold of its own was found to have at its conversion: its hold, and its
/// liveness, if its pointer string can see its end.
struct OwnHold {
  HoldRef hold;
  Liveness liveness;
  bool tracked = false;
};
inline bool gone(const CarriedHold& carried) {
  return carried.liveness && !carried.liveness->alive();
}
inline bool gone(const OwnHold& own) { return own.tracked && !own.liveness.alive(); }

/// A converted argument, held for the length of the call.
template <std::size_t index, class Conversion, class Parameter>
struct Held {
  using Value = decltype(convertArgument<Conversion, Parameter>(std::declval<Argument>()));
  using Passed = std::conditional_t<std::is_lvalue_reference_v<Parameter>, Value&, Value&&>;
  using C = Converter<Conversion, Parameter>;
  using Pointee = std::remove_pointer_t<std::remove_reference_t<Parameter>>;

  static constexpr bool unheld = requires { C::holdsNothing; };
  static constexpr bool carries = ReachesCarriedHold<Parameter> && !unheld;
  static constexpr bool ownsHold = ReachesHold<Parameter> && !unheld;
  static constexpr bool itemsCarry = ItemsCarryHolds<Value> && !unheld;
  static constexpr bool fillsCaches = requires { Referent<Parameter>::queriesChangeCaches; };
  static constexpr bool changes = requires { C::holdParts; };
  // A cursor's step changes the cursor alone, and only reads what it walks.
  static constexpr bool changesItself = requires { Referent<Parameter>::changesOnlyItself; };
  static constexpr bool whole =
      (!std::is_const_v<Pointee> && !changesItself) || fillsCaches || changes;
  // A query that only brings its object's caches up to date.
  static constexpr bool forCaches = std::is_const_v<Pointee> && fillsCaches && !changes;
  static constexpr unsigned parts = [] {
    if constexpr (changes) {
      return C::holdParts;
    } else {
      return heldParts<Referent<Parameter>>();
    }
  }();
  // What a change changes, it reads first.
  static constexpr unsigned reads = readParts<Referent<Parameter>>() | parts;

  explicit Held(const Call& call) : value(convert(call.argument(index), carried)) {
    if constexpr (carries) {
      carried = carriedHold(call.argument(index).object);
      if (carried.madeByHand && object()) throwMadeByHand(call.argument(index).object);
    } else if constexpr (ownsHold) {
      // Read now, while the conversion has found the object alive: once the interpreter lock is
      // let go, another thread may free it before the hold is taken.
      if (object()) {
        carried.hold = holdOf(*object());
        if (std::optional<Liveness> liveness = livenessOf(call.argument(index).object)) {
          carried.liveness = std::move(*liveness);
          carried.tracked = true;
        }
      }
    }
  }
  /// The value, with what the pointer strings of its items carry gathered as they are read.
  static Value convert(const Argument& argument, [[maybe_unused]] auto& gathered) {
    if constexpr (itemsCarry) {
      const GatheringCarriedHolds gathering(&gathered);
      Value items = convertArgument<Conversion, Parameter>(argument);
      if (!gathered.madeByHand.empty()) throwMadeByHand(gathered.madeByHand);
      return items;
    } else {
      return convertArgument<Conversion, Parameter>(argument);
    }
  }
  Passed pass() { return static_cast<Passed>(value); }
  void addHolds([[maybe_unused]] CallHolds& holds) {
    if constexpr (carries || ownsHold) {
      holds.add(carried.hold, whole, parts, reads, forCaches);
    } else if constexpr (itemsCarry) {
      using Item = std::remove_pointer_t<ItemOf<Value>>;
      constexpr bool itemsWhole = !std::is_const_v<Item> || changes || requires {
        Referent<Item*>::queriesChangeCaches;
      };
      constexpr unsigned itemParts = changes ? parts : heldParts<std::remove_cv_t<Item>>();
      constexpr unsigned itemReads = readParts<std::remove_cv_t<Item>>() | itemParts;
      for (const HoldRef& hold : carried.holds) holds.add(hold, itemsWhole, itemParts, itemReads);
    }
    if constexpr (ReadsThrough<Parameter>) holds.addRead(object());
  }
  /// The object that the argument is, or null.
  auto* object() {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Value>>) {
      return static_cast<Pointee*>(value);
    } else {
      return &static_cast<Pointee&>(value);
    }
  }
  /// Once the holds are taken: an object or a part that was freed between its conversion and
  /// then, by a call that held its microstructure whole, is refused, as it would have been before.
  void requireAlive() const {
    if constexpr (carries || ownsHold) {
      if (gone(carried)) {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<Value>>) {
          throwNoLongerExists(value, typeString<Referent<Parameter>>());
        } else {
          throwNoLongerExists(std::addressof(value), typeString<Referent<Parameter>>());
        }
      }
    } else if constexpr (itemsCarry) {
      // One pointer string was read for each item, in the items' order.
      auto item = value.begin();
      for (const std::optional<Liveness>& liveness : carried.livenesses) {
        if (liveness && !liveness->alive()) {
          throwNoLongerExists(item != value.end() ? *item : nullptr,
                              typeString<std::remove_cv_t<std::remove_pointer_t<ItemOf<Value>>>>());
        }
        if (item != value.end()) ++item;
      }
    }
  }
  /// Tells the conversion that the call has returned, for one that hands its object over.
  static void returned(const Call& call) {
    if constexpr (requires { C::taken(call.argument(index)); }) C::taken(call.argument(index));
  }

  // Made first, since the conversion of a list gathers into it.
  [[no_unique_address]] std::conditional_t<
      carries, CarriedHold,
      std::conditional_t<ownsHold, OwnHold,
                         std::conditional_t<itemsCarry, CarriedHolds, NoCarriedHold>>>
      carried;
  Value value;
};

/// Bases are made in their order, and so the arguments are converted in theirs.
template <class... Each>
struct AllHeld : Each... {
  explicit AllHeld([[maybe_unused]] const Call& call) : Each(call)... {}

  void addHolds([[maybe_unused]] CallHolds& holds) { (Each::addHolds(holds), ...); }
  void requireAlive() const { (Each::requireAlive(), ...); }

  template <class F>
  decltype(auto) passTo(const F& callable) {
    return std::invoke(callable, Each::pass()...);
  }
  static void returned([[maybe_unused]] const Call& call) { (Each::returned(call), ...); }
};

template <class F, class Type, class... Tags>
struct Wrapper;

template <class F, class R, class... P, class... Tags>
struct Wrapper<F, R(P...), Tags...> {
  template <std::size_t position>
  using Conversion = typename ConversionAt<position, Tags...>::type;
  using Result = ResultConversion<Conversion<0>, R>;

  /// Fills in all that follows from the signature.
  template <std::size_t... I>
  static void describe(Function& function, [[maybe_unused]] std::string_view className,
                       std::index_sequence<I...>) {
    function.format = {formatLetter<Conversion<I + 1>, P>()...};
    function.argumentKinds = {kindAt<Conversion<I + 1>, P>(className)...};
    if constexpr (requires { Conversion<sizeof...(P)>::omittable; }) {
      function.format.insert(sizeof...(P) - 1, "|");
    }
    function.invoke = invoke<I...>;
    if constexpr (!std::is_void_v<R>) {
      if constexpr (requires { Result::template resultClass<R>(); }) {
        function.result = Result::template resultClass<R>();
      }
    }
  }
  static void describe(Function& function, std::string_view className) {
    describe(function, className, std::index_sequence_for<P...>());
  }

  template <std::size_t... I>
  static PyRef invoke(Call& call) {
    // The parser is there for its checks and messages, so a call with objects alone skips it.
    constexpr bool onlyObjects = ((formatLetter<Conversion<I + 1>, P>() == 'O') && ...);
    if (!onlyObjects || call.size() != sizeof...(P)) {
      [[maybe_unused]] std::max_align_t ignored[sizeof...(P) + 1];
      PyObject* const rest = call.rest();
      const bool valid =
          rest && PyArg_ParseTuple(rest, call.function.formatAfterObject.c_str(), &ignored[I]...);
      if (!valid) {
        PyErr_Clear();
        if (!PyArg_ParseTuple(call.tuple(), call.function.format.c_str(), &ignored[I]...))
          return {};
      }
    }
    // A call that Python code makes while a list is converted gathers into nothing of this one.
    const GatheringCarriedHolds notGathering(nullptr);
    AllHeld<Held<I, Conversion<I + 1>, P>...> arguments(call);
    const F& callable = *static_cast<const F*>(call.function.callable);

    // The holds are found and taken with the interpreter lock let go, and kept until the result
    // is made, which may refer into what they guard. A call that finds what it reads through
    // moved meanwhile, before it has done anything, is run again.
    call.enterLibrary();
    for (;;) {
      try {
        return held(call, arguments, callable);
      } catch (const HoldsMoved&) {
      } catch (const WaitsForOthers&) {
        waitForOthers();
      }
    }
  }

  template <class Arguments>
  static PyRef held(Call& call, Arguments& arguments, const F& callable) {
    CallHolds holds;
    arguments.addHolds(holds);
    HeldTogether held({holds.requests.data(), holds.requests.size()}, pauseForHolds);
    arguments.requireAlive();
    // What a callback of the call dropped, which the call may have read, goes as its use ends.
    if constexpr (std::is_void_v<R>) {
      arguments.passTo(callable);
      held.endUse();
      call.leaveLibrary();
      arguments.returned(call);
      return none();
    } else {
      R result = arguments.passTo(callable);
      held.endUse();
      call.leaveLibrary();
      arguments.returned(call);
      // What a call lends, it lends out of its first argument, if that is an object.
      const LenderScope lender(call.argument(0).object);
      const ResultsGoWith parts(holds.forResults());
      if constexpr (requires { Result::convert(std::forward<R>(result), call); }) {
        return Result::convert(std::forward<R>(result), call);
      } else if constexpr (requires { Result::convert(std::forward<R>(result), call.function); }) {
        return Result::convert(std::forward<R>(result), call.function);
      } else {
        return Result::convert(std::forward<R>(result));
      }
    }
  }
};

}  // namespace frame

using frame::Changing;
using frame::heldWhile;
using frame::UnheldObject;

}  // namespace zem
