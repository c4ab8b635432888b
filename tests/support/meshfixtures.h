// Meshes to test with, and fields on them.
#pragma once

#include <functional>
#include <memory>

#include "engine/mesh/edgeset.h"
#include "engine/mesh/meshbuilding.h"
#include "support/skeletonfixtures.h"

namespace zem {

/// Of TET4_4 elements for order 1, and of TET4_10 for order 2.
std::unique_ptr<FEMesh> makeMesh(CSkeletonBase& skeleton, int order = 2,
                                 const MaterialChooser& materialOf = {});

/// Gives the field these values at every function node, and first defines it where it is not.
void setField(FEMesh& mesh, const Field& field,
              const std::function<double(const Coord3D& position, int component)>& value);

/// Adds interface elements all over one side of the box. Their normals point outwards, and the
/// element behind each is its front bulk.
FaceSet addSide(FEMesh& mesh, int axis, bool upper);

/// A quadratic mesh of the jittered grid, as a base for test fixtures.
struct JitteredMesh : JitteredGrid {
  std::unique_ptr<FEMesh> mesh = makeMesh(*skeleton);
};

}  // namespace zem
