// The local numbering of a tetrahedron, which is VTK's, and the geometry of four points.
#pragma once

#include <array>
#include <cstddef>

#include "common/values/geometry.h"

namespace zem::tet {

template <std::size_t rows, std::size_t columns>
using Table = std::array<std::array<int, columns>, rows>;

/// The nodes of each edge, from its first to its second.
inline constexpr Table<6, 2> edges{{{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}}};
/// The nodes of each face. In this order its right-hand normal points out of a positive volume.
inline constexpr Table<4, 3> faces{{{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}}};

/// The face opposite each node.
inline constexpr std::array<int, 4> oppFace{1, 2, 0, 3};
/// The node opposite each face.
inline constexpr std::array<int, 4> oppNode{2, 0, 1, 3};
/// The edge opposite each edge.
inline constexpr std::array<int, 6> oppEdge{5, 3, 4, 1, 2, 0};

inline constexpr int noEdge = 12345;
/// The edge that joins two nodes.
inline constexpr Table<4, 4> nodeNodeEdge{
    {{noEdge, 0, 2, 3}, {0, noEdge, 1, 4}, {2, 1, noEdge, 5}, {3, 4, 5, noEdge}}};
/// The nodes of each edge, in ascending order.
inline constexpr Table<6, 2> edgeNodes{{{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}};
/// The faces that meet at each edge.
inline constexpr Table<6, 2> edgeFaces{{{0, 3}, {1, 3}, {2, 3}, {0, 2}, {0, 1}, {1, 2}}};
/// The edges of each face: edge k joins the face's nodes k and k + 1.
inline constexpr Table<4, 3> faceEdges{{{0, 4, 3}, {1, 5, 4}, {2, 3, 5}, {2, 1, 0}}};
/// The edges that meet at each node.
inline constexpr Table<4, 3> nodeEdges{{{0, 2, 3}, {0, 1, 4}, {1, 2, 5}, {3, 4, 5}}};
/// The faces that meet at each node.
inline constexpr Table<4, 3> nodeFaces{{{0, 2, 3}, {0, 1, 3}, {1, 2, 3}, {0, 1, 2}}};

/// The face on the other side of one of a face's edges.
constexpr int getOtherFaceIndex(int face, int edge) {
  return edgeFaces[edge][0] != face ? edgeFaces[edge][0] : edgeFaces[edge][1];
}

/// The positions of nodes 0 to 3. No function here checks a local number.
using Corners = std::array<Coord3D, 4>;

/// Positive if corners 0, 1 and 2 run counter-clockwise as seen from corner 3.
double volume(const Corners& p);

/// The weights of the corners whose sum is the point; exact at a corner, and not finite if the
/// tetrahedron is flat.
std::array<double, 4> barycentricCoords(const Corners& p, const Coord3D& point);
/// Whether the point is inside or on the boundary.
bool interior(const Corners& p, const Coord3D& point);

/// The planes of the faces, with unit normals. A positive volume is on the inner side of them all.
std::array<COrientedPlane, 4> getPlanes(const Corners& p);

struct EdgeMeasures {
  double length2;    ///< squared
  double diameter2;  ///< the squared distance from its midpoint to that of the opposite edge
};
EdgeMeasures edgeLengthAndDiameter2(const Corners& p, int node0, int node1);

// A cosine within rounding of 1 or -1 is made exactly that. `corner` counts within the face.
double cosCornerAngle(const Corners& p, int face, int corner);
double cosCornerAngleSquared(const Corners& p, int face, int corner);
/// Of the interior angle: 1/3 in a regular tetrahedron.
double cosDihedralAngle(const Corners& p, int face1, int face2);
/// In steradians.
double solidCornerAngle(const Corners& p, int node);

/// Whether the volume is not positive, or some corner or dihedral angle is 0 or π.
bool illegal(const Corners& p);
/// Whether some corner or dihedral angle is within 0.08° of 0 or π, whatever the volume's sign.
bool suspect(const Corners& p);
/// 0 for a regular tetrahedron, 1 for a flat one, and more for an inverted one.
double energyShape(const Corners& p);

}  // namespace zem::tet
