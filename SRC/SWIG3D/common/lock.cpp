#include "common/runtime/lock.h"

#include "SWIG3D/frame/module.h"
#include "common/runtime/switchablelocks.h"

namespace zem {

ZEM_MODULE(lock_mod, m) {
  m.def("disableLocks", disableLocks);
  m.def("enableLocks", enableLocks);

  m.type<SLock>()
      .init<>()
      .destructor()
      .def("acquire", &SLock::acquire)
      .def("release", &SLock::release);

  m.type<Lock>()
      .derives<SLock>()
      .init<>()
      .destructor()
      .def("acquire", &Lock::acquire)
      .def("release", &Lock::release);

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
