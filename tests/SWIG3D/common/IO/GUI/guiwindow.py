"""What the tests of the canvas in a window share: the GTK stand-in, its main loop, real input
through xdotool, and the pixels on the screen."""
import ctypes
import os
import subprocess
import sys
import time

import radare

# Last, so that a real PyGTK would come first.
sys.path.append(os.path.join(os.path.dirname(os.path.dirname(radare.__file__)), "gtkstandin"))

_gdk = ctypes.CDLL("libgdk-x11-2.0.so.0")
_gdk.gdk_get_default_root_window.restype = ctypes.c_void_p
_gdk.gdk_display_get_default.restype = ctypes.c_void_p
_gdk.gdk_display_sync.argtypes = [ctypes.c_void_p]
_gdk.gdk_pixbuf_get_from_drawable.restype = ctypes.c_void_p
_gdk.gdk_pixbuf_get_from_drawable.argtypes = [ctypes.c_void_p] * 3 + [ctypes.c_int] * 6
_pixbuf = ctypes.CDLL("libgdk_pixbuf-2.0.so.0")
_pixbuf.gdk_pixbuf_get_pixels.restype = ctypes.c_void_p
_pixbuf.gdk_pixbuf_get_pixels.argtypes = [ctypes.c_void_p]
_pixbuf.g_object_unref.argtypes = [ctypes.c_void_p]


def _handled():
    """Whether the main loop had work: events from the X server, which it is asked for, or idles."""
    import gtk
    _gdk.gdk_display_sync(_gdk.gdk_display_get_default())
    busy = gtk.events_pending()
    while gtk.events_pending():
        gtk.main_iteration(False)
    return busy


def spin(seconds=0.2):
    """Runs the main loop for a while, and then until the X server has nothing more for it."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        _handled()
        time.sleep(0.01)
    while _handled():
        pass


def xdotool(*arguments):
    subprocess.check_call(("xdotool",) + arguments)
    spin()


def screenPixel(x, y):
    """The red, green and blue of a pixel of the screen, whichever window shows it."""
    pixbuf = _gdk.gdk_pixbuf_get_from_drawable(None, _gdk.gdk_get_default_root_window(), None,
                                               x, y, 0, 0, 1, 1)
    pixel = tuple(bytearray(ctypes.string_at(_pixbuf.gdk_pixbuf_get_pixels(pixbuf), 3)))
    _pixbuf.g_object_unref(pixbuf)
    return pixel


def window(widget, width, height, x=0, y=0):
    """A window at that place of the screen, which shows the widget."""
    import gtk
    made = gtk.Window()
    made.set_default_size(width, height)
    made.move(x, y)
    if widget is not None:
        made.add(widget)
    made.show_all()
    spin()
    return made
