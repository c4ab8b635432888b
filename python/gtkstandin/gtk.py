"""A stand-in for PyGTK's module gtk, for machines that lack it: windows that hold other widgets,
and the main loop, over GTK 2 through ctypes. Importing it opens the display, as PyGTK's does.
"""
import ctypes

import gobject

_library = ctypes.CDLL("libgtk-x11-2.0.so.0")
_gdk = ctypes.CDLL("libgdk-x11-2.0.so.0")
for _name in ("gtk_widget_show", "gtk_widget_show_all", "gtk_widget_hide", "gtk_widget_destroy",
              "gtk_widget_realize", "gtk_widget_get_window", "gtk_container_add",
              "gtk_window_new", "gtk_window_set_title", "gtk_window_move",
              "gtk_window_set_default_size"):
    getattr(_library, _name).argtypes = None
_library.gtk_widget_get_window.restype = ctypes.c_void_p
_library.gtk_window_new.restype = ctypes.c_void_p
_gdk.gdk_x11_drawable_get_xid.argtypes = [ctypes.c_void_p]
_gdk.gdk_x11_drawable_get_xid.restype = ctypes.c_ulong

if not _library.gtk_init_check(None, None):
    raise RuntimeError("could not open the display")

# PyGTK's table for native clients, which a client needs to find but never calls.
_PyGtk_API = gobject._table(ctypes.c_void_p(), "zem3d.gtk.api.1")

WINDOW_TOPLEVEL = 0


class Widget(gobject.GObject):
    def show(self):
        _library.gtk_widget_show(ctypes.c_void_p(self._pointer))

    def show_all(self):
        _library.gtk_widget_show_all(ctypes.c_void_p(self._pointer))

    def hide(self):
        _library.gtk_widget_hide(ctypes.c_void_p(self._pointer))

    def destroy(self):
        _library.gtk_widget_destroy(ctypes.c_void_p(self._pointer))

    def realize(self):
        _library.gtk_widget_realize(ctypes.c_void_p(self._pointer))

    @property
    def xid(self):
        """The X window of a realized widget."""
        return _gdk.gdk_x11_drawable_get_xid(
            _library.gtk_widget_get_window(ctypes.c_void_p(self._pointer)))


class Container(Widget):
    def add(self, child):
        _library.gtk_container_add(ctypes.c_void_p(self._pointer), ctypes.c_void_p(child._pointer))


class Window(Container):
    def __init__(self, type=WINDOW_TOPLEVEL):
        pointer = _library.gtk_window_new(type)
        Container.__init__(self, pointer)

    def set_title(self, title):
        _library.gtk_window_set_title(ctypes.c_void_p(self._pointer), ctypes.c_char_p(title))

    def move(self, x, y):
        _library.gtk_window_move(ctypes.c_void_p(self._pointer), x, y)

    def set_default_size(self, width, height):
        _library.gtk_window_set_default_size(ctypes.c_void_p(self._pointer), width, height)


class DrawingArea(Widget):
    pass


gobject.wrappers.update({"GtkWindow": Window, "GtkDrawingArea": DrawingArea})


def events_pending():
    return bool(_library.gtk_events_pending())


def main_iteration(block=True):
    """Returns whether main_quit() was called."""
    return bool(_library.gtk_main_iteration_do(bool(block)))


def main():
    _library.gtk_main()


def main_quit():
    _library.gtk_main_quit()
