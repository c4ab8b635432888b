#include "common/IO/displayconnection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

struct Closer {
  pid_t opener;

  void operator()(void* display) const {
    if (getpid() == opener) {
      XCloseDisplay(static_cast<Display*>(display));
    } else {
      close(ConnectionNumber(static_cast<Display*>(display)));  // the rest stays the parent's
    }
  }
};

}  // namespace

DisplayConnection openDisplay() {
  Display* const display = XOpenDisplay(nullptr);
  if (!display) {
    throw ErrResourceShortage(concat(
        "Drawing needs an X display, and DISPLAY=", XDisplayName(nullptr), " cannot be opened"));
  }
  DisplayConnection connection(display, Closer{getpid()});
  int opcode, firstEvent, firstError;
  if (!XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError)) {
    throw ErrResourceShortage("Drawing needs an X display with the GLX extension");
  }
  return connection;
}

bool openedHere(const DisplayConnection& connection) {
  const Closer* const closer = std::get_deleter<Closer>(connection);
  return closer && closer->opener == getpid();
}

}  // namespace zem
