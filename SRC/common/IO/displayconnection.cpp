#include "common/IO/displayconnection.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/runtime/zemerror.h"

// Last: for the display's inner lock, with macros that would spoil the headers above.
#include <X11/Xlibint.h>

namespace zem {
namespace {

/// The connections that this module opened and that live, and those of them whose server has gone.
/// Xlib's handlers read them on the thread whose call found the server gone.
struct Connections {
  std::mutex lock;
  std::set<Display*> open, lost;
  std::multiset<Display*> closing;  // freed as XCloseDisplay returns, and then maybe opened anew
  std::map<Display*, XErrorEvent> refused;  // the first error of each since a draw checked
};

Connections& connections = *new Connections;  // Xlib may call in as the process ends

void markLost(Display* display) {
  Connections& all = connections;
  const std::lock_guard hold(all.lock);
  // One that is being closed is freed next, and its address may be a new connection's.
  if (all.open.contains(display)) all.lost.insert(display);
}

bool isOurs(Display* display) {
  Connections& all = connections;
  const std::lock_guard hold(all.lock);
  return all.open.contains(display) || all.closing.contains(display);
}

XIOErrorHandler& formerHandler() {
  static XIOErrorHandler former = nullptr;
  return former;
}

/// Xlib calls this first when a connection breaks, and then the connection's exit handler. Xlib's
/// own prints and another handler, such as the window system's of a GUI, may end the process: they
/// hear only of the connections of others.
int onBrokenConnection(Display* display) {
  if (isOurs(display)) {
    markLost(display);
    return 0;
  }
  const XIOErrorHandler former = formerHandler();
  return former ? former(display) : 0;
}

/// Throws away the requests queued on a broken connection, under its lock.
void emptyRequests(Display* display) {
  static const xReq nothing{};  // as the last request, which no later one is merged into
  display->bufptr = display->buffer;
  display->last_req = reinterpret_cast<char*>(const_cast<xReq*>(&nothing));
}

/// In place of Xlib's, which ends the process. Xlib then makes every later call on the connection
/// return at once, and the call that found it broken returns to its caller. Before this, Xlib took
/// the display's lock for this thread, for the process's end, and let go of its inner lock, as
/// though nothing came back: the first is given up here, or other threads, and the GL library as
/// the process ends, would wait for it for ever; the second is taken again, which the call that
/// found the connection broken lets go of as it returns.
///
/// Xlib's buffer of requests has no room while the connection's socket is XCB's, as it is after
/// every request that Mesa makes through XCB, and gets it back as Xlib takes the socket again for
/// its next request; on a broken connection that fails, and Xlib hands the request no room, which
/// its request makers and Mesa's write through ("Xlib: request 29 length 8 would exceed buffer
/// size", then SIGSEGV). The room, `bufferSize` bytes, is given back here, empty: nothing queued on
/// a broken connection is ever sent.
void onLostConnection(Display* display, void* bufferSize) {
  markLost(display);
  XUnlockDisplay(display);
  LockDisplay(display);
  if (const auto size = reinterpret_cast<std::uintptr_t>(bufferSize)) {
    display->bufmax = display->buffer + size;
    emptyRequests(display);
  }
}

/// Xlib's after-function of this module's connections, run once a request has been queued. On a
/// broken connection Xlib sends nothing, and so never empties its buffer: the requests that VTK
/// and Mesa go on making would fill it, and then find no room, as above. What they queue is thrown
/// away.
int afterRequest(Display* display) {
  if (!(display->flags & XlibDisplayIOError)) return 0;
  LockDisplay(display);
  if (display->bufmax != display->buffer) emptyRequests(display);
  UnlockDisplay(display);
  return 0;
}

XErrorHandler& formerErrorHandler() {
  static XErrorHandler former = nullptr;
  return former;
}

/// In place of Xlib's, which ends the process, for the errors of this module's connections: a
/// request that the server refused, such as a swap of a drawable that a server which has gone made
/// and the next one knows nothing of, is kept for the draw to tell. Others go to the handler
/// before.
int onError(Display* display, XErrorEvent* error) {
  {
    Connections& all = connections;
    const std::lock_guard hold(all.lock);
    if (all.open.contains(display)) {
      all.refused.try_emplace(display, *error);
      return 0;
    }
    // What a connection being closed still reads, such as the errors that a server which has gone
    // sent before, is of no draw.
    if (all.closing.contains(display)) return 0;
  }
  const XErrorHandler former = formerErrorHandler();
  return former ? former(display, error) : 0;
}

/// Puts the handlers in again where another library has put its own since.
void handleBrokenConnections() {
  static std::mutex once;
  const std::lock_guard hold(once);
  const XIOErrorHandler former = XSetIOErrorHandler(&onBrokenConnection);
  if (former != &onBrokenConnection) formerHandler() = former;
  const XErrorHandler formerError = XSetErrorHandler(&onError);
  if (formerError != &onError) formerErrorHandler() = formerError;
}

/// The descriptors that a new connection and the first context on it take at once: the
/// connection's socket, and one that Xlib takes for a moment to read the authority file, or Mesa to
/// load its driver and read its configuration. With one free, the server refused a connection that
/// could not send its cookie, or VTK found no visual for the context and ended the process.
constexpr int connectionDescriptors = 2;

/// How many descriptors, up to `wanted`, the process can open now.
int freeDescriptors(int wanted) {
  std::vector<int> opened;
  while (static_cast<int>(opened.size()) < wanted) {
    const int descriptor = open("/", O_PATH | O_CLOEXEC);
    if (descriptor < 0) break;
    opened.push_back(descriptor);
  }
  for (const int descriptor : opened) close(descriptor);
  return static_cast<int>(opened.size());
}

[[noreturn]] void throwDescriptorsShort(int free) {
  throw ErrResourceShortage(concat("Not enough file descriptors to open the X display DISPLAY=",
                                   XDisplayName(nullptr), ": drawing takes ", connectionDescriptors,
                                   ", and ", free, free == 1 ? " is" : " are", " free"));
}

/// Takes a connection out of the record of those that live.
void forget(Display* display) {
  Connections& all = connections;
  const std::lock_guard hold(all.lock);
  all.open.erase(display);
  all.refused.erase(display);
  all.lost.erase(display);
}

struct Closer {
  pid_t opener;

