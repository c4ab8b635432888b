// The interface table that the Python module "gobject" hands its native clients, as its attribute
// _PyGObject_API: a PyCObject whose description is `gobjectApiTag`. The table of any other
// provider, tagged otherwise or not at all, is refused rather than called. The stand-in module
// python/gtkstandin/gobject.py builds this table field by field.
#pragma once

#include <Python.h>

#include <glib-object.h>

namespace zem {

inline constexpr const char* gobjectApiTag = "zem3d.gobject.api.1";

struct GObjectApi {
  /// The Python object of a GObject: a new reference, or null with a Python error set.
  PyObject* (*wrap)(GObject* object);
  /// Take and give back the interpreter lock, on any thread, as PyGILState_Ensure and _Release do.
  PyGILState_STATE (*ensure)();
  void (*release)(PyGILState_STATE state);
};

}  // namespace zem
