// Building a finite-element mesh from a skeleton.
#pragma once

#include <functional>

#include "engine/mesh/femesh.h"

namespace zem {

/// The material for the element that is made from a skeleton element. May be null.
using MaterialChooser = std::function<const Material*(const CSkeletonElement&)>;

/// Cleans the skeleton up and fills an empty mesh, from where the skeleton's nodes are now.
/// Function node i and element i are made from the skeleton's node i and element i; the nodes on
/// edges come after those, as the elements first need them. Without a chooser the elements have no
/// material.
///
/// Throws ErrProgrammingError if the mesh has nodes or the master element is no tetrahedron. A stop
/// of the progress "Building mesh" throws ErrInterrupted, and leaves what was built so far.
void populate_femesh(CSkeletonBase& skeleton, FEMesh& mesh, const MasterElement& master,
                     const MaterialChooser& materialOf = {});

/// The same with that material everywhere, or for null with each skeleton element's own.
void populateWithMaterial(CSkeletonBase& skeleton, FEMesh& mesh, const MasterElement& master,
                          const Material* material);

}  // namespace zem
