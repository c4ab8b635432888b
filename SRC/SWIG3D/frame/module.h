// The binding frame: all that the source of an extension module includes to declare itself.
//
//   ZEM_MODULE(femesh_mod, m) {
//     m.def("findMesh", findMesh);                               // findMesh
//     m.type<FEMesh>()
//         .init<CSkeletonBase&>()                                // new_FEMesh
//         .destructor()                                          // delete_FEMesh
//         .repr()                                                // FEMesh___repr__, by operator<<
//         .def("nnodes", &FEMesh::nnodes)                        // FEMesh_nnodes
//         .def("set_rwlock", &FEMesh::set_rwlock, nullable<2>)
//         .def("nodes", &FEMesh::nodes, returns<ListOf<Face>>)
//         .def("nelements", [](const FEMesh& mesh) { return mesh.elements().size(); })
//         .member("time", &FEMesh::time);                        // FEMesh_time_get and _set
//     m.type<FuncNode>().derives<Node, PointData>();
//   }
//
// A call checks its numbers and strings, converts its arguments in order, lets the interpreter lock
// go, runs the function, takes the lock back, and converts the result or translates the error. So a
// bound lambda runs without the lock, like library code.
//
// Python may keep what it is given after its owner is gone, and must then be refused it ("The
// object ... no longer exists") rather than read freed memory. Which owner a result dies with:
//   - a result that Python owns (new_X, a unique_ptr or a value) lives until its delete_X, and no
//     longer once the object that it names by owner() is gone;
//   - an object of a class that is a WeakTarget tracks itself: it is gone once it is destroyed,
//     and, by dependOn(), once what it depends on is;
//   - a result returned as LentBy names its owner;
//   - any other result that Python is lent lives as long as the call's first argument.
// So a class whose objects a call lends out of something other than its first argument tracks
// itself, names an owner(), or is returned as LentBy. What Python hands over (HandedOver) is only
// lent to it once the call returns, and its delete_X is refused.
//
// Each C++ type has its usual conversions (FromPython in arguments.h, ToPython in results.h, points
// and colours in values.h); that of any other class is its pointer string. The tags pick another.
#pragma once

#include <Python.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "SWIG3D/frame/function.h"
#include "SWIG3D/frame/values.h"
#include "SWIG3D/frame/variables.h"
#include "common/runtime/zemerror.h"

namespace zem {

/// Positions count as the error messages do: from 1, and the object of a method is the first.
template <int position, class Conversion>
inline constexpr Uses<position, Conversion> takes;
/// This pointer argument may be None or "NULL".
template <int position>
inline constexpr Uses<position, NativeObjectOrNull> nullable;
/// The same for a last argument, which may also be left out.
template <int position>
inline constexpr Uses<position, NativeObjectOrAbsent> omittable;
template <class Conversion>
inline constexpr Uses<0, Conversion> returns;

template <class T>
class Class;

/// An extension module while it is being declared. For the shadow classes it also gets
/// __classes__, {class: [ancestors]}, and __signatures__, {function: (format, result class,
/// owned, argument kinds)}.
class Module {
public:
  /// Creates the module and runs `declare` on it; a failure is left pending for the import to
  /// raise.
  static void initialize(const char* name, void (*declare)(Module&));

  /// A free function or lambda.
  template <class F, class... Tags>
  void def(std::string_view name, F callable, Tags... tags) {
    bind<void>({}, std::string(name), callable, tags...);
  }

  /// A class; only one module declares it. Several names may share one C++ class.
  template <class T>
  Class<T> type(std::string_view name = pythonName<T>) {
    addClass(name);
    return {*this, name};
  }

  template <class T>
  void constant(const char* name, T value) {
    addObject(name, convertResult(value));
  }

  /// A number that Python reads and writes as cvar.name. A byte takes any int's low eight bits.
  template <class T>
  void variable(const char* name, T& number) {
    using Written = std::conditional_t<std::same_as<T, unsigned char>, long, T>;
    addVariable(
        {name, [&number] { return convertResult(number); },
         [&number](PyObject* value) { number = static_cast<T>(numberFrom<Written>(value)); },
         std::string(sourceName<T>())});
  }

  /// Another name for a function declared before. It is the same function: its errors name the
  /// first name, and it takes the objects that the first takes.
  void alias(const std::string& name, const std::string& existing);

  template <class T>
  void readonlyVariable(const char* name, const T& value) {
    addVariable({name, [&value] { return convertResult(value); }, {}, {}});
  }

private:
  template <class T>
  friend class Class;

  explicit Module(const char* name);

  template <class Self, class F, class... Tags>
  void bind(std::string_view className, std::string name, F callable, Tags...) {
    auto function = std::make_unique<Function>();
    function->callable = static_cast<const void*>(new F(callable));
    frame::Wrapper<F, typename frame::Signature<F, Self>::type, Tags...>::describe(*function,
                                                                                   className);
    addFunction(std::move(function), className, std::move(name));
  }

  void addFunction(std::unique_ptr<Function> function, std::string_view className,
                   std::string name);
  void addClass(std::string_view name);
  void addAncestor(std::string_view name, std::string_view ancestor, PointerCast cast);
  void addVariable(Variable variable);
  void addObject(const char* name, const PyRef& object);

  PyObject* module_;
  PyRef classes_, signatures_, variables_;
};

/// The functions of one class. Its object is the first argument of each, always as a pointer
/// string.
template <class T>
class Class {
public:
  Class(Module& module, std::string_view name) : module_(module), name_(name) {}

  /// Lets this class stand for each of those. Name every ancestor that Python knows, at all levels.
  template <class... Ancestors>
  Class& derives() {
    (derivesNamed<Ancestors>(pythonName<Ancestors>), ...);
    return *this;
  }

