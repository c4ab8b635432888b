#pragma once

namespace zem {

/// Puts a C++ program where library code always is: in a process whose interpreter has run
/// radare.start(), and without the interpreter lock.
void startPython();

}  // namespace zem
