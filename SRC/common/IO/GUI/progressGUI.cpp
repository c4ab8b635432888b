#include "common/IO/GUI/progressGUI.h"

#include <Python.h>

#include <cstdio>
#include <memory>
#include <new>

#include <gdk/gdk.h>

#include "common/progress/progress.h"
#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/lock.h"
#include "common/runtime/scopeexit.h"
#include "common/runtime/threadstate.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"

#ifdef __SANITIZE_THREAD__
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace zem {
namespace {

// GLib's main loop locks with futexes of its own, which ThreadSanitizer cannot see; these tell it
// that the record given to g_idle_add was made before the GUI thread reads it.
void handOver([[maybe_unused]] void* record) {
#ifdef __SANITIZE_THREAD__
  __tsan_release(record);
#endif
}
void takeOver([[maybe_unused]] void* record) {
#ifdef __SANITIZE_THREAD__
  __tsan_acquire(record);
#endif
}

// Takes over the caller's reference to the bar, which ends here.
void pyDisconnect(PyRef bar) {  // NOLINT(performance-unnecessary-value-param)
  const PyLock lock;
  relayed(PyObject_CallMethod(bar.get(), const_cast<char*>("disconnect"), nullptr));
}

/// What a worker and the GUI thread share for one detachment. Both hold it, so that it outlives
/// whichever of them lets go last.
struct Handshake {
  PyRef bar;
  SLock lock;  // works while locks are disabled too
  SCondition condition{lock};
  bool done = false;
};

/// Runs on the GUI thread. A failure is printed there, and the worker goes on all the same.
gboolean idleCallback(void* data) {
  takeOver(data);
  const std::unique_ptr<std::shared_ptr<Handshake>> held(
      static_cast<std::shared_ptr<Handshake>*>(data));
  Handshake& handshake = **held;
  gdk_threads_enter();
  try {
    pyDisconnect(std::move(handshake.bar));
  } catch (const PythonError&) {
    const PyLock lock;
    PyErr_PrintEx(0);  // keeps no traceback, which would keep the bar
  } catch (const ErrError& error) {
    zemcerr << "A progress bar could not be detached: " << error.summary() << std::endl;
  } catch (const std::bad_alloc&) {
    // Nothing may unwind into the main loop, and a message that takes memory could.
    std::fputs("A progress bar could not be detached: out of memory\n", stderr);
  }
  gdk_threads_leave();
  const KeyHolder key(handshake.lock);
  handshake.done = true;
  handshake.condition.signal();
  return FALSE;
}

void disconnectPBar(PyRef bar) {
  if (mainthread_query()) {
    pyDisconnect(std::move(bar));
    return;
  }
  // The GUI thread must be done with the record before this thread may leave, so it waits to the
  // end, and lets go of the interpreter lock, which "disconnect" needs there.
  const NoCancellation noCancellation;
  auto handshake = std::make_shared<Handshake>();
  handshake->bar = std::move(bar);
  const PyUnlock unlocked;
  const KeyHolder key(handshake->lock);
  auto* const record = new std::shared_ptr<Handshake>(handshake);
  handOver(record);
  g_idle_add(idleCallback, record);
  handshake->condition.waitUntil([&] { return handshake->done; });
}

}  // namespace

void initialize() { Progress::disconnect_hook = disconnectPBar; }

}  // namespace zem
