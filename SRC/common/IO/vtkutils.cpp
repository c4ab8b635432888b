/*
 * Prepares VTK's rendering, guards the boundary between VTK's pipeline and code that throws, and
 * copies small amounts of data into and out of VTK objects. initialize_vtk may be called again,
 * since its factory set-up runs once. runInPipeline turns an exception into an error report and a
 * false result.
 */
#include "common/IO/vtkutils.h"

#include <Python.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include <vtkAutoInit.h>
#include <vtkCell.h>
#include <vtkDoubleArray.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkTimerLog.h>

#include "common/python/pythonlock.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/zemerror.h"

// These declare functions that VTK defines at global scope, so they must stand outside the
// namespace.
VTK_AUTOINIT_DECLARE(vtkRenderingOpenGL2)
VTK_AUTOINIT_DECLARE(vtkRenderingContextOpenGL2)
VTK_AUTOINIT_DECLARE(vtkRenderingVolumeOpenGL2)
VTK_AUTOINIT_DECLARE(vtkRenderingFreeType)

namespace zem {

void initialize_vtk() {
  static std::once_flag once;
  std::call_once(once, [] {
    vtkRenderingOpenGL2_AutoInit_Construct();
    vtkRenderingContextOpenGL2_AutoInit_Construct();
    vtkRenderingVolumeOpenGL2_AutoInit_Construct();
    vtkRenderingFreeType_AutoInit_Construct();
    // VTK's timer log is one buffer for the process, whose entries every render writes without a
    // lock: windows that draw at once on several threads wrote the same entry's name at once.
    vtkTimerLog::LoggingOff();
  });
  // Outside the once, so each call sets this global mode again.
  vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
}

bool runInPipeline(vtkObject& algorithm, const std::function<bool()>& work) {
  const NoCancellation noCancellation;
  try {
    return work();
  } catch (const std::exception& error) {
    vtkErrorWithObjectMacro(&algorithm, << error.what());
  } catch (const PythonError&) {
    // The Python calls below need the interpreter lock. Writing the error also clears it, so it
    // cannot surface in later Python code.
    const PyLock lock;
    if (PyErr_Occurred()) PyErr_WriteUnraisable(Py_None);
  }
  return false;
}

vtkSmartPointer<vtkDoubleArray> fillDataArray(std::span<const double> values) {
  auto array = vtkSmartPointer<vtkDoubleArray>::New();
  array->SetNumberOfValues(std::ssize(values));
  std::ranges::copy(values, array->GetPointer(0));
  return array;
}

std::array<double, 2> getDataArrayRange(vtkDataArray& array) {
  std::array<double, 2> range;
  array.GetRange(range.data(), 0);
  return range;
}

Coord3D cell2coord(vtkCell& cell) {
  Coord3D lowest = Coord3D::generate([](int) { return std::numeric_limits<double>::max(); });
  for (vtkIdType i = 0; i < cell.GetNumberOfPoints(); ++i) {
    const double* point = cell.GetPoints()->GetPoint(i);
    // Each axis is minimised by itself: points (1, 5, 0) and (3, 2, 4) give (1, 2, 0), which is
    // neither of them.
    lowest = Coord3D::generate([&](int axis) { return std::min(lowest[axis], point[axis]); });
  }
  return lowest;
}

}  // namespace zem
