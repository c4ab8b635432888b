// Starting VTK, and moving small amounts of data in and out of its objects.
#pragma once

#include <array>
#include <span>

#include <vtkSmartPointer.h>

#include "common/values/coord.h"

class vtkCell;
class vtkDataArray;
class vtkDoubleArray;

namespace zem {

/// Makes VTK's rendering classes give their OpenGL and FreeType implementations, and has lines
/// drawn in front of the faces that they lie in. Needs no display.
void initialize_vtk();
/// Nothing needs doing on this platform.
inline void initialize_X11() {}

/// An array of one component.
vtkSmartPointer<vtkDoubleArray> fillDataArray(std::span<const double> values);
/// The least and the greatest value of component 0.
std::array<double, 2> getDataArrayRange(vtkDataArray& array);
/// The lowest corner of the cell's bounding box; the largest double thrice if it has no points.
Coord3D cell2coord(vtkCell& cell);

}  // namespace zem
