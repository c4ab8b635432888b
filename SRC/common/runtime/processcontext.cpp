/*
 * Keeps process-wide state in file-local variables: the two flags are atomic, so threads may read
 * and set them at once, while the command line is unguarded and must be stored before other
 * threads read it.
 */
#include "common/runtime/processcontext.h"

#include <atomic>

namespace zem {
namespace {

std::vector<std::string> commandLine;
std::atomic<bool> mainLoopRunning = false;
std::atomic<bool> debugMode = false;

}  // namespace

void init_argv(std::vector<std::string> arguments) {
  commandLine = std::move(arguments);
  if (commandLine.size() == 1) commandLine.front().assign(11, ' ');
}

const std::vector<std::string>& get_argv() { return commandLine; }

int get_argc() { return static_cast<int>(commandLine.size()); }

bool getMainLoop() { return mainLoopRunning; }

void setMainLoop(bool running) { mainLoopRunning = running; }

bool debug() { return debugMode; }

void setDebugMode(bool on) { debugMode = on; }

}  // namespace zem
