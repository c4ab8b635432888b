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

/// Has the GL library ask the server for the connection's frame buffer configurations, which it
/// asks once and keeps: VTK ends the process where a window finds none, as where the server went
/// before the window asked. Mesa makes its screen for the connection then, and starts its threads
/// with the first context on it: call it while a DrawingRoom lives. Throws ErrResourceShortage
/// where there are none.
void fetchConfigurations(void* display);

/// Whether this process opened the connection, rather than a parent that it was forked from. A
/// connection of the parent, and whatever was drawn on it, is never to be used in the child.
bool openedHere(const DisplayConnection& connection);

/// Whether the X server of a Display* that openDisplay() opened has gone: a call on it found the
/// connection broken, or its socket shows now that the server closed it. Xlib would end the
/// process then; here its calls on that connection return at once, and the connection is to be
/// dropped: whatever was made on it forsaken, never made current again; its closing then ends only
/// Mesa's screen for it, and leaves the rest. False for any other display.
bool lostDisplay(void* display);
/// Throws ErrResourceShortage, naming the display, if it has gone, or if it refused a request since
/// the last check; the connection is then best closed, with what was made on it.
void checkDisplay(void* display);

/// Held across a fork, so that the child's record of the connections is whole: taken before it,
/// by a handler that no thread which needs the record waits for, and given up after it in both.
void lockConnections();
void unlockConnections();

}  // namespace zem
