#include "common/runtime/timestamp.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(timestamp_mod, m) {
  // A copy, since nothing keeps Python from advancing a stamp that it was lent.
  static TimeStamp zero = timeZero;
  m.readonlyVariable("timeZero", zero);

  m.def("currentTime", currentTime);

  m.type<TimeStamp>()
      .init<>()
      .destructor()
      .repr()
      .def("__cmp__", [](const TimeStamp& a, const TimeStamp& b) { return (a > b) - (a < b); })
      .def("increment", &TimeStamp::operator++)
      .def("cloneAndIncrement", &TimeStamp::cloneAndIncrement)
      .def("clone", &TimeStamp::clone)
      .def("backdate", &TimeStamp::backdate)
      .def("time", &TimeStamp::time)
      .def("epoch", &TimeStamp::epoch);
}

}  // namespace zem
