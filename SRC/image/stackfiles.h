// Images as stacks of files, one for each z. The top row of a picture has the largest y.
#pragma once

#include <span>
#include <string>

#include "image/rgbdata.h"

namespace zem {

/// The RGB data of these files, one picture each: PNG, TIFF, BMP, PNM, JPEG, SLC, GE Signa and
/// Radiance HDR, and by its suffix MetaImage. Deeper samples are scaled down to bytes, and
/// alpha is dropped. Throws an ErrUserError that names the file if one is missing, is not a regular
/// file, is damaged, claims more than it holds, holds several pictures, or differs in format or
/// size from the first; an ErrResourceShortage that names the files if the stack does not fit.
vtkSmartPointer<vtkImageData> readStack(std::span<const std::string> files);

/// The format is "bmp", "jpg", "png", "pnm", "ps" or "tiff". The pattern has one of printf's
/// integer conversions, for z, and no other. Anything else, or a failure to write, is an
/// ErrUserError.
void writeStack(vtkImageData& data, const std::string& pattern, const std::string& format);

}  // namespace zem
