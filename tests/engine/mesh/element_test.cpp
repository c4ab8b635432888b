/*
 * Checks finite elements against answers known in closed form: a quadratic field, the divergence
 * theorem, the area of a bulging triangle, the lengths of edges. The fixture gives the nodes of a
 * jittered mesh differing sets of fields, and the tests read the same quantities by separate
 * routes, through an evaluator moved from point to point and through node iterators. Later tests
 * fix where iterators start and stop, how edges join into a chain and how named data is looked up.
 */
#include <gtest/gtest.h>

#include "engine/elements/catalogue.h"
#include "engine/mesh/edge.h"
#include "engine/mesh/elementnodeiterator.h"
#include "engine/physics/elementevaluator.h"
#include "support/expecterror.h"
#include "support/meshfixtures.h"

namespace zem {
namespace {

Coord3D quadratic(const Coord3D& p) {
  const double x = p[0], y = p[1], z = p[2];
  return {1 + x * y - 2 * z * z, 3 * x * x + y, y * z - x};
}

// Row i holds the derivatives of component i along x, y and z. The diagonal sums to y + 1 + y, the
// divergence on which the test of the faces rests.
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
      // The components of a field lie side by side in the local numbering, so component 2 comes
      // two places after the first. The map then leads from the local index to the one in the
      // whole mesh.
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
        // The sum comes out right only if the normals point out of the box, so this also fixes the
        // orientation of the faces.
        const Coord3D normal = at.jacobian().normal();
        outflow += at.weight() * dot(at.vectorValue(u), normal);

        // A face knows the field only along itself, so its gradient is the full one less the part
        // along the normal. With the normal along x, (y, x, -4z) becomes (0, x, -4z).
        const Coord3D full = quadraticGradient(at.position()).row(0);
        EXPECT_LT(norm(at.gradient(u, 0) - (full - dot(full, normal) * normal)), 1e-12);
        EXPECT_LT(norm((face->to_master(at.position()) - at.mastercoord()).components()), 1e-12);
      }
    }
  }
  // The mean of 2y over a box from 0 to b is b, hence the volume times 1 + b.
  EXPECT_NEAR(outflow, skeleton->volume() * (1 + awkwardBox[1]), 1e-14);
}

// The side from (1, 0) to (0, 1) bulges by a parabola, which adds 2/3 of chord times height.
TEST(CurvedElement, HasAJacobianForEachPoint) {
  const JitteredGrid grid;
  FEMesh mesh(*grid.skeleton);
  std::vector<Node*> nodes;
  // Corners and midpoints alternate. On a straight side the second node would be at (0.5, 0.5);
  // (0.6, 0.6) lifts it by 0.1 times the root of 2, and the chord is the root of 2 long, so chord
  // times height is 0.2.
  for (const Coord3D& position : std::vector<Coord3D>{
           {1, 0, 0}, {0.6, 0.6, 0}, {0, 1, 0}, {0, 0.5, 0}, {0, 0, 0}, {0.5, 0, 0}}) {
    nodes.push_back(&mesh.newFuncNode(position));
  }
  const ScalarField linear("linear");
  setField(mesh, linear, [](const Coord3D& p, int) { return 2 * p[0] - p[1]; });
  tri6init();
  const Element element(*getMasterElementByName("T6_6"), nodes);

  double area = 0;
  ElementEvaluator at(mesh, element);
  for (const GaussPoint& point : element.integrator(2)) {
    at.moveTo(point);
    area += at.weight();
    EXPECT_LT(norm(at.gradient(linear) - Coord3D(2, -1, 0)), 1e-14);
  }
  EXPECT_NEAR(area, 0.5 + 2.0 / 3 * 0.2, 1e-14);

  nodes[1] = &mesh.newMapNode({});
  EXPECT_THROW(Element(element.masterelement(), nodes), ErrProgrammingError);
  // The map node is still in the list, so the message expected here shows that the count is
  // checked before the kinds of node.
  nodes.pop_back();
  EXPECT_ERROR(Element(element.masterelement(), nodes), ErrProgrammingError,
               "T6_6 needs 6 nodes, not 5");
}

TEST_F(ElementTest, IteratorsGoOnceRoundFromTheirStart) {
  const Element& face = *addSide(*mesh, 0, true).parts()[0].element;
  // A face has three corners, so 4 steps go past the last and end on corner 1, which is node 2 of
  // the six.
  const ElementCornerNodeIterator corner = ElementCornerNodeIterator(face) + 4;
  EXPECT_EQ(&corner.node(), face.nodes()[2]);

  std::vector<int> visited;
  ElementFuncNodeIterator node = corner.funcnode_iterator();
  EXPECT_EQ(node.localindex(u, 1), u.localindex(face.funcnode(2), 1));
  for (; !node.end(); node += 1) visited.push_back(node.mlistindex());
  EXPECT_EQ(visited, (std::vector{2, 3, 4, 5, 0, 1}));

  // The number outside the brackets is the place in the iterator's own list, the one inside the
  // place among all the nodes: corner 2 is node 4.
  EXPECT_EQ(to_string(ElementCornerNodePositionIterator(face) + 2),
            "ElementCornerNodePositionIterator(2(4))");
  EXPECT_EQ(to_string(node), concat("ElementFuncNodeIterator(2(2), ", corner.node(), ')'));
  EXPECT_ERROR(node = ElementFuncNodeIterator(mesh->getElement(0)), ErrProgrammingError,
               "attempt to switch iterators in mid stream");
}

