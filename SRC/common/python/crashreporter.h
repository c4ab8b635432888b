// The crash reporter, which lets the application layer dump its state at a fatal signal.
#pragma once

#include "common/python/pyref.h"

namespace zem {

/// Stores the dumper, which will be called with the name of the signal. Installs no handler.
void initDebug(PyRef dumper);

/// From now on SIGBUS, SIGINT and SIGSEGV call the dumper, write a message and abort. Calls nest.
void installSignals_();
/// Undoes one installSignals_(); the last puts the earlier handlers back.
void restoreSignals_();

}  // namespace zem
