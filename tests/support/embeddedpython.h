#pragma once

#include <string>
#include <utility>

namespace zem {

/// Puts a C++ program where library code always is: in a process whose interpreter has run
/// radare.start(), and without the interpreter lock.
void startPython();

/// The class name and the text of the pending Python exception, which it clears; empty if none is
/// pending.
std::pair<std::string, std::string> pendingException();

}  // namespace zem
