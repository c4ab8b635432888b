// Measurements of a solution on a boundary.
#pragma once

#include "engine/mesh/edgeset.h"

namespace zem {

/// The integral of the flux times the faces' own normals, whether or not the set has them reversed.
/// The flux is that of each face's front bulk element. Zero for an empty set. Throws ErrSetupError
/// for an element that is no face, or has no bulk element.
OutputValue integrateFlux(const FEMesh& mesh, const Flux& flux, const SubDimensionalSet& set);

/// The mean over the set's area or length. NaN for an empty set.
OutputValue averageField(const FEMesh& mesh, const Field& field, const SubDimensionalSet& set);

}  // namespace zem
