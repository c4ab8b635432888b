"""A stand-in for PyGObject's module gobject, for machines that lack it: only what the canvas in a
window and its tests use, over GObject's C library through ctypes.

Its table for native clients, _PyGObject_API, is the one that common/IO/GUI/gobjectapi.h lays out,
and carries that header's tag as its description, so that no client mistakes it for PyGObject's.
"""
import ctypes

_library = ctypes.CDLL("libgobject-2.0.so.0")
_library.g_object_ref.argtypes = [ctypes.c_void_p]
_library.g_object_ref.restype = ctypes.c_void_p
_library.g_object_unref.argtypes = [ctypes.c_void_p]
_library.g_type_name_from_instance.argtypes = [ctypes.c_void_p]
_library.g_type_name_from_instance.restype = ctypes.c_char_p


class GObject(object):
    """The Python object of a GObject, which it holds one reference to."""

    def __init__(self, pointer):
        self._pointer = _library.g_object_ref(pointer)

    def __del__(self):
        _library.g_object_unref(self._pointer)

    def __eq__(self, other):
        return isinstance(other, GObject) and other._pointer == self._pointer

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        return hash(self._pointer)


# The Python class of each kind of GObject, by its type name; other modules add theirs.
wrappers = {}


def wrap(pointer):
    """The Python object of the GObject at that address."""
    name = _library.g_type_name_from_instance(pointer)
    return wrappers.get(name, GObject)(pointer)


_WRAP = ctypes.CFUNCTYPE(ctypes.py_object, ctypes.c_void_p)


class _Api(ctypes.Structure):
    _fields_ = [("wrap", _WRAP), ("ensure", ctypes.c_void_p), ("release", ctypes.c_void_p)]


def _address(function):
    return ctypes.cast(function, ctypes.c_void_p).value


_newCObject = ctypes.pythonapi.PyCObject_FromVoidPtrAndDesc
_newCObject.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
_newCObject.restype = ctypes.py_object
_kept = []  # what the tables point to lives as long as the process


def _table(structure, tag):
    """A PyCObject that lends a native client the structure, described by the tag."""
    description = ctypes.create_string_buffer(tag)
    _kept.extend((structure, description))
    return _newCObject(ctypes.addressof(structure), ctypes.addressof(description), None)


_PyGObject_API = _table(_Api(_WRAP(wrap), _address(ctypes.pythonapi.PyGILState_Ensure),
                             _address(ctypes.pythonapi.PyGILState_Release)),
                        "zem3d.gobject.api.1")

_glib = ctypes.CDLL("libglib-2.0.so.0")
_SOURCE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
_sources = {}  # the callbacks that the main loop may still call, by source id


def _addSource(add, callback, args):
    def run(_):
        again = bool(callback(*args))
        if not again:
            del _sources[source]
        return again

    function = _SOURCE(run)
    source = add(function)
    _sources[source] = function
    return source


def idle_add(callback, *args):
    return _addSource(lambda function: _glib.g_idle_add(function, None), callback, args)


def timeout_add(milliseconds, callback, *args):
    return _addSource(lambda function: _glib.g_timeout_add(milliseconds, function, None),
                      callback, args)


def source_remove(source):
    _sources.pop(source, None)
    return bool(_glib.g_source_remove(source))
