#include "common/IO/displayconnection.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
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
  // Being closed, and freed as XCloseDisplay returns, and then maybe opened anew; or left as they
  // are, and never freed, where the server went.
  std::multiset<Display*> closing;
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
  }
  const XErrorHandler former = formerErrorHandler();
  return former ? former(display, error) : 0;
}

// Mesa's GLX reads some replies without looking whether they came, which a connection that breaks
// while it waits never gives: the size of a drawable, which then sizes the frame buffers that a
// picture is read back from (up to several GiB from what the stack held), the MIT-SHM query of its
// software screen, and the attributes of a drawable as a context is made current, whose missing
// reply ended the process. Its calls of these, and only its, are given a sound answer where none
// came: a drawable of one pixel, an extension that is not there, and an empty reply.

int (*realGetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                       unsigned*) = &XGetGeometry;
Status (*realReply)(Display*, xReply*, int, Bool) = &_XReply;
void* (*realExtensionReply)(void*, unsigned, void**) = nullptr;

int geometryOrPixel(Display* display, Drawable drawable, Window* root, int* x, int* y,
                    unsigned* width, unsigned* height, unsigned* border, unsigned* depth) {
  const int got = realGetGeometry(display, drawable, root, x, y, width, height, border, depth);
  if (!got) {
    *root = None;
    *x = *y = 0;
    *width = *height = 1;
    *border = *depth = 0;
  }
  return got;
}

Status replyOrNothing(Display* display, xReply* reply, int extra, Bool discard) {
  const Status got = realReply(display, reply, extra, discard);
  // Xlib copies a refusal into the reply, which its callers may read; a broken connection leaves
  // what the caller's stack held. Then it is a refusal too, with no data to follow.
  if (!got && (display->flags & XlibDisplayIOError)) std::memset(reply, 0, sizeof *reply);
  return got;
}

/// xcb_query_extension_reply: a reply that never came is an extension that is not there. The
/// caller frees it.
void* extensionReplyOrAbsent(void* connection, unsigned cookie, void** error) {
  if (void* const got = realExtensionReply(connection, cookie, error)) return got;
  return std::calloc(1, 32);  // xcb_query_extension_reply_t, `present` 0
}

struct Replacement {
  const char* name;
  void* function;
};

/// Points the library's imports of the functions named in `replacements` at them.
void replaceImports(const dl_phdr_info& library, std::span<const Replacement> replacements) {
  const ElfW(Addr) base = library.dlpi_addr;
  const ElfW(Dyn)* dynamic = nullptr;
  std::vector<std::pair<ElfW(Addr), ElfW(Addr)>> readOnly;  // RELRO, made read-only after loading
  for (int k = 0; k < library.dlpi_phnum; ++k) {
    const ElfW(Phdr)& header = library.dlpi_phdr[k];
    if (header.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + header.p_vaddr);
    if (header.p_type == PT_GNU_RELRO) {
      readOnly.emplace_back(base + header.p_vaddr, base + header.p_vaddr + header.p_memsz);
    }
  }
  if (!dynamic) return;
  // The loader has moved these addresses by the library's base, or left them where that is 0.
  const auto at = [&](ElfW(Addr) address) { return address < base ? address + base : address; };
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  std::pair<const ElfW(Rela)*, std::size_t> tables[2] = {};
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    switch (entry->d_tag) {
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(entry->d_un.d_ptr)); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(at(entry->d_un.d_ptr)); break;
      case DT_JMPREL:
        tables[0].first = reinterpret_cast<const ElfW(Rela)*>(at(entry->d_un.d_ptr));
        break;
      case DT_PLTRELSZ: tables[0].second = entry->d_un.d_val / sizeof(ElfW(Rela)); break;
      case DT_RELA:
        tables[1].first = reinterpret_cast<const ElfW(Rela)*>(at(entry->d_un.d_ptr));
        break;
      case DT_RELASZ: tables[1].second = entry->d_un.d_val / sizeof(ElfW(Rela)); break;
    }
  }
  if (!symbols || !names) return;
  const long page = sysconf(_SC_PAGESIZE);
  for (const auto& [relocations, count] : tables) {
    for (std::size_t k = 0; relocations && k < count; ++k) {
      const ElfW(Rela)& relocation = relocations[k];
      const auto type = ELF64_R_TYPE(relocation.r_info);
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
      const char* const name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
      for (const Replacement& replacement : replacements) {
        if (std::strcmp(name, replacement.name) != 0) continue;
        const ElfW(Addr) slot = base + relocation.r_offset;
        const bool locked = std::ranges::any_of(readOnly, [&](const auto& range) {
          return range.first <= slot && slot < range.second;
        });
        void* const start = reinterpret_cast<void*>(slot & ~static_cast<ElfW(Addr)>(page - 1));
        if (locked && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) continue;
        *reinterpret_cast<void**>(slot) = replacement.function;
        if (locked) mprotect(start, page, PROT_READ);
      }
    }
  }
}