  void operator()(void* opened) const {
    auto* const display = static_cast<Display*>(opened);
    if (getpid() != opener) {
      forget(display);
      close(ConnectionNumber(display));  // the rest stays the parent's
      return;
    }
    // Closed where its server has gone too, with what was made on it forsaken first: Xlib sends
    // nothing then, and the close ends Mesa's screen for the connection, and the screen's threads.
    // One whose server goes while Xlib closes it is still ours, not Xlib's handlers', which would
    // end the process.
    {
      Connections& all = connections;
      const std::lock_guard hold(all.lock);
      all.closing.insert(display);
    }
    forget(display);
    XCloseDisplay(display);
    Connections& all = connections;
    const std::lock_guard hold(all.lock);
    all.closing.erase(all.closing.find(display));
  }
};

}  // namespace

DisplayConnection openDisplay() {
  handleBrokenConnections();
  // Descriptors that another thread takes after this cannot be foreseen.
  if (const int free = freeDescriptors(connectionDescriptors); free < connectionDescriptors) {
    throwDescriptorsShort(free);
  }
  errno = 0;
  Display* const display = XOpenDisplay(nullptr);
  if (!display) {
    if (errno == EMFILE || errno == ENFILE)
      throwDescriptorsShort(freeDescriptors(connectionDescriptors));
    // Xlib says only that it failed; its allocations that fail leave ENOMEM, which under a cap on
    // address space is the true reason.
    if (errno == ENOMEM) {
      throw ErrResourceShortage(
          concat("Not enough memory to open the X display DISPLAY=", XDisplayName(nullptr)));
    }
    throw ErrResourceShortage(concat(
        "Drawing needs an X display, and DISPLAY=", XDisplayName(nullptr), " cannot be opened"));
  }
  XSetIOErrorExitHandler(display, &onLostConnection, nullptr);
  XSetAfterFunction(display, &afterRequest);
  {
    Connections& all = connections;
    const std::lock_guard hold(all.lock);
    all.open.insert(display);
  }
  DisplayConnection connection(display, Closer{getpid()});
  int opcode, firstEvent, firstError;
  if (!XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError)) {
    throw ErrResourceShortage("Drawing needs an X display with the GLX extension");
  }
  // Xlib has the socket, and so its buffer's whole room, once it has had a reply.
  if (const std::ptrdiff_t room = display->bufmax - display->buffer; room > 0) {
    XSetIOErrorExitHandler(display, &onLostConnection,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(room)));
  }
  return connection;
}

void fetchConfigurations(void* opened) {
  auto* const display = static_cast<Display*>(opened);
  int configurations = 0;
  if (GLXFBConfig* const found =
          glXGetFBConfigs(display, DefaultScreen(display), &configurations)) {
    XFree(found);
  }
  checkDisplay(display);
  if (configurations <= 0) {
    throw ErrResourceShortage("Drawing needs an X display with frame buffer configurations of GLX");
  }
}

bool openedHere(const DisplayConnection& connection) {
  const Closer* const closer = std::get_deleter<Closer>(connection);
  return closer && closer->opener == getpid();
}

void lockConnections() { connections.lock.lock(); }
void unlockConnections() { connections.lock.unlock(); }

bool lostDisplay(void* opened) {
  auto* const display = static_cast<Display*>(opened);
  if (!display) return false;
  {
    Connections& all = connections;
    const std::lock_guard hold(all.lock);
    if (!all.open.contains(display)) return false;
    if (all.lost.contains(display)) return true;
  }
  // A server that has gone has closed its end of the socket, which the socket tells at once, even
  // where what the server sent before is still to be read: Xlib would read that, and then find the
  // end only as it waits for the reply to a request that it made meanwhile, such as Mesa's for the
  // size of the drawable, whose garbage Mesa then sizes its buffers by.
  pollfd socket{ConnectionNumber(display), POLLRDHUP, 0};
  if (poll(&socket, 1, 0) <= 0 || !(socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
    return false;
  }
  markLost(display);
  return true;
}

void checkDisplay(void* opened) {
  auto* const display = static_cast<Display*>(opened);
  if (lostDisplay(opened)) {
    throw ErrResourceShortage(concat("The X display ", DisplayString(display),
                                     " has gone, and the picture could not be drawn"));
  }
  if (!display) return;
  std::optional<XErrorEvent> refusal;
  {
    Connections& all = connections;
    const std::lock_guard hold(all.lock);
    if (const auto found = all.refused.find(display); found != all.refused.end()) {
      refusal = found->second;
      all.refused.erase(found);
    }
  }
  if (!refusal) return;
  // Xlib's text for the code, which asks the server nothing.
  char text[160] = "";
  XGetErrorText(display, refusal->error_code, text, sizeof text);
  throw ErrResourceShortage(concat("The X display ", DisplayString(display),
                                   " refused a request of the drawing (", text,
                                   "), and the picture could not be drawn"));
}

}  // namespace zem
