// The triangles in which contours are traced: corners at real and at integer coordinates.
#pragma once

#include <array>

namespace zem {

struct ContourCellCoord {
  double x = 0, y = 0;
  int ix = 0, iy = 0;
};

struct ContourCellSkeleton {
  std::array<ContourCellCoord, 3> corners;
};

}  // namespace zem
