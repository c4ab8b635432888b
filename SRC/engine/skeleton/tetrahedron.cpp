/*
 * Measures a single tetrahedron given by its four corners: volume, planes, angles, barycentric
 * weights and the tests and energy that judge its shape. The functions keep no state and can be
 * called in any order. Faces, edges and their opposites come from shared index tables, and the
 * order of the corners matters, since it sets the sign of the volume.
 */
#include "engine/skeleton/tetrahedron.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace zem::tet {
namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();

/// 6 √2 (3/16)^(3/4), rounded down so that a regular tetrahedron's energy is not negative.
constexpr double regularTetrahedraFactor = 2.417782346602969;

std::array<Coord3D, 3> faceCorners(const Corners& p, int face) {
  return {p[faces[face][0]], p[faces[face][1]], p[faces[face][2]]};
}

/// The two sides of a face that leave one of its corners.
std::pair<Coord3D, Coord3D> sidesAt(const Corners& p, int face, int corner) {
  const auto& nodes = faces[face];
  const Coord3D& apex = p[nodes[corner]];
  return {p[nodes[(corner + 2) % 3]] - apex, p[nodes[(corner + 1) % 3]] - apex};
}

// Rounding can push a cosine just past 1, where an arc cosine is undefined. Values within epsilon
// of either end become exactly 1 or -1, which is what illegal() detects.
double clampedCosine(double x) {
  if (1 - x < epsilon) return 1;
  return 1 + x < epsilon ? -1 : x;
}

/// Of unit length, or zero for a face without area.
Coord3D faceNormal(const Corners& p, int face) {
  const auto [a, b, c] = faceCorners(p, face);
  const Coord3D normal = cross(c - b, a - b);
  const double length = norm(normal);
  // A zero normal is left undivided to avoid 0 / 0; a dihedral cosine taken from it is 0.
  return length == 0 ? normal : normal / length;
}

double cosBetweenFaces(const Coord3D& normal1, const Coord3D& normal2) {
  // Normals that both point outwards enclose the supplement of the angle inside, hence the minus.
  // In a regular tetrahedron their dot product is -1/3 and the result 1/3, about 70.5 degrees.
  return -clampedCosine(dot(normal1, normal2));
}

/// Whether 1 - cos² of some corner angle, or 1 - |cos| of some dihedral angle, is below its limit.
bool hasFlatAngle(const Corners& p, double cornerLimit, double dihedralLimit) {
  std::array<Coord3D, 4> normals;
  for (int face = 0; face < 4; ++face) {
    for (int corner = 0; corner < 3; ++corner) {
      // The squared cosine is near 1 for angles close to 0 and to 180 degrees alike, so one test
      // covers needles and flattened corners.
      if (1 - cosCornerAngleSquared(p, face, corner) < cornerLimit) return true;
    }
    normals[face] = faceNormal(p, face);
  }
  return std::ranges::any_of(edgeFaces, [&](const auto& pair) {
    return 1 - std::abs(cosBetweenFaces(normals[pair[0]], normals[pair[1]])) < dihedralLimit;
  });
}

}  // namespace

// Corners at the origin and the three unit points, in x, y, z order, give 1/6; swapping any two
// gives -1/6, which illegal() rejects.
double volume(const Corners& p) { return dot(p[1] - p[0], cross(p[2] - p[0], p[3] - p[0])) / 6; }

std::array<double, 4> barycentricCoords(const Corners& p, const Coord3D& point) {
  std::array<double, 4> weights;
  for (int node = 0; node < 4; ++node) {
    const auto [a, b, c] = faceCorners(p, oppFace[node]);
    weights[node] = dot(a - point, cross(b - point, c - point));
  }
  const double whole = weights[0] + weights[1] + weights[2] + weights[3];
  // Dividing by the sum cancels the missing factor 1/6 and the common sign, and makes the weights
  // add up to 1. The volume must not be zero.
  for (double& weight : weights) weight /= whole;
  return weights;
}

