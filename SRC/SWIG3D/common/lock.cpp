/*
 * Gives Python the native locks and the bookkeeping of holds on microstructures. A chain
 * identifies a line of work and a ticket identifies a set of holds: a caller tries for holds under
 * a ticket, learns which chains block it if that fails, and can record whom it waits on. The
 * underscored functions convert between Python's integers and the native ids and addresses.
 */
#include "common/runtime/lock.h"

#include "SWIG3D/frame/module.h"
#include "common/runtime/holdkeys.h"
#include "common/runtime/switchablelocks.h"

namespace zem {
namespace {

using Addresses = SequenceArgument<"A sequence of the addresses of holds is required.">;

/// 1 if the holds were taken under the ticket; else 0, then the chains that kept them out.
std::vector<long> tryHoldsFor(long ticket, long chain, const std::vector<long>& whole,
                              const std::vector<long>& parts, const std::vector<long>& shared) {
  // For example, a refusal caused by chains 4 and 9 gives {0, 4, 9}, while a success with no
  // blockers gives {1}.
  std::vector<ChainId> blockers;
  // The braces make a vector of one element, the flag. Parentheses would make the flag the length
  // instead.
  std::vector<long> answer{tryHolds(ticket, chain, whole, parts, shared, blockers) ? 1 : 0};
  answer.insert(answer.end(), blockers.begin(), blockers.end());
  return answer;
}

// Python's lists arrive as longs, so each one is converted to a ChainId.
std::vector<ChainId> chainsOf(const std::vector<long>& chains) { return {chains.begin(), chains.end()}; }

}  // namespace

ZEM_MODULE(lock_mod, m) {
  m.def("disableLocks", disableLocks);
  m.def("enableLocks", enableLocks);

  // The holds of the microstructures, as the application's records of holds take them.
  m.def("_newChain", [] { return static_cast<long>(newChain()); });
  // The chain is native state that _currentChain reads back, so it is set apart from the calls
  // that take a chain as an argument.
  m.def("_setChain", [](long chain) { setCurrentChain(chain); });
  m.def("_currentChain", [] { return static_cast<long>(currentChain()); });
  m.def("_reserveTicket", [] { return static_cast<long>(reserveTicket()); });
  // Arguments count from 1: ticket and chain come first, so the three address lists are 3, 4 and
  // 5.
  m.def("_tryHolds", tryHoldsFor, takes<3, Addresses>, takes<4, Addresses>, takes<5, Addresses>);
  // Only the ticket is passed back, so the caller must keep the one it used in _tryHolds.
  m.def("_giveHolds", [](long ticket) { giveHolds(ticket); });
  m.def("_useHolds", [](long ticket, long chain, const std::vector<long>& addresses,
                        const std::vector<long>& parts) {
    useHolds(ticket, chain, addresses, parts);
  }, takes<3, Addresses>, takes<4, Addresses>);
  m.def("_unuseHolds", [](long ticket) { unuseHolds(ticket); });
  // The list is the first argument here but the second in _setWaits, so the takes indices differ.
  m.def("_waitsOn", [](const std::vector<long>& blockers, long chain) {
    return waitsOn(chainsOf(blockers), chain);
  }, takes<1, Addresses>);
  m.def("_setWaits", [](long chain, const std::vector<long>& blockers) {
    setWaits(chain, chainsOf(blockers));
  }, takes<2, Addresses>);
  m.def("_holdsChanged", holdsChanged);
  m.def("_setWaitingForOperation", setWaitingForOperation);
  m.def("_callerNesting", callerNesting);
  m.def("_setWorkerOfNested", setWorkerOfNested);
  m.def("_waitForHolds", waitForHolds);

  m.type<SLock>()
      .init<>()
      .destructor()
      .def("acquire", &SLock::acquire)
      .def("release", &SLock::release);

  // Binds its own acquire and release, although it derives from SLock.
  m.type<Lock>()
      .derives<SLock>()
      .init<>()
      .destructor()
      .def("acquire", &Lock::acquire)
      .def("release", &Lock::release);

  // The lock argument may be null.
  m.type<Condition>()
      .init<SLock*>(nullable<1>)
      .destructor()
      .def("wait", &Condition::wait)
      .def("signal", &Condition::signal)
      .def("broadcast", &Condition::broadcast);

  m.type<EventLogSLock>()
      .init<>()
      .destructor()
      .def("logNewEvent_acquire", &EventLogSLock::logNewEvent_acquire)
      .def("logNewEvent_release", &EventLogSLock::logNewEvent_release)
      .def("handleNewEvents_acquire", &EventLogSLock::handleNewEvents_acquire)
      .def("handleNewEvents_release", &EventLogSLock::handleNewEvents_release);

  m.type<RWLock>()
      .init<>()
      .destructor()
      .def("read_acquire", &RWLock::read_acquire)
      .def("read_release", &RWLock::read_release)
      .def("write_acquire", &RWLock::write_acquire)
      .def("write_release", &RWLock::write_release)
      .def("write_pause", &RWLock::write_pause)
      .def("write_resume", &RWLock::write_resume)
      .def("nReaders", &RWLock::nReaders);
}

}  // namespace zem
