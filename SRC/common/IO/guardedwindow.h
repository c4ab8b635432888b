// A render window that reads nothing back from a connection whose X server has gone.
#pragma once

#include <vtkSmartPointer.h>

class vtkRenderWindow;

namespace zem {

/// An X render window, as vtkRenderWindow::New() makes, whose every reading back of
/// pixels or depths (a save's picture, a pick's selection passes and its depth under the pointer)
/// first looks at the connection: where its server has gone (lostDisplay), it reads nothing, and
/// gives black pixels and the far plane's depth. Mesa would size the buffers that it reads from by
/// a reply that the lost connection never gives, up to a GiB. The draw or pick then finds the
/// display gone (checkDisplay), and raises. Where the server goes as the window is made, and VTK
/// would end the process for want of GLX, the making throws ErrResourceShortage instead.
vtkSmartPointer<vtkRenderWindow> newRenderWindow();

/// For a window of newRenderWindow() that is left unfinalized, before its connection closes: it is
/// never made current again. VTK's objects that drew in it make it current as they free what they
/// drew with; then no context is current on the thread, so that they free nothing of another
/// window's context, and speak to no connection. The thread's context is current again after.
void forsakeWindow(vtkRenderWindow& window);

}  // namespace zem
