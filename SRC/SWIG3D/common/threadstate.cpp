/*
 * Binds thread states, their ids and the progress objects they own, along with calls to cancel a
 * thread or test for cancellation. A state can be found for a thread, and its progress objects are
 * then reached by name under the progress lock methods.
 */
#include "common/runtime/threadstate.h"

#include "SWIG3D/frame/module.h"
#include "common/progress/progress.h"
#include "common/python/pythonlock.h"

namespace zem {

ZEM_MODULE(threadstate_mod, m) {
  // Bound as a variable, not a function, so Python works on the native flag itself.
  m.variable("threading_enabled", threading_enabled);

  m.def("initThreadState", initThreadState);
  m.def("findThreadState", findThreadState);
  m.def("findThreadNumber", findThreadNumber);
  m.def("nThreadStates", nThreadStates);
  m.def("mainthread_query", mainthread_query);
  m.def("mainthread_delete", mainthread_delete);
  m.def("textMode", textMode);
  m.def("cancelThread", cancelThread);
  m.def("testcancel", testcancel);
  m.def("getProgress", getProgress, returns<Face>);

  m.type<ZEMThreadID>()
      .init<>()
      .repr()
      .def("__eq__", &ZEMThreadID::operator==);

  // get_thread_ID takes its state by pointer so that a null state gives a null result instead of a
  // dereference. Otherwise it passes the address of the state's own id.
  m.type<ZEMThreadState>()
      .init<>()
      .destructor()
      .def("__eq__", &ZEMThreadState::operator==)
      .def("id", &ZEMThreadState::id)
      .def("get_thread_ID",
           [](const ZEMThreadState* state) { return state ? &state->get_thread_ID() : nullptr; },
           nullable<1>)
      .def("getProgress", &ZEMThreadState::getProgress, returns<Face>)
      .def("findProgress", &ZEMThreadState::findProgress, returns<Face>)
      .def("getProgressNames", &ZEMThreadState::getProgressNames)
      .def("impedeProgress", &ZEMThreadState::impedeProgress)
      .def("acquireProgressLock", &ZEMThreadState::acquireProgressLock)
      .def("releaseProgressLock", &ZEMThreadState::releaseProgressLock);
}

}  // namespace zem
