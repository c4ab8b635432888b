#include "common/IO/displayconnection.h"

#include <X11/Xlib.h>

#include "common/runtime/zemerror.h"

namespace zem {

DisplayConnection openDisplay() {
  Display* const display = XOpenDisplay(nullptr);
  if (!display) {
    throw ErrResourceShortage(concat(
        "Drawing needs an X display, and DISPLAY=", XDisplayName(nullptr), " cannot be opened"));
  }
  DisplayConnection connection(display, XCloseDisplay);
  int opcode, firstEvent, firstError;
  if (!XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError)) {
    throw ErrResourceShortage("Drawing needs an X display with the GLX extension");
  }
  return connection;
}

}  // namespace zem
