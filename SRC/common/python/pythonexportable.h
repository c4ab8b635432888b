// Python faces: native objects that Python sees as instances of their own shadow class.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/python/pointerstring.h"

namespace zem {

class PythonExportableBase {
public:
  virtual ~PythonExportableBase() = default;

  /// A new instance of the class classname() + "Ptr" of the module modulename(), which refers to
  /// this object, and by default is lent it. On failure it is empty, and a Python exception is
  /// pending. Takes the interpreter lock itself.
  virtual PyRef pythonObject(Lending lending = Lending::lent) const = 0;

  /// The name that Python knows this object's class by, such as "DefiniteProgress".
  virtual std::string_view classname() const = 0;
  /// The module of its shadow class, such as "radare.SWIG.common.progress".
  virtual std::string_view modulename() const = 0;

protected:
  /// The address of the class that classname() names: by default that of the whole object. A class
  /// whose subclasses go by its name, and may hold it at an offset, overrides this to return
  /// itself.
  virtual const void* faceAddress() const { return dynamic_cast<const void*>(this); }

  struct FaceClass {
    std::string module, name, typeString;
    PyObject* klass;  ///< kept for the life of the process
    bool plain;       ///< whether its instances are made as bare shadows are
  };
  PyRef makeFace(std::vector<FaceClass>& known, Lending lending) const;
};

/// The base, plain or virtual, of the root of a family of classes with faces.
template <class Root>
class PythonExportable : public PythonExportableBase {
public:
  PyRef pythonObject(Lending lending = Lending::lent) const override {
    static std::vector<FaceClass> known;  // few in one family; guarded by the interpreter lock
    return makeFace(known, lending);
  }
};

}  // namespace zem
