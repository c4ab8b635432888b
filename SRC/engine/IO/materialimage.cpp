/*
 * Colours a microstructure in two steps: a lookup table gets one entry per category, then each
 * voxel copies the four bytes of its category's entry into the image. Materials are thus consulted
 * once per category, not once per voxel, and later changes to them do not reach a finished image.
 */
#include "engine/IO/materialimage.h"

#include <algorithm>

#include "engine/material/materialattribute.h"
#include "engine/property/color/color.h"

namespace zem {
namespace {

const CColor& colorOf(const Material& material, const CColor& noColor) {
  // The cast gives null both for a missing property and for one of another class, so either case
  // falls back to noColor. The result refers into the property or to the argument, and must not
  // outlive it.
  const auto* const property = dynamic_cast<ColorProp*>(material.findProperty(ColorProp::type));
  return property ? property->color() : noColor;
}

vtkSmartPointer<vtkImageData> paint(const CMicrostructure& microstructure, vtkLookupTable& table) {
  constexpr int channels = 4;
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(microstructure.sizeInPixels().data());
  image->AllocateScalars(VTK_UNSIGNED_CHAR, channels);
  auto* voxel = static_cast<unsigned char*>(image->GetScalarPointer());
  const unsigned char* const palette = table.GetPointer(0);
  microstructure.getCategoryMap().visitValues([&](auto categories) {
    for (const int category : categories) {
      // Category 3 starts at byte 12 of the palette. The copy returns the end of what it wrote, so
      // voxels are filled consecutively and the categories must come in VTK's order, x fastest.
      voxel = std::copy_n(palette + channels * category, channels, voxel);
    }
  });
  return image;
}

}  // namespace

vtkSmartPointer<vtkLookupTable> getMaterialColorLookupTable(const CMicrostructure& microstructure,
                                                            const CColor& noColor,
                                                            const CColor& noMaterial) {
  const int count = microstructure.nCategories();
  auto table = vtkSmartPointer<vtkLookupTable>::New();
  table->SetNumberOfTableValues(count);
  // With this range category i maps to entry i: five categories span 0 to 4.
  table->SetTableRange(0, count - 1);
  for (int i = 0; i < count; ++i) {
    const Material* const material = getMaterialFromCategory(microstructure, i);
    const CColor& color = material ? colorOf(*material, noColor) : noMaterial;
    table->SetTableValue(i, color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha());
  }
  return table;
}

// The temporary table lives until paint() has returned, which is long enough because the bytes are
// copied.
MaterialImage::MaterialImage(const CMicrostructure& microstructure, const CColor& noMaterial,
                             const CColor& noColor)
    : ImageBase(
          paint(microstructure, *getMaterialColorLookupTable(microstructure, noColor, noMaterial)),
          microstructure.size()) {}

}  // namespace zem