// A triangle mapped through six nodes interpolates fields through its corners alone.
TEST(SuperparametricElement, ItsIteratorsWalkTheirOwnLists) {
  tri6_3init();
  const MasterElement& master = *getMasterElementByName("T6_3");
  const std::vector<Coord3D> positions{{2, 0, 0}, {1, 1, 0}, {0, 2, 0},
                                       {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
  const ElementLite element(master, positions);

  const auto walk = [](auto iterator) {
    std::vector<int> visited;
    for (; !iterator.end(); iterator += 1) {
      visited.push_back(iterator.mlistindex());
      EXPECT_EQ(iterator.position(), iterator.mastercoord().components() * 2);
      if constexpr (requires { iterator.shapefunction(MasterCoord()); }) {
        EXPECT_EQ(iterator.shapefunction(iterator.mastercoord()), 1);
      }
    }
    return visited;
  };
  EXPECT_EQ(walk(ElementFuncNodePositionIterator(element)), (std::vector{0, 2, 4}));
  // Adding 7 in a list of six moves to place 1 but leaves the start at 0, so the walk ends on
  // coming back to 0 and sees five nodes. After set_start the round begins at place 1 and takes in
  // all six.
  ElementMapNodePositionIterator second = ElementMapNodePositionIterator(element) + 7;
  EXPECT_EQ(walk(second), (std::vector{1, 2, 3, 4, 5}));
  second.set_start();
  EXPECT_EQ(walk(second), (std::vector{1, 2, 3, 4, 5, 0}));
  const ElementCornerNodePositionIterator corner = ElementCornerNodePositionIterator(element) + 2;
  EXPECT_EQ(walk(corner.funcnode_iterator()), (std::vector{4, 0, 2}));
  EXPECT_EQ(walk(corner.mapnode_iterator()), (std::vector{4, 5, 0, 1, 2, 3}));
}

TEST_F(ElementTest, EdgesMeasureTheirLength) {
  const Element& bulk = mesh->getElement(7);
  const auto chord = [&](int a, int b) { return norm(bulk.position(a) - bulk.position(b)); };

  BoundaryEdge edge(&bulk, 3);
  // Node 5 lies midway between corners 2 and 1. The nodes go in from end to end, and reading them
  // throws until all three are there.
  for (int n : {2, 5, 1}) {
    EXPECT_THROW(edge.nodes(), ErrProgrammingError);
    edge.add_node(ElementFuncNodeIterator(bulk) + n);
  }
  EXPECT_DOUBLE_EQ(edge.fraction(edge.nodes()[1]), 0.5);
  EXPECT_TRUE(edge.edge_match(bulk.funcnode(2), bulk.funcnode(1)));
  EXPECT_FALSE(edge.edge_match(bulk.funcnode(1), bulk.funcnode(2)));
  double length = 0;
  for (const EdgeGaussPoint& point : edge.integrator(3)) length += point.weight();
  EXPECT_DOUBLE_EQ(length, chord(2, 1));

  // From corner 0 over 1 to 3, with the second element laid backwards.
  EdgeSet chain(mesh.get());
  for (int end : {0, 3}) {
    const std::array corners{bulk.nodes()[end], bulk.nodes()[1]};
    auto line = buildEdgeBoundary(*getMasterElementByName("D2_3"), corners, bulk);
    chain.add(mesh->addInterfaceElement(std::move(line)), end == 3);
  }
  const std::vector<EdgeNodeDistance> list = chain.ndlist();
  // The two lines of three nodes share corner 1, which is listed once: 3 + 3 - 1 = 5.
  ASSERT_EQ(list.size(), 5);
  EXPECT_EQ(list[3].node.get(), &bulk.funcnode(8));
  EXPECT_DOUBLE_EQ(list[3].distance, chord(0, 1) + chord(1, 3) / 2);
  EXPECT_DOUBLE_EQ(list[4].fraction, 1);

  const std::unique_ptr<SubDimensionalIterator> walk = chain.iterator();
  const auto& spans = dynamic_cast<const EdgeSetIterator&>(*walk);
  EXPECT_EQ(to_string(spans), "EdgeSetIterator(0)");
  walk->increment();
  EXPECT_TRUE(walk->reversed());
  EXPECT_DOUBLE_EQ(spans.startDistance(), chord(0, 1));
  EXPECT_DOUBLE_EQ(spans.total(), chord(0, 1) + chord(1, 3));
  walk->increment();
  EXPECT_TRUE(walk->end());
  EXPECT_THROW(walk->part(), ErrBadIndex);
}

TEST_F(ElementTest, DataIsFoundByTheFirstOfItsName) {
  struct Datum : ElementData {
    using ElementData::ElementData;
    std::string_view classname() const override { return "Datum"; }
    std::string_view modulename() const override { return ""; }
  };
  Datum first("a"), second("a"), replacement("a"), other("b");
  const Element& element = mesh->getElement(0);
  // The cast gives the list its element type, which a bare nullptr could not. The null pointer
  // keeps slot 0, so the searches by name have to step over it.
  for (ElementData* data : {static_cast<Datum*>(nullptr), &first, &second})
    element.appendData(data);
  // The replacement takes slot 1, the first with its name. Nothing is called b yet, so that one is
  // appended in slot 3. Deleting a then closes up slot 1 and leaves null, second, other.
  element.setDataByName(replacement);
  element.setDataByName(other);
  EXPECT_EQ(element.getData(1), &replacement);
  element.delDataByName("a");
  EXPECT_EQ(element.getDataByName("a"), &second);
  EXPECT_EQ(element.getIndexByName("b"), 2);
  EXPECT_EQ(element.getIndexByName("c"), -1);
  EXPECT_THROW(element.getData(3), ErrBadIndex);
}

}  // namespace
}  // namespace zem
