#include <gtest/gtest.h>

#include "engine/elements/catalogue.h"
#include "engine/mesh/elementevaluator.h"
#include "engine/mesh/elementnodeiterator.h"
#include "support/expecterror.h"
#include "support/meshfixtures.h"

namespace zem {
namespace {

Coord3D quadratic(const Coord3D& p) {
  const double x = p[0], y = p[1], z = p[2];
  return {1 + x * y - 2 * z * z, 3 * x * x + y, y * z - x};
}

Matrix3 quadraticGradient(const Coord3D& p) {
  const double x = p[0], y = p[1], z = p[2];
  return {{y, x, -4 * z}, {6 * x, 1, 0}, {-1, z, y}};
}

struct ElementTest : JitteredMesh, testing::Test {
  ElementTest() {
    // The scalar comes first at some nodes and is absent from the others, so the layouts differ.
    for (FuncNode* node : mesh->funcnodes()) {
      if (node->index() % 3 == 0) node->addField(*mesh, patchy);
    }
    setField(*mesh, u, [](const Coord3D& p, int c) { return quadratic(p)[c]; });
  }

  const ScalarField patchy{"patchy"};
  const ThreeVectorField u{"u"};
};

TEST_F(ElementTest, ReproducesAQuadraticFieldAndItsGradient) {
  double volume = 0;
  for (const Element* element : mesh->elements()) {
    ElementEvaluator at(*mesh, *element);
    for (const GaussPoint& point : element->integrator(2)) {
      at.moveTo(point);
      volume += at.weight();
      EXPECT_DOUBLE_EQ(at.weight(), point.weight());
      const Coord3D x = point.position();
      EXPECT_EQ(at.position(), x);
      EXPECT_LT(norm(at.vectorValue(u) - quadratic(x)), 1e-14);
      for (int i = 0; i < 3; ++i) {
        EXPECT_LT(norm(at.vectorGradient(u).row(i) - quadraticGradient(x).row(i)), 1e-12);
        EXPECT_NEAR(element->outputField(*mesh, u, point).values()[i], quadratic(x)[i], 1e-14);
        EXPECT_NEAR(element->outputFieldDeriv(*mesh, u, 2, point).values()[i],
                    quadraticGradient(x)(i, 2), 1e-12);
      }
    }
  }
  EXPECT_NEAR(volume, skeleton->volume(), 1e-15);
}

TEST_F(ElementTest, EvaluatorAndIteratorAgreeOnColumnsAndShapes) {
  const MasterCoord point(0.1, 0.2, 0.3);
  for (const Element* element : mesh->elements()) {
    const ElementEvaluator at(*mesh, *element, point);
    ASSERT_EQ(at.ndof(), element->ndof());
    for (ElementFuncNodeIterator node(*element); !node.end(); node += 1) {
      const int n = node.index();
      EXPECT_EQ(node.localindex(u, 2), at.localindex(n, u) + 2);
      EXPECT_EQ(at.dofmap()[node.localindex(u, 2)], u(node.funcnode(), 2).dofindex());
      EXPECT_EQ(node.shapefunction(point), at.shapeValues()[n]);
      EXPECT_DOUBLE_EQ(node.dshapefunction(1, point), at.shapeGradients()[n][1]);
      if (!node.hasField(patchy)) {
        EXPECT_THROW(at.localindex(n, patchy), ErrNoSuchField);
      }
    }
  }
}

// The integral of u.n over the surface is that of div u = 1 + 2y over the box.
TEST_F(ElementTest, FacesObeyTheDivergenceTheorem) {
  double outflow = 0;
  for (int side = 0; side < 6; ++side) {
    const FaceSet faces = addSide(*mesh, side / 2, side % 2);
    for (const auto [face, reversed] : faces.parts()) {
      ElementEvaluator at(*mesh, *face);
      for (const GaussPoint& point : face->integrator(2)) {
        at.moveTo(point);
        const Coord3D normal = at.jacobian().normal();
        outflow += at.weight() * dot(at.vectorValue(u), normal);

        const Coord3D full = quadraticGradient(at.position()).row(0);
        EXPECT_LT(norm(at.gradient(u, 0) - (full - dot(full, normal) * normal)), 1e-12);
        EXPECT_LT(norm((face->to_master(at.position()) - at.mastercoord()).components()), 1e-12);
      }
    }
  }
  EXPECT_NEAR(outflow, skeleton->volume() * (1 + awkwardBox[1]), 1e-14);
}

}  // namespace
}  // namespace zem
