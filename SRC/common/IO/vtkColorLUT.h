// Colour lookup tables, built entry by entry.
#pragma once

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include "common/runtime/zemerror.h"

namespace zem {

/// A table with VTK's defaults.
inline vtkSmartPointer<vtkLookupTable> New() { return vtkSmartPointer<vtkLookupTable>::New(); }

/// A table has at least two.
inline void SetNumberOfColors(vtkLookupTable& table, int n) { table.SetNumberOfColors(n); }

/// The channels go from 0 to 1. An index outside the table throws ErrBadIndex.
inline void SetTableValue(vtkLookupTable& table, int i, double red, double green, double blue,
                          double alpha) {
  table.SetTableValue(checkedIndex(i, table.GetNumberOfColors()), red, green, blue, alpha);
}

}  // namespace zem
