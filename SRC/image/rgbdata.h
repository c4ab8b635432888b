// VTK image data of three bytes for each voxel.
#pragma once

#include <array>
#include <span>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include "common/values/ccolor.h"
#include "common/values/coord.h"

namespace zem {

/// Red, green and blue.
using Pixel = std::array<unsigned char, 3>;

inline CColor colorOf(const Pixel& p) { return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}; }

/// Data whose pixels are yet to be set. Throws ErrUserError unless the counts are positive and
/// make a possible grid, or ErrResourceShortage.
vtkSmartPointer<vtkImageData> newRGBData(const ICoord3D& counts);

/// The pixels of such data: x fastest, then y, then z.
std::span<Pixel> pixelsOf(vtkImageData& data);

}  // namespace zem
