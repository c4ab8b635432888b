/*
 * Publishes a voxel filter that Python makes from a string.
 */
#include "engine/material/materialvoxelfilter.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(materialvoxelfilter_mod, m) {
  m.type<VoxelMaterialFilter>().derives<VoxelFilter>().init<std::string>();
}

}  // namespace zem
