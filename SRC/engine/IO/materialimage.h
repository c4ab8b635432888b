// A microstructure in the colours of its materials.
#pragma once

#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include "common/values/ccolor.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/imagebase.h"

namespace zem {

/// An entry for each category: the colour of its material's "Color" property, if it has both.
vtkSmartPointer<vtkLookupTable> getMaterialColorLookupTable(const CMicrostructure& microstructure,
                                                            const CColor& noColor,
                                                            const CColor& noMaterial);

/// The voxels in those colours, as they are now, in four bytes each: red, green, blue and alpha.
class MaterialImage final : public ImageBase {
public:
  /// Note that the colours come in the other order.
  MaterialImage(const CMicrostructure& microstructure, const CColor& noMaterial,
                const CColor& noColor);
};

}  // namespace zem
