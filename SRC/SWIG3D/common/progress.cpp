/*
 * Binds progress objects, which Python can look up, update, stop and tie to a progress bar. No
 * kind declares a constructor or destructor: Python gets them from getProgress or the find
 * functions and gives them up through delete_Progress.
 */
#include "common/progress/progress.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(progress_mod, m) {
  m.constant("DEFINITE", DEFINITE);
  m.constant("LOGDEFINITE", LOGDEFINITE);
  m.constant("INDEFINITE", INDEFINITE);

  m.def("getProgress", getProgress, returns<Face>);
  m.def("findProgress", findProgress, returns<Face>);
  m.def("findProgressByID", findProgressByID, returns<Face>);
  // Null is accepted as the argument.
  m.def("delete_Progress", deleteProgress, nullable<1>);

  // Equality and hash both use the id and must stay in step. Two Python objects for the progress
  // with id 7 are equal and hash alike, so they act as one dictionary key.
  m.type<Progress>()
      .def("__eq__", [](const Progress& a, const Progress& b) { return a.id() == b.id(); })
      .def("__hash__", &Progress::id)
      .def("id", &Progress::id)
      .def("name", &Progress::name)
      .def("message", &Progress::message)
      .def("setMessage", &Progress::setMessage)
      .def("setFraction", &Progress::setFraction)
      .def("started", &Progress::started)
      .def("finish", &Progress::finish)
      .def("finished", &Progress::finished)
      .def("stop", &Progress::stop)
      .def("stopped", &Progress::stopped)
      .def("setProgressBar", &Progress::setProgressBar)
      .def("hasProgressBar", &Progress::hasProgressBar)
      .def("disconnectBar", &Progress::disconnectBar)
      .def("acquireThreadLock", &Progress::acquireThreadLock)
      .def("releaseThreadLock", &Progress::releaseThreadLock);

  m.type<DefiniteProgress>()
      .derives<Progress>()
      .def("getFraction", &DefiniteProgress::getFraction);

  // Names both the direct base and the base above it.
  m.type<LogDefiniteProgress>()
      .derives<DefiniteProgress, Progress>()
      .def("setRange", &LogDefiniteProgress::setRange);

  m.type<IndefiniteProgress>()
      .derives<Progress>()
      .def("pulse", &IndefiniteProgress::pulse)
      .def("pulsecount", &IndefiniteProgress::pulsecount);
}

}  // namespace zem
