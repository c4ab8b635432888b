/*
 * Runs the registered benchmarks, starting Python only once the arguments are accepted.
 */
#include <benchmark/benchmark.h>

#include "support/embeddedpython.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zem::startPython();
  benchmark::RunSpecifiedBenchmarks();
}
