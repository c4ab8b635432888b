#include "SWIG3D/frame/module.h"
#include "common/boundary/homogregionstats.h"
#include "common/boundary/protovsbnode.h"
#include "common/boundary/signature.h"

namespace zem {

ZEM_MODULE(voxelsetboundary_mod, m) {
  m.def("initializeProtoNodes", initializeProtoNodes);
  m.def("printHomogRegionStats", printHomogRegionStats);
  m.def("printSig", printSig);

  // Python may write these, so they are copies: the geometry must not change with them.
  static VoxelSignature voxels[] = {vox000, vox100, vox010, vox110, vox001, vox101, vox011, vox111};
  for (VoxelSignature& voxel : voxels) m.variable(printSig(voxel).c_str(), voxel);
}

}  // namespace zem
