/*
 * Checks the index tables and the measures of a single tetrahedron given by its four corners. The
 * tables are held against those of VTK and against each other, the measures against known values
 * or a second way to compute them. The last test pins down between which shapes a tetrahedron
 * becomes suspect or illegal.
 */
#include "engine/skeleton/tetrahedron.h"

#include <algorithm>
#include <numbers>

#include <gtest/gtest.h>
#include <vtkTetra.h>

namespace zem::tet {
namespace {

using std::numbers::pi;

// These are alternate corners of a cube of side 2, so each edge is a diagonal of a cube face with
// the squared length 4 + 4 = 8.
constexpr Corners regular{{{1, 1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, 1}}};
constexpr Corners scalene{{{0.1, 0, 0.2}, {2, 0.3, 0}, {0.4, 1, 0.1}, {3, 0.5, 1.5}}};

// Asks for exactly one occurrence, so a row that repeats an entry fails too.
bool has(const auto& row, int value) { return std::ranges::count(row, value) == 1; }

TEST(Tetrahedron, TablesFollowFromThoseOfVtk) {
  for (int e = 0; e < 6; ++e) {
    const auto [a, b] = edges[e];
    EXPECT_TRUE(std::equal(edges[e].begin(), edges[e].end(), vtkTetra::GetEdgeArray(e)));
    EXPECT_EQ(edgeNodes[e], (std::array{std::min(a, b), std::max(a, b)}));
    EXPECT_TRUE(nodeNodeEdge[a][b] == e && nodeNodeEdge[b][a] == e);
    EXPECT_TRUE(has(nodeEdges[a], e) && has(nodeEdges[b], e));
    EXPECT_FALSE(has(edges[oppEdge[e]], a) || has(edges[oppEdge[e]], b));
  }
  for (int f = 0; f < 4; ++f) {
    EXPECT_TRUE(std::equal(faces[f].begin(), faces[f].end(), vtkTetra::GetFaceArray(f)));
    EXPECT_TRUE(!has(faces[f], oppNode[f]) && oppFace[oppNode[f]] == f);
    for (int k = 0; k < 3; ++k) {
      // Edge k of a face joins its node k to the next, and the last one leads back to the first.
      const int edge = nodeNodeEdge[faces[f][k]][faces[f][(k + 1) % 3]];
      const int other = getOtherFaceIndex(f, edge);
      EXPECT_EQ(faceEdges[f][k], edge);
      EXPECT_TRUE(has(edgeFaces[edge], f) && other != f && has(faceEdges[other], edge));
      EXPECT_TRUE(has(nodeFaces[faces[f][k]], f));
    }
  }
}

TEST(Tetrahedron, TheRegularOneHasItsKnownMeasures) {
  EXPECT_DOUBLE_EQ(volume(regular), 8.0 / 3);
  EXPECT_NEAR(energyShape(regular), 0, 1e-15);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(cosCornerAngle(regular, i, i % 3), 0.5);
    EXPECT_DOUBLE_EQ(cosCornerAngleSquared(regular, i, i % 3), 0.25);
    EXPECT_DOUBLE_EQ(cosDihedralAngle(regular, i, (i + 1) % 4), 1.0 / 3);
    EXPECT_NEAR(solidCornerAngle(regular, i), std::acos(23.0 / 27), 1e-15);
  }
  EXPECT_EQ(edgeLengthAndDiameter2(regular, 3, 1).length2, 8);
  EXPECT_EQ(edgeLengthAndDiameter2(regular, 3, 1).diameter2, 4);
}

TEST(Tetrahedron, ASolidAngleIsTheExcessOfItsDihedralAngles) {
  // The last corner hovers just above the inside of the base, so its solid angle comes close to 2
  // pi, that of a half space.
  const Corners squat{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0.01}}};
  for (const Corners& p : {scalene, squat}) {
    for (int node = 0; node < 4; ++node) {
      // The area of a spherical triangle is the sum of its angles less pi. For the regular
      // tetrahedron that is 3 * 1.23096 - 3.14159 = 0.5513, which equals acos(23 / 27).
      double excess = -pi;
      for (const int edge : nodeEdges[node]) {
        excess += std::acos(cosDihedralAngle(p, edgeFaces[edge][0], edgeFaces[edge][1]));
      }
      EXPECT_NEAR(solidCornerAngle(p, node), excess, 1e-12);
    }
  }
}

TEST(Tetrahedron, WeightsAndPlanesAgreeOnWhatIsInside) {
  for (const std::array<double, 4> weights :
       {std::array{0.05, 0.5, 0.3, 0.15}, {-0.1, 0.5, 0.3, 0.3}, {0.9, 0.4, 0.1, -0.4}}) {
    Coord3D point;
    for (int i = 0; i < 4; ++i) point += weights[i] * scalene[i];
    EXPECT_EQ(interior(scalene, point), std::ranges::min(weights) > 0);
    for (int i = 0; i < 4; ++i) {
      const COrientedPlane plane = getPlanes(scalene)[oppFace[i]];
      EXPECT_NEAR(barycentricCoords(scalene, point)[i], weights[i], 1e-14);
      // Distance from a plane is linear and is 0 on the face opposite node i, so dividing by the
      // distance of node i gives its weight.
      EXPECT_NEAR(plane.distance(point) / plane.distance(scalene[i]), weights[i], 1e-14);
      EXPECT_LT(plane.distance(scalene[i]), 0);
      EXPECT_TRUE(interior(scalene, scalene[i]));
    }
  }
}

TEST(Tetrahedron, QualityHasItsThresholds) {
  const auto needle = [](double degrees) {  // with that corner angle at node 0
    return Corners{{{0, 0, 0}, {1, 0, 0}, {1, std::tan(degrees * pi / 180), 0}, {1, 0, 1}}};
  };
  const auto sliver = [](double height) {  // with only its dihedral angles flat
    return Corners{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, height}}};
  };
  // Swapping two corners makes the volume negative but keeps every angle, so this one is illegal
  // without being suspect.
  const Corners inverted{regular[1], regular[0], regular[2], regular[3]};
  // Neighboring rows enclose the limits: a needle becomes suspect between 0.1 and 0.05 degrees, a
  // sliver between the heights 2e-3 and 1e-3. Far smaller values are illegal as well.
  const struct {
    Corners corners;
    bool illegal, suspect;
  } cases[] = {
      {regular, false, false},     {inverted, true, false},     {needle(0.1), false, false},
      {needle(0.05), false, true}, {needle(1e-8), true, true},  {sliver(2e-3), false, false},
      {sliver(1e-3), false, true}, {sliver(1e-10), true, true}, {sliver(0), true, true}};
  for (const auto& expected : cases) {
    SCOPED_TRACE(&expected - cases);
    EXPECT_EQ(illegal(expected.corners), expected.illegal);
    EXPECT_EQ(suspect(expected.corners), expected.suspect);
  }
  EXPECT_EQ(energyShape(sliver(0)), 1);
  // The scale runs from 0 for the regular shape over 1 for a flat one to 2 for the regular shape
  // turned inside out.
  EXPECT_NEAR(energyShape(inverted), 2, 1e-15);
}

}  // namespace
}  // namespace zem::tet