bool interior(const Corners& p, const Coord3D& point) {
  // Zero counts as inside, so a point on a face, edge or corner is interior.
  return std::ranges::all_of(barycentricCoords(p, point), [](double w) { return w >= 0; });
}

std::array<COrientedPlane, 4> getPlanes(const Corners& p) {
  std::array<COrientedPlane, 4> planes;
  for (int face = 0; face < 4; ++face) {
    const auto [a, b, c] = faceCorners(p, face);
    const Coord3D normal = faceNormal(p, face);
    // Any point of the face would give the offset; the mean of the corners favours none.
    planes[face] = {normal, dot(normal, (a + b + c) / 3)};
  }
  return planes;
}

// Both results are squared, the second being the distance between the midpoints of this edge and
// the opposite one. For the origin and unit points, nodes 0 and 1 give 1 and 0.75.
EdgeMeasures edgeLengthAndDiameter2(const Corners& p, int node0, int node1) {
  const auto [far0, far1] = edges[oppEdge[nodeNodeEdge[node0][node1]]];
  return {norm2(p[node1] - p[node0]), norm2((p[node0] + p[node1]) / 2 - (p[far0] + p[far1]) / 2)};
}

double cosCornerAngle(const Corners& p, int face, int corner) {
  const auto [a, b] = sidesAt(p, face, corner);
  return clampedCosine(dot(a, b) / (norm(a) * norm(b)));
}

double cosCornerAngleSquared(const Corners& p, int face, int corner) {
  const auto [a, b] = sidesAt(p, face, corner);
  const double x = dot(a, b) * dot(a, b) / (norm2(a) * norm2(b));
  return 1 - x < 2 * epsilon ? 1 : x;
}

double cosDihedralAngle(const Corners& p, int face1, int face2) {
  return cosBetweenFaces(faceNormal(p, face1), faceNormal(p, face2));
}

// By the formula of Van Oosterom and Strackee.
double solidCornerAngle(const Corners& p, int node) {
  const auto far = faceCorners(p, oppFace[node]);
  const Coord3D a = far[0] - p[node], b = far[1] - p[node], c = far[2] - p[node];
  const double tangent = dot(a, cross(b, c)) / (norm(a) * norm(b) * norm(c) + dot(a, b) * norm(c) +
                                                dot(a, c) * norm(b) + dot(b, c) * norm(a));
  // With a positive triple product, a negative tangent means a half angle above π/2, which atan
  // returns less π. Three perpendicular edges give tangent 1 and a solid angle of π/2.
  return 2 * (std::atan(tangent) + (tangent < 0 ? std::numbers::pi : 0));
}

// Only a cosine that was clamped comes this close.
bool illegal(const Corners& p) { return volume(p) <= 0 || hasFlatAngle(p, epsilon, epsilon); }

// Both limits mark the same angle, about 0.0014 radians from flat, because 1 - cos² is close to θ²
// and 1 - |cos| to θ²/2.
bool suspect(const Corners& p) { return hasFlatAngle(p, 2e-6, 1e-6); }

double energyShape(const Corners& p) {
  double squaredAreas = 0;
  for (int face = 0; face < 4; ++face) {
    const auto [a, b, c] = faceCorners(p, face);
    const double ab = norm2(a - b), ca = norm2(c - a), h = ab + ca - norm2(b - c);
    // Squared area from squared side lengths, without a root; abs() catches a slightly negative
    // result for a sliver.
    squaredAreas += std::abs(4 * ab * ca - h * h) / 16;
  }
  // The power 0.75 turns squared area into a volume, so size cancels out. The energy is about 0
  // for a regular tetrahedron, 1 for a flat one and above 1 for an inverted one.
  return 1 - volume(p) * regularTetrahedraFactor / std::pow(0.25 * squaredAreas, 0.75);
}

}  // namespace zem::tet
