/*
 * Hands Python's list of arguments to init_argv as strings, and raises a type error for an item
 * that is not a `str`.
 */
#include "SWIG3D/frame/module.h"
#include "common/runtime/processcontext.h"

namespace zem {

namespace {

constexpr Text complaint = "Type error in argv typemap.  Expected list of strings.";

struct StrOnly {
  static std::string convert(const Argument& item) {
    // This check has to come first, as PyString_AS_STRING makes none.
    if (!PyString_Check(item.object)) throwTypeError(complaint.chars);
    return PyString_AS_STRING(item.object);
  }
};

}  // namespace

ZEM_MODULE(argv_mod, m) {
  m.def("init_argv", init_argv, takes<1, SequenceArgument<complaint, StrOnly>>);
}

}  // namespace zem
