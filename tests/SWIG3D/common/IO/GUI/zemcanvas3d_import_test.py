import ctypes
import sys
import types

import zemtest
import guiwindow  # noqa: puts the GTK stand-in on the path
from radare.SWIG.common.IO.GUI import zemcanvas3d


def module(name, **attributes):
    made = types.ModuleType(name)
    made.__dict__.update(attributes)
    return made


def foreignTable():
    """A table tagged as no one's, as PyGObject's own is."""
    new = ctypes.pythonapi.PyCObject_FromVoidPtr
    new.argtypes, new.restype = [ctypes.c_void_p, ctypes.c_void_p], ctypes.py_object
    return new(ctypes.addressof(_table), None)


_table = ctypes.c_void_p()


class Imports(zemtest.TestCase):
    """Until the interfaces of the window system are found, each canvas looks for them anew."""

    def test_each_failure_and_then_success(self):
        cases = [
            ({"gobject": None}, ImportError,
             "could not import gobject (error was: 'No module named gobject')"),
            ({"gobject": module("gobject")}, ImportError,
             "could not import gobject (could not find _PyGObject_API object)"),
            ({"gobject": module("gobject", _PyGObject_API=foreignTable())}, ImportError,
             "could not import gobject (could not find _PyGObject_API object)"),
            ({"gtk": None}, ImportError, "could not import gtk"),
            ({"gtk": module("gtk", _PyGtk_API=3)}, RuntimeError, "could not find _PyGtk_API object"),
            ({"gtk": 3}, RuntimeError, "could not find _PyGtk_API object"),
        ]
        for replaced, errorClass, message in cases:
            saved = dict((name, sys.modules.pop(name, None)) for name in replaced)
            sys.modules.update(replaced)
            try:
                with self.assertRaisesText(errorClass, message):
                    zemcanvas3d.ZEMCanvas3D(0)
            finally:
                for name, original in saved.items():
                    if original is None:
                        sys.modules.pop(name, None)
                    else:
                        sys.modules[name] = original
        canvas = zemcanvas3d.ZEMCanvas3D(0)
        sys.modules["gobject"] = None  # not looked for again
        try:
            zemcanvas3d.ZEMCanvas3D(0)
        finally:
            del sys.modules["gobject"]
        self.assertEqual(canvas.widget().__class__.__name__, "DrawingArea")


if __name__ == "__main__":
    zemtest.main()
