/*
 * Keeps one debug stream for the process under one lock, with a flag that carries over between
 * writes whether the next text starts a line.
 */
#include "common/runtime/debugfile.h"

#include <fstream>

#include "common/runtime/lock.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

RecordLock debugfilelock;
std::ofstream debugfile;
bool lastNL = true;

}  // namespace

void openDebugFile_(const std::string& name) {
  // Declared before the key, so it ends after it: cancellation stays off until the lock is
  // released.
  const NoCancellation noCancellation;
  const KeyHolder key(debugfilelock);
  std::ofstream opened(name);
  if (!opened) throw ErrUserError(concat("Cannot open the debug file ", name));
  // Reached only once the new file is open, so a failure leaves the old one in use.
  debugfile = std::move(opened);
  lastNL = true;
  printErrorLine("************ Opening debug file ", name, " ************");
}

void writeDebugFile_(std::string_view text, std::string_view file, int line) {
  const NoCancellation noCancellation;
  const KeyHolder key(debugfilelock);
  if (!debugfile.is_open()) return;
  if (lastNL) debugfile << file << '(' << line << "):\t ";
  debugfile << text << std::flush;
  // Writing "a" and then "b\n" gives one line with one prefix.
  lastNL = text.ends_with('\n');
}

void closeDebugFile_() {
  const NoCancellation noCancellation;
  const KeyHolder key(debugfilelock);
  debugfile.close();
}

}  // namespace zem
