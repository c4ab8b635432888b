// Grouping the voxels of a microstructure by the colours of an image.
#pragma once

#include <string>
#include <string_view>

#include "image/zemimage3d.h"

namespace zem {

/// Adds the active voxels of each colour to the group that the template names for it, which is made
/// if need be. "%c" stands for the colour, such as #ff0000, and "%n" for its number, from 0 in
/// CColor's order: white first, black last.
///
/// Returns the name of the last group made; nothing if it made none, or was stopped. The groups of
/// a stopped run stay, filled or not. The calling thread must have a progress named "AutoGroup".
std::string autogroup(CMicrostructure& microstructure, const ZEMImage3D& image,
                      const std::string& nameTemplate);

/// The text with each occurrence of a pattern, which is not empty, replaced.
std::string substitute(std::string text, std::string_view pattern, std::string_view replacement);

}  // namespace zem
