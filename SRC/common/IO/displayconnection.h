// A connection to the X display, without which VTK ends the process as soon as it draws.
#pragma once

#include <memory>

namespace zem {

/// Holds a Display*, and closes it. Untyped, since Xlib's macros would spoil any includer.
using DisplayConnection = std::shared_ptr<void>;

/// The display that $DISPLAY names. Throws ErrResourceShortage unless it is there and has OpenGL.
DisplayConnection openDisplay();

}  // namespace zem
