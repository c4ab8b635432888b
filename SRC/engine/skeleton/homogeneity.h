// The homogeneity and energy of any four points, whether or not they are an element.
//
//   const VoxelSetBoundaries& vsbs = skeleton.buildVSBs();
//   parallelFor(n, grain, [&](auto i) { energy[i] = energyTotal(vsbs, candidate[i], alpha); });
//
// Corners are in physical units. Nothing is cached, so any number of threads may call these.
#pragma once

#include <concepts>

#include "common/boundary/voxelsetboundaries.h"
#include "engine/skeleton/homogeneitycache.h"
#include "engine/skeleton/tetrahedron.h"

namespace zem {

/// In voxels. A category with no more than rounding leaves, about 1e-12 of the whole, is not
/// listed.
CategoryVolumes categoryVolumes(const VoxelSetBoundaries& vsbs, const tet::Corners& corners);

/// Exactly 1 inside one category. Of categories with equal volumes the lowest is dominant. An
/// illegal tetrahedron has 0 and no category; one outside the voxels has 0 and category 0.
HomogeneityData c_homogeneity(const VoxelSetBoundaries& vsbs, const tet::Corners& corners);

/// (1 - alpha) * shape energy + alpha * homogeneity energy, with the HomogeneityData that
/// `homogeneity()` gives. A term without weight is not computed.
template <std::invocable Homogeneity>
double energyTotal(const tet::Corners& corners, double alpha, const Homogeneity& homogeneity) {
  if (alpha == 0) return tet::energyShape(corners);
  const double energy = homogeneity().energy();
  return alpha == 1 ? energy : (1 - alpha) * tet::energyShape(corners) + alpha * energy;
}

inline double energyTotal(const VoxelSetBoundaries& vsbs, const tet::Corners& corners,
                          double alpha) {
  return energyTotal(corners, alpha, [&] { return c_homogeneity(vsbs, corners); });
}

}  // namespace zem
