// Starting VTK, and moving small amounts of data in and out of its objects.
#pragma once

#include <array>
#include <functional>
#include <span>

#include <vtkSmartPointer.h>

#include "common/values/coord.h"

class vtkCell;
class vtkDataArray;
class vtkDoubleArray;
class vtkObject;

namespace zem {

/// Makes VTK's rendering classes give their OpenGL and FreeType implementations, and has lines
/// drawn in front of the faces that they lie in. Needs no display.
void initialize_vtk();
/// Nothing needs doing on this platform.
inline void initialize_X11() {}

/// For code that VTK calls, since nothing may unwind through VTK. Gives what `work` gives; if that
/// throws, reports the error in the algorithm's name and gives false. Cancellation is put off.
bool runInPipeline(vtkObject& algorithm, const std::function<bool()>& work);

/// From the three numbers that VTK points to.
inline Coord3D toCoord(const double* p) { return {p[0], p[1], p[2]}; }
/// An array of one component.
vtkSmartPointer<vtkDoubleArray> fillDataArray(std::span<const double> values);
/// The least and the greatest value of component 0.
std::array<double, 2> getDataArrayRange(vtkDataArray& array);
/// The lowest corner of the cell's bounding box; the largest double thrice if it has no points.
Coord3D cell2coord(vtkCell& cell);

}  // namespace zem
