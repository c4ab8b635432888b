// A connection to the X display, without which VTK ends the process as soon as it draws.
#pragma once

#include <memory>

namespace zem {

/// Holds a Display*, and closes it. Untyped, since Xlib's macros would spoil any includer. A child
/// of fork shares the connection's socket with its parent, and there it closes only its descriptor:
/// Xlib would speak on the socket, and break the parent's connection.
using DisplayConnection = std::shared_ptr<void>;

/// The display that $DISPLAY names. Throws ErrResourceShortage unless it is there and has OpenGL.
DisplayConnection openDisplay();

/// Whether this process opened the connection, rather than a parent that it was forked from. A
/// connection of the parent, and whatever was drawn on it, is never to be used in the child.
bool openedHere(const DisplayConnection& connection);

}  // namespace zem
