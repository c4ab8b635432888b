// The cost of a call through the binding frame, against that of a function of the interpreter.
#include <Python.h>

#include <benchmark/benchmark.h>

#include "common/python/pyref.h"
#include "common/python/pythonlock.h"
#include "common/runtime/printing.h"

namespace zem {
namespace {

// The call is pasted into the loop body, so it must fit on one line and use only the names that
// run() sets up.
void pythonCall(benchmark::State& state, const char* call) {
  constexpr int batch = 100'000;
  const std::string script = concat(
      "def run():\n"
      "    from math import hypot\n"
      "    from radare.SWIG.common.geometry import COrientedPlane\n"
      "    from radare.SWIG.common.geometry_mod import COrientedPlane_getOffset\n"
      "    plane = COrientedPlane((0, 0, 1), 2)\n"
      "    for _ in xrange(",
      batch, "): ", call, "\nrun()\n");
  const PyLock lock;
  // Each pass counts as 100,000 iterations, so the reported time is for one call, including its
  // share of the loop, the compilation and the imports.
  while (state.KeepRunningBatch(batch)) {
    // After SkipWithError, KeepRunningBatch returns false, which ends the loop.
    if (PyRun_SimpleString(script.c_str()) != 0) state.SkipWithError("the script failed");
  }
}

BENCHMARK_CAPTURE(pythonCall, hypot, "hypot(3., 4.)");
BENCHMARK_CAPTURE(pythonCall, nativeFunction, "COrientedPlane_getOffset(plane)");
BENCHMARK_CAPTURE(pythonCall, shadowMethod, "plane.getOffset()");

}  // namespace
}  // namespace zem
