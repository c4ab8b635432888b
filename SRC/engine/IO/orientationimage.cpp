/*
 * Takes both sizes from the microstructure at each call, returning references that must not be
 * used after it is freed.
 */
#include "engine/IO/orientationimage.h"

#include <iostream>

namespace zem {

const Coord3D& OrientationImage::size() const {
  const Coord3D& size = microstructure_.require("microstructure").size();
  std::cerr << "OrientationImage::size: size=" << size << std::endl;
  return size;
}

const ICoord3D& OrientationImage::sizeInPixels() const {
  return microstructure_.require("microstructure").sizeInPixels();
}

}  // namespace zem
