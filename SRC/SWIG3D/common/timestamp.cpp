#include "common/runtime/timestamp.h"

#include "SWIG3D/frame/module.h"

namespace zem {
namespace {

// The stamp that cvar.timeZero lends, which Python therefore cannot free. It must stay zero, since
// Python compares stamps against it; it is not const only because Python may backdate it, which
// leaves it so.
TimeStamp zero = timeZero;

/// The stamp, unless it is the one that cvar.timeZero lends.
TimeStamp& changeable(TimeStamp& stamp) {
  if (&stamp == &zero) throw ErrProgrammingError("timeZero cannot be changed");
  return stamp;
}

}  // namespace

ZEM_MODULE(timestamp_mod, m) {
  m.readonlyVariable("timeZero", zero);

  m.def("currentTime", currentTime);

  m.type<TimeStamp>()
      .init<>()
      .destructor()
      .repr()
      .def("__cmp__", [](const TimeStamp& a, const TimeStamp& b) { return (a > b) - (a < b); })
      .def("increment", [](TimeStamp& stamp) { ++changeable(stamp); })
      .def("cloneAndIncrement", [](TimeStamp& stamp) { return changeable(stamp).cloneAndIncrement(); })
      .def("clone", &TimeStamp::clone)
      .def("backdate", &TimeStamp::backdate)
      .def("time", &TimeStamp::time)
      .def("epoch", &TimeStamp::epoch);
}

}  // namespace zem
