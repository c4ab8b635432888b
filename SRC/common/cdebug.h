// Deliberate errors, crashes and busy work, for trying out how the application layer copes.
#pragma once

namespace zem {

/// Throws ErrProgrammingError.
[[noreturn]] void throwException();
/// Provokes an AttributeError in Python, and relays it.
void throwPythonException();
/// Calls throwException through Python, and relays the error that comes back.
void throwPythonCException();

/// Sleeps, and then ends the process by an illegal instruction.
[[noreturn]] void segfault(int seconds);

/// Drives the progress "SpinCycle" through n steps as fast as it can, or until it is stopped.
void spinCycle(int n);

/// Prints the objects that VTK counts as alive, if it was built to count them.
void vtkLeakCheck();

}  // namespace zem
