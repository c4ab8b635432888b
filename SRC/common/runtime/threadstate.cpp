#include "common/runtime/threadstate.h"

#include <algorithm>
#include <atomic>
#include <ostream>

#include <unistd.h>

#include "common/python/pythonlock.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/immortal.h"

namespace zem {
namespace {

struct Registry {
  UndebuggableLock lockListOfStates;          ///< guards the rest; no lock is taken inside it
  std::vector<ZEMThreadState*> listOfStates;  ///< at most one for each thread handle
  ZEMThreadState* mainthreadstate = nullptr;  ///< owned

  std::vector<ZEMThreadState*>::iterator entryOfCallingHandle() {
    return std::ranges::find(listOfStates, ZEMThreadID(), &ZEMThreadState::get_thread_ID);
  }

  ZEMThreadState* stateOfCaller() {
    const auto entry = entryOfCallingHandle();
    return entry == listOfStates.end() || (*entry)->ended() ? nullptr : *entry;
  }
};

constinit Immortal<Registry> registry;
[[maybe_unused]] const bool guarded = (guardAcrossForks(registry->lockListOfStates), true);
std::atomic<int> uniqueThreadSafeID = 0;
std::atomic<bool> text_mode = false;

/// Holds a token for as long as its thread lives. The token expires under the registry's lock, so
/// whoever holds that lock and sees it alive may use the thread's handle.
struct ThreadLife {
  std::shared_ptr<const void> token = std::make_shared<char>();

  ~ThreadLife() {
    const NoCancellation noCancellation;
    // A worker that was cancelled in Python code has not left the interpreter by itself.
    if (gettid() != getpid()) abandonInterpreter();
    const KeyHolder key(registry->lockListOfStates);
    token.reset();
  }
};

thread_local ThreadLife threadLife;

}  // namespace

ZEMThreadState::ZEMThreadState() : threadLife_(threadLife.token), id_(uniqueThreadSafeID++) {
  const KeyHolder key(registry->lockListOfStates);
  if (const auto entry = registry->entryOfCallingHandle(); entry != registry->listOfStates.end()) {
    *entry = this;
  } else {
    registry->listOfStates.push_back(this);
  }
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
}

ZEMThreadState::~ZEMThreadState() {
  // A dying progress calls the bar hook, which may wait for the main thread and asks whether it is
  // on it. So they die outside the progress lock, and while this state is still registered.
  ProgressList dying;
  if (progressLock_.heldByCaller()) progressLock_.release();  // its holder is done with the list
  {
    const KeyHolder key(progressLock_);
    dying.swap(progresses_);
  }
  for (auto& progress : dying) progress.reset();

  const KeyHolder key(registry->lockListOfStates);
  std::erase(registry->listOfStates, this);
  if (registry->mainthreadstate == this) registry->mainthreadstate = nullptr;
}

std::ostream& operator<<(std::ostream& os, const ZEMThreadID& id) {
  return os << reinterpret_cast<const void*>(id.handle());  // NOLINT(performance-no-int-to-ptr)
}

std::ostream& operator<<(std::ostream& os, const ZEMThreadState& state) {
  return os << "ZEMThreadState(id=" << state.id() << ", ID=" << state.get_thread_ID() << ')';
}

ZEMThreadState* findThreadState() {
  const KeyHolder key(registry->lockListOfStates);
  return registry->stateOfCaller();
}

int findThreadNumber() {
  const KeyHolder key(registry->lockListOfStates);
  const ZEMThreadState* const state = registry->stateOfCaller();
  return state ? state->id() : -1;
}

int nThreadStates() {
  const KeyHolder key(registry->lockListOfStates);
  return static_cast<int>(registry->listOfStates.size());
}

void initThreadState() {
  auto state = std::make_unique<ZEMThreadState>();
  const KeyHolder key(registry->lockListOfStates);
  // An earlier main state is left alive: Python may still hold its progresses.
  registry->mainthreadstate = state.release();
}

void mainthread_delete() {
  std::unique_ptr<ZEMThreadState> state;  // dies after the key, for its destructor needs the lock
  const KeyHolder key(registry->lockListOfStates);
  state.reset(registry->mainthreadstate);
}

bool mainthread_query() {
  if (text_mode) return true;
  const KeyHolder key(registry->lockListOfStates);
  return registry->mainthreadstate && registry->mainthreadstate == registry->stateOfCaller();
}

void textMode() { text_mode = true; }

void cancelThread(const ZEMThreadState& state) {
  const KeyHolder key(registry->lockListOfStates);
  const ZEMThreadState* const main = registry->mainthreadstate;
  if (state.ended() || (main && main->get_thread_ID() == state.get_thread_ID())) return;
  pthread_cancel(state.get_thread_ID().handle());
}

void testcancel() { pthread_testcancel(); }

}  // namespace zem