  /// The same for one ancestor that was declared under a name of its own.
  template <class Ancestor>
  Class& derivesNamed(std::string_view ancestor) {
    module_.addAncestor(name_, ancestor, [](void* object) -> void* {
      return static_cast<Ancestor*>(static_cast<T*>(object));
    });
    return *this;
  }

  /// new_X, by the constructor with these parameters.
  template <class... Parameters, int... positions, class... Conversions>
  Class& init(Uses<positions, Conversions>... tags) {
    return factory(construct<Parameters...>, tags...);
  }

  /// new_X, by a function that returns a unique_ptr.
  template <class F, class... Tags>
  Class& factory(F callable, Tags... tags) {
    module_.bind<T>(name_, "new_" + name_, callable, tags..., returns<NewObject>);
    return *this;
  }

  /// delete_X, which does nothing for null. It frees only what Python owns, and an object whose
  /// owners are gone.
  Class& destructor() { return destructor(destroy); }
  /// The same by a function that frees a T*, which may be null.
  template <class F>
  Class& destructor(F free) {
    module_.bind<T>(name_, "delete_" + name_, free, takes<1, SelfOrNull>);
    return *this;
  }

  /// The delete_X of a class whose module's table has none, for the shadow class alone: it frees
  /// the objects that Python is handed. Its name, __delete_X, keeps it out of that table.
  Class& freedByShadow() {
    module_.bind<T>(name_, "__delete_" + name_, destroy, takes<1, SelfOrNull>);
    return *this;
  }

  /// X_name: a method, or a function or lambda that takes the object first.
  template <class F, class... Tags>
  Class& def(std::string_view name, F callable, Tags... tags) {
    module_.bind<T>(name_, (name_ + '_').append(name), callable, tags..., takes<1, Self>);
    return *this;
  }

  /// X___repr__, by operator<<.
  Class& repr() { return def("__repr__", &to_string<T>); }

  /// X_name_get. A member of class type is lent as a pointer string.
  template <class M, class Owner>
  Class& readonly(std::string_view name, M Owner::*member) {
    const auto get = [member](const T& object) -> const M& { return object.*member; };
    return def(std::string(name) + "_get", get, returns<ForMember<M, PointerString>>);
  }

  /// X_name_get, and X_name_set, which returns what it was given.
  template <class M, class Owner>
  Class& member(std::string_view name, M Owner::*member) {
    const auto set = [member](T& object, const M& value) -> const M& {
      object.*member = value;
      return value;
    };
    readonly(name, member);
    return def(std::string(name) + "_set", set, takes<2, ForMember<M, NativeObject>>,
               returns<ForMember<M, GivenPointerString>>);
  }

private:
  template <class M, class ForObjects>
  using ForMember =
      std::conditional_t<std::is_class_v<M> && !std::same_as<M, std::string>, ForObjects, Usual>;

  /// The pointer string that a setter was given, which lives as long as the value it names: the
  /// setter copies the value, and what it returns is not the member.
  struct GivenPointerString : PointerString {
    template <class Result>
    static PyRef convert(const Result&, const Call& call) {
      PyObject* const given = call.argument(1).object;
      return PyString_Check(given) ? PyRef::borrow(given) : attributeOf(given, "this");
    }
  };

  // These go by the name that the class was declared under, which the Function keeps.
  struct Self {
    static constexpr const char* selfKind = "";
    template <class Parameter>
    static decltype(auto) convert(const Argument& argument) {
      return passAs<Parameter>(static_cast<T*>(argument.pointer(argument.function.selfType)));
    }
  };
  /// The object that Python frees, whose pointer string stands for nothing from then on. Its
  /// freeing takes the object's hold itself (destroy).
  struct SelfOrNull {
    static constexpr const char* selfKind = "?";
    static constexpr bool holdsNothing = true;
    static T* convert(const Argument& argument) {
      T* const object =
          static_cast<T*>(argument.pointerOrNull(argument.function.selfType, PointerUse::free));
      forget(argument.object);
      return object;
    }
  };
  struct NewObject {
    static PyRef convert(std::unique_ptr<T> object, const Function& function) {
      return pointerStringOf<T>(object.release(), function.selfType, Lending::owned);
    }
  };

  // The parameters are the types that Python's arguments convert to, each converted once.
  template <class... Parameters>
  static std::unique_ptr<T> construct(
      Parameters... arguments) {  // NOLINT(performance-unnecessary-value-param)
    return std::make_unique<T>(std::forward<Parameters>(arguments)...);
  }
  /// Frees it under its microstructure's hold, whole; or, from a callback of a running step that
  /// uses what it changes, once that step ends. A handle's own hold guards only its object's
  /// settings, which its freeing leaves as they are.
  static void destroy(T* object) {
    if constexpr (requires { object->microstructureHold(); }) {
      if (object) {
        frame::freeHeld(object->microstructureHold(), frame::heldParts<T>(),
                        [object] { delete object; });
      }
    } else {
      delete object;
    }
  }

  Module& module_;
  std::string name_;
};

}  // namespace zem

/// Opens the declarations of the extension module `name`. Use it inside namespace zem.
// NOLINTBEGIN(bugprone-macro-parentheses): m names a parameter, which cannot stand in parentheses
#define ZEM_MODULE(name, m)                                                  \
  static void declare_##name(Module&);                                       \
  PyMODINIT_FUNC init##name() { Module::initialize(#name, declare_##name); } \
  static void declare_##name([[maybe_unused]] Module& m)
// NOLINTEND(bugprone-macro-parentheses)