/// Once the GL library has loaded Mesa's GLX, points its reads of those replies at the functions
/// above, and keeps it loaded for the process. Whether it did.
bool guardMesaReplies() {
#if !defined(__x86_64__)
  return true;  // the relocations above are x86-64's
#endif
  // Not loaded before the GL library loads it: the caps' room for a new screen counts what is
  // mapped when it is checked, before the GL library is asked anything.
  void* const glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  void* const xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!glx) return false;
  if (!xcb) return true;
  realExtensionReply =
      reinterpret_cast<void* (*)(void*, unsigned, void**)>(dlsym(xcb, "xcb_query_extension_reply"));
  void* const named = dlsym(glx, "__glx_Main");
  Dl_info found;
  if (!realExtensionReply || !named || !dladdr(named, &found)) return true;
  static const Replacement replacements[] = {
      {"XGetGeometry", reinterpret_cast<void*>(&geometryOrPixel)},
      {"_XReply", reinterpret_cast<void*>(&replyOrNothing)},
      {"xcb_query_extension_reply", reinterpret_cast<void*>(&extensionReplyOrAbsent)},
  };
  dl_iterate_phdr(
      [](dl_phdr_info* library, std::size_t, void* loaded) {
        if (reinterpret_cast<void*>(library->dlpi_addr) != loaded) return 0;
        replaceImports(*library, replacements);
        return 1;
      },
      found.dli_fbase);
  return true;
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

/// Of a connection whose server has gone, once what was made on it is forsaken: ends Mesa's screen
/// for it, and so the screen's threads, by GLX's own hook of the connection's close, which Xlib
/// would call as it closes it. The rest is left as it is, Xlib's state and the descriptor too, so
/// that nothing that still holds them can write to another file that takes the number. Xlib's
/// close runs MIT-SHM's hook before GLX's, whose freeing of Mesa's drawables then asks libXext for
/// MIT-SHM anew, and leaves a record of it naming the freed Display, which a later connection at
/// that address would read.
void endScreen(Display* display) {
  for (_XExtension* extension = display->ext_procs; extension; extension = extension->next) {
    if (!extension->name || std::strcmp(extension->name, "GLX") != 0) continue;
    if (const auto close = std::exchange(extension->close_display, nullptr)) {
      close(display, &extension->codes);
    }
  }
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
    // A server that went since the last call is told nothing; one that goes while Xlib closes
    // the connection finds it still ours, not Xlib's handler, which would end the process. One
    // left as it is stays ours for good: Mesa's end of its screen, and whatever else writes to
    // it, can find it broken only then.
    const bool lost = lostDisplay(display);
    {
      Connections& all = connections;
      const std::lock_guard hold(all.lock);
      all.closing.insert(display);
    }
    forget(display);
    if (lost) return endScreen(display);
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
  // Mesa's GLX is loaded by the first connection's fetch, and then guarded for the later ones:
  // every new screen is made under the lock that this is called under.
  static bool guarded = false;
  if (!guarded) guarded = guardMesaReplies();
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
