/*
 * Checks in a child process that a crash signal is reported and ends in an abort while one of two
 * nested installs remains.
 */
#include "common/python/crashreporter.h"

#include <csignal>

#include <gtest/gtest.h>

namespace zem {
namespace {

TEST(CrashReporterDeathTest, DumpsAndAbortsUntilTheLastRestore) {
  const auto earlier = std::signal(SIGINT, SIG_IGN);
  installSignals_();
  installSignals_();
  restoreSignals_();
  EXPECT_EXIT(std::raise(SIGBUS), testing::KilledBySignal(SIGABRT),
              "Bus Error, in this Python code:\n--\\*00\\*-- cdebug: Bus Error: aborting\n");
  restoreSignals_();
  // signal() returns the handler it replaces.
  EXPECT_EQ(std::signal(SIGINT, earlier), SIG_IGN);
}

}  // namespace
}  // namespace zem
