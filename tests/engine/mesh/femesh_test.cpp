/*
 * Tests the mesh as a whole: how it is built from a skeleton, what survives when either is
 * destroyed, and how it keeps fields, equations, materials and values in step while they change.
 * Removing a degree of freedom or an equation leaves the numbering to be closed up by
 * housekeeping, so the tests compare indices and sizes after that call. The last test hands
 * displaced elements to VTK and compares positions.
 */
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <vtkCell.h>
#include <vtkNew.h>
#include <vtkUnstructuredGrid.h>

#include "common/progress/progress.h"
#include "engine/elements/catalogue.h"
#include "engine/linalg/dofmap.h"
#include "engine/material/material.h"
#include "engine/mesh/meshqueries.h"
#include "support/expecterror.h"
#include "support/meshfixtures.h"
#include "support/worker.h"

namespace zem {
namespace {

// GoogleTest builds a new fixture for each test, so a test may reset the skeleton or the mesh
// without touching the others.
struct MeshTest : JitteredMesh, testing::Test {};

TEST(MeshBuilding, NeighboursShareTheirNodes) {
  const auto microstructure = makeMicrostructure({1, 1, 1}, awkwardBox);
  for (const int n : {1, 2, 5}) {
    const auto skeleton = makeJitteredGrid(*microstructure, {n, n, n});
    const int corners = (n + 1) * (n + 1) * (n + 1);
    EXPECT_EQ(makeMesh(*skeleton, 1)->nnodes(), corners);

    const auto mesh = makeMesh(*skeleton, 2);
    // Nodes of second order add one per edge: 3n(n + 1)(n + 1) along the grid and one diagonal on
    // each of the 3n * n(n + 1) cell faces. For n = 1 that is 12 + 6 = 18, and 26 nodes in all.
    // Neighbours that cut a shared face along different diagonals would give more.
    EXPECT_EQ(mesh->nnodes(), corners + 3 * n * (n + 1) * (2 * n + 1));
    ASSERT_EQ(mesh->nelements(), 5 * n * n * n);
    for (const Element* element : mesh->elements()) {
      const CSkeletonElement& source = skeleton->getElement(element->get_index());
      EXPECT_EQ(element->get_skeleton_element(), &source);
      EXPECT_EQ(source.getMeshIndex(), element->get_index());
      EXPECT_NEAR(element->span(), source.volume(), 1e-17);
      for (const ProtoNode& proto : element->masterelement().protonodes()) {
        EXPECT_EQ(element->position(proto.index()), element->from_master(proto.mastercoord()));
      }
    }
  }
}

TEST_F(MeshTest, BuildingRefusesAFilledMeshAndAFlatElement) {
  EXPECT_ERROR(populate_femesh(*skeleton, *mesh, *getMasterElementByName("TET4_10")),
               ErrProgrammingError, "The mesh is not empty");
  FEMesh empty(*skeleton);
  EXPECT_ERROR(populate_femesh(*skeleton, empty, *getMasterElementByName("D2_2")),
               ErrProgrammingError, "D2_2 is no tetrahedron");
  // The refusal has to come before the first node is made, so that the mesh can still be filled
  // afterwards.
  EXPECT_EQ(empty.nnodes(), 0);
}

TEST_F(MeshTest, BuildingReportsEveryElementBuilt) {
  FEMesh built(*skeleton);
  populate_femesh(*skeleton, built, *getMasterElementByName("TET4_10"));
  const auto& progress = dynamic_cast<DefiniteProgress&>(findProgress("Building mesh"));
  EXPECT_EQ(progress.message(), concat(built.nelements(), "/", built.nelements(), " elements"));
  EXPECT_FLOAT_EQ(progress.getFraction(), 1);
}

TEST_F(MeshTest, AStopKeepsTheElementThatWasBeingBuilt) {
  FEMesh partial(*skeleton);
  // Passed where materials are chosen, this runs while an element is being built, so the stop
  // arrives in the middle of the first one.
  const auto stop = [](const CSkeletonElement&) {
    getProgress("Building mesh", DEFINITE)->stop();
    return nullptr;
  };
  // On a thread of its own, since a stop holds for the rest of the thread's work.
  Worker([&] {
    EXPECT_THROW(populate_femesh(*skeleton, partial, *getMasterElementByName("TET4_10"), stop),
                 ErrInterrupted);
  }).join();
  EXPECT_EQ(partial.nelements(), 1);
  // The corner nodes of the whole skeleton are there already, and the one element adds its edge
  // nodes, 10 - 4 = 6.
  EXPECT_EQ(partial.nnodes(), skeleton->nnodes() + 6);
}

TEST_F(MeshTest, OutlivesItsSkeletonAndIsOutlivedByItsUsers) {
  const FaceSet side = addSide(*mesh, 0, false);
  const ElementIterator iterator = mesh->element_iterator();
  const double volume = mesh->getElement(0).span();

  skeleton.reset();
  EXPECT_EQ(mesh->getElement(0).get_skeleton_element(), nullptr);
  EXPECT_THROW(mesh->getElement(0).getPointIds(), ErrProgrammingError);
  EXPECT_EQ(mesh->getElement(0).span(), volume);

  mesh.reset();
  EXPECT_THROW(side.getNodes(), ErrProgrammingError);
  EXPECT_THROW(*iterator, ErrProgrammingError);

  // The new elements may well get the addresses of the old.
  const auto doubled = makeMicrostructure({1, 1, 1}, 2 * awkwardBox);
  // Twice the length along each axis makes 2 * 2 * 2 = 8 times the volume. A span remembered under
  // an old address would come out as the old volume.
  const auto larger = makeJitteredGrid(*doubled, {3, 2, 4});
  EXPECT_DOUBLE_EQ(makeMesh(*larger)->getElement(0).span(), 8 * volume);
}

TEST_F(MeshTest, CountsTheUsesOfMaterials) {
  const Material b("b", "bulk"), a("a", "bulk");
  mesh = makeMesh(*skeleton, 2, [&](const CSkeletonElement& element) {
    return element.getIndex() < 2 ? &b : nullptr;
  });
  EXPECT_EQ(getNodeIndexMap(*mesh).position(0), mesh->getElement(0).position(0));
  mesh->setMaterial(mesh->getElement(0), &a);
  EXPECT_EQ(mesh->getAllMaterials(), (std::vector{&a, &b}));
  mesh->setMaterial(mesh->getElement(1), nullptr);
  EXPECT_EQ(mesh->getAllMaterials(), std::vector{&a});

  // Only element 0 still has a material, hence its 10 nodes. Positions count from 0 but indices
  // from 1, so place 3 has index 4, and 0 is left to mean that no node is there.
  const NodeIndexMap map = getNodeIndexMap(*mesh);
  EXPECT_EQ(map.size(), 10);
  EXPECT_EQ(map.index(map.position(3)), 4);
  EXPECT_EQ(map.index({9, 9, 9}), 0);
}

// The model knows how often each field is defined at each node, and the order of definition.
TEST_F(MeshTest, ValuesFollowTheirDegreesOfFreedomThroughAnyDefinitions) {
  const ScalarField s("s");
  const ThreeVectorField v("v");
  const SymmetricTensorField t("t");
  const std::array<const Field*, 3> fields{&s, &v, &t};
  constexpr int nodes = 4;
  std::array<std::array<int, 3>, nodes> counts{};
  std::array<std::vector<std::string>, nodes> names;
  const auto label = [](int n, int f, int c) { return 100.0 * n + 10 * f + c; };

  std::set<int> layouts;  // every one that a node has had

  std::mt19937 random(1);
  for (int step = 0; step < 2000; ++step) {
    const int n = random() % nodes, f = random() % 3;
    FuncNode& node = mesh->getFuncNode(n);
    const Field& field = *fields[f];
    // Removals outnumber additions three to two, so counts keep falling back to zero, and fields
    // vanish and return in a different order.
    if (random() % 5 < 2) {
      node.addField(*mesh, field);
      if (counts[n][f]++ == 0) {
        names[n].push_back(field.name());
        // Values are set at the first definition alone, and the increment gives the label only if
        // a field that returns starts again from zero.
        for (int c = 0; c < field.ndof(); ++c) field(node, c).increment(*mesh, label(n, f, c));
      }
    } else if (counts[n][f] == 0) {
      ASSERT_THROW(node.removeField(*mesh, field), ErrNoSuchField);
    } else {
      node.removeField(*mesh, field);
      if (--counts[n][f] == 0) std::erase(names[n], field.name());
    }

    const bool cleaned = step % 7 == 0;
    if (cleaned) mesh->housekeeping();
    int ndof = 0;
    for (int m = 0; m < nodes; ++m) {
      const FuncNode& checked = mesh->getFuncNode(m);
      ndof += checked.ndof();
      ASSERT_EQ(mesh->getFieldSetByID(checked.fieldSetID()), names[m]);
      layouts.insert(checked.fieldSetID());
      for (int g = 0; g < 3; ++g) {
        ASSERT_EQ(checked.fieldDefCount(*fields[g]), counts[m][g]);
        for (int c = 0; counts[m][g] > 0 && c < fields[g]->ndof(); ++c) {
          ASSERT_EQ(fields[g]->value(*mesh, checked, c), label(m, g, c));
        }
      }
    }
    // Between cleanings the array may still hold values that were removed, so its size is compared
    // only straight after housekeeping.
    ASSERT_TRUE(!cleaned || std::ssize(mesh->dofvalues()) == ndof);
  }

  // A layout goes with the last node that has it.
  for (const FuncNode* node : mesh->funcnodes()) layouts.erase(node->fieldSetID());
  ASSERT_GT(layouts.size(), 10);
  layouts.insert(-1);
  for (const int gone : layouts) {
    EXPECT_ERROR(mesh->getFieldSetByID(gone), ErrProgrammingError, "Couldn't find FieldSet");
  }
}

TEST_F(MeshTest, EquationsAreNumberedAndCompacted) {
  const NaturalEquation first("first", 1), second("second", 2);
  const Element& element = mesh->getElement(0);
  for (FuncNode* node : element.funcnodes()) {
    node->addEquation(*mesh, first);
    node->addEquation(*mesh, second);
  }
  const NodalEquation& last = second.nodaleqn(element.funcnode(9), 1);
  // Ten nodes with 1 + 2 equations each take the numbers 0 to 29. Without the first equation 20
  // remain, and the same reference must then read 19.
  EXPECT_EQ(last.ndq_index(), 29);
  for (FuncNode* node : element.funcnodes()) node->removeEquation(*mesh, first);
  mesh->housekeeping();
  EXPECT_EQ(last.ndq_index(), 19);
  EXPECT_TRUE(std::ranges::equal(element.localEqnMap(second), std::views::iota(0, 20)));
  EXPECT_THROW(element.localEqnMap(first), ErrNoSuchField);
}

TEST_F(MeshTest, ExchangesValuesThroughAMap) {
  for (double value : {1, 2, 3}) mesh->createDoF(value);
  DoFMap map;
  map.reset(3);
  map.add(2);
  map.add(0);
  EXPECT_EQ(mesh->get_dofvalues(map), (DoubleVec{3, 1}));
  // The map puts value 2 in place 0 and value 0 in place 1, and the last argument names the places
  // to skip. Here 3 is already stored and 7 is skipped, so nothing changes and the result is
  // false. With 5 the stored 3 changes.
  EXPECT_FALSE(mesh->set_dofvalues({3, 7}, map, {1}));
  EXPECT_TRUE(mesh->set_dofvalues({5, 7}, map, {1}));
  EXPECT_TRUE(std::ranges::equal(mesh->dofvalues(), DoubleVec{1, 2, 5}));
  EXPECT_THROW(mesh->set_dofvalues({5}, map, {}), ErrProgrammingError);
}

// VTK's own interpolation must find the points where the element has them.
TEST_F(MeshTest, GridsAreDisplacedAndInTheOrderOfVtk) {
  const ThreeVectorField u("Displacement");
  const Node& node = mesh->getNode(40);
  EXPECT_EQ(node.displaced_position(*mesh, 2), node.position());
  setField(*mesh, u, [](const Coord3D& p, int c) { return p[c]; });
  // The displacement equals the position, so at magnification 2 a node appears at p + 2p = 3p.
  // That is also why the grid below is compared with three times the expected point.
  EXPECT_EQ(closestNode(*mesh, 3 * node.position(), 2), &node);

  vtkNew<vtkUnstructuredGrid> grid;
  const auto odd = [](const CSkeletonElement& element) { return element.getIndex() % 2 == 1; };
  const std::vector<int> elements = getGrid(*mesh, 2, odd, *grid);
  ASSERT_EQ(grid->GetNumberOfCells(), mesh->nelements() / 2);
  for (int id = 0; id < grid->GetNumberOfCells(); ++id) {
    ASSERT_EQ(elements[id], 2 * id + 1);
    int subId = 0;
    Coord3D found;
    std::array<double, 10> weights;
    grid->GetCell(id)->EvaluateLocation(subId, Coord3D(0.1, 0.2, 0.3).data(), found.data(),
                                        weights.data());
    // The cell lists its corners in another order than the element, so the same point has its
    // coordinates moved one place round: VTK's (0.1, 0.2, 0.3) is (0.3, 0.1, 0.2) here.
    const Coord3D expected = mesh->getElement(2 * id + 1).from_master(MasterCoord(0.3, 0.1, 0.2));
    EXPECT_LT(norm(found - 3 * expected), 1e-14);
  }

  const auto face = cellPoints(*mesh, *addSide(*mesh, 2, true).parts()[0].element, 0);
  // The three corners come first and then the midpoints, not alternating as in the element: point
  // 5 lies between points 2 and 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(face[3 + i], (face[i] + face[(i + 1) % 3]) / 2);
}

}  // namespace
}  // namespace zem
