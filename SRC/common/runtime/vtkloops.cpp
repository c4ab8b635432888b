// VTK's header of its loops is not C++20 (a constructor named with its template's arguments), so
// this file alone is built as C++17; it includes nothing of ours.
#include <vtkSMPTools.h>

namespace zem {

/// From now on VTK's loops run on their caller, from the library's load on.
void runVtkLoopsOnTheirCaller() { vtkSMPTools::SetBackend("Sequential"); }

}  // namespace zem
