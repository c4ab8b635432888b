// Which elements and nodes a subproblem has, and how it keeps and numbers its fields and equations.
#include <atomic>
#include <set>
#include <tuple>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include "common/progress/progress.h"
#include "common/python/pythonlock.h"
#include "common/python/pyvalues.h"
#include "common/runtime/parallel.h"
#include "engine/material/pypropertywrapper.h"
#include "engine/property/heatconductivity/heatconductivity.h"
#include "engine/subproblem/compoundsubproblem.h"
#include "support/expecterror.h"
#include "support/solvefixtures.h"
#include "support/worker.h"

namespace zem {
namespace {

/// The material changes at x = 0.5, and the voxel group at y = 0.5.
struct SubProblems : testing::Test, StandardQuantities {
  SubProblems() {
    // The fixture's own subproblems get the mesh here; compounds built in a test get theirs from
    // expectElements.
    for (CSubProblem* part : std::initializer_list<CSubProblem*>{&whole, &right, &back}) {
      part->set_mesh(mesh.get());
    }
  }

  static bool isRight(const Element& e) { return e.from_master(e.center())[0] > 0.5; }
  static bool isBack(const Element& e) { return e.from_master(e.center())[1] > 0.5; }

  void expectElements(CSubProblem& part, auto wanted) {
    part.set_mesh(mesh.get());
    std::vector<Element*> elements;
    std::set<int> nodes;
    for (Element* element : mesh->elements()) {
      if (!wanted(isRight(*element), isBack(*element))) continue;
      // Collected in the order of the mesh, since the comparison below is of sequences and not of
      // sets.
      elements.push_back(element);
      for (const Node* node : element->nodes()) nodes.insert(node->index());
    }
    EXPECT_EQ(part.elements(), elements);
    // The set is sorted by index and holds a shared node once, so this also checks the
    // subproblem's order and that it repeats no node.
    EXPECT_TRUE(std::ranges::equal(part.nodes(), nodes, {}, &Node::index));
    EXPECT_EQ(part.funcnode_iterator().size(), std::ssize(nodes));
  }

  // The mesh refers to these materials, and `right` to one of them, so they are declared first and
  // destroyed last.
  Material a{"a", "bulk"}, b{"b", "bulk"};
  std::unique_ptr<CMicrostructure> microstructure =
      makeMicrostructure({2, 2, 2}, {1, 1, 1}, [](const ICoord3D& v) { return v[1]; });
  SkeletonOwner<CSkeleton> skeleton = makeGrid(*microstructure, {2, 2, 2});
  std::unique_ptr<FEMesh> mesh =
      makeMesh(*skeleton, 2, [&](const auto& e) { return e.center()[0] > 0.5 ? &b : &a; });
  CEntireMeshSubProblem whole;
  CMaterialSubProblem right{b};
  // The voxels are grouped by their y index, so "1" is the half beyond y = 0.5.
  CPixelGroupSubProblem back{"1"};
};

TEST_F(SubProblems, CompoundsFollowSetAlgebra) {
  CUnionSubProblem either(right, back);
  CIntersectionSubProblem both(right, back);
  CXorSubProblem one(right, back);
  CComplementSubProblem neither(either);
  expectElements(whole, [](bool, bool) { return true; });
  expectElements(either, std::logical_or());
  expectElements(both, std::logical_and());
  expectElements(one, std::not_equal_to());
  expectElements(neither, [](bool r, bool k) { return !r && !k; });
  EXPECT_EQ(either.getMaterials(), (std::vector<const Material*>{&a, &b}));
  // What is neither right nor at the back lies in the left half, where there is just `a`.
  EXPECT_EQ(neither.getMaterials(), std::vector<const Material*>{&a});

  // `neither` is the complement of `either`, so taking it as an operand would close a circle.
  EXPECT_ERROR(either.updateDependencyB(neither), ErrSetupError,
               "A subproblem cannot depend on itself.");
  // Both operands are now the same, and nothing belongs to exactly one of them.
  one.updateDependencyB(right);
  EXPECT_EQ(one.nnodes(), 0);
  // The compound's own flag hides a member of the same name in CSubProblem. Operands are asked
  // through the base, so clearing this one leaves the complement with its elements, and clearing
  // the base's empties it.
  either.consistency = false;  // not the flag that an operand is asked for
  EXPECT_GT(neither.nelements(), 0);
  either.CSubProblem::consistency = false;
  EXPECT_EQ(neither.nelements(), 0);
}

TEST_F(SubProblems, OutliveWhatTheyReferTo) {
  // Half of the eight grid cells, at five elements each.
  EXPECT_EQ(back.nelements(), 20);
  microstructure->removeGroup("1");
  // Without its group the subproblem is empty rather than an error.
  EXPECT_EQ(back.nelements(), 0);

  auto operand = std::make_unique<CEntireMeshSubProblem>();
  operand->set_mesh(mesh.get());
  mesh->setCurrentSubProblem(operand.get());
  const std::unique_ptr system = operand->new_linear_system(0);
  const CComplementSubProblem rest(*operand);
  // Destroying the current subproblem must clear the mesh's pointer to it. The complement and the
  // linear system that were made from it remain, and are asked for their operand and subproblem
  // below.
  operand.reset();
  EXPECT_EQ(mesh->getCurrentSubProblem(), nullptr);
  auto stray = std::make_unique<CEntireMeshSubProblem>();  // with no mesh to leave
  // The mesh is told of this one although it was given no mesh itself, so its destruction has to
  // be noticed in another way than through its own mesh.
  mesh->setCurrentSubProblem(stray.get());
  stray.reset();
  EXPECT_EQ(mesh->getCurrentSubProblem(), nullptr);
  EXPECT_THROW(rest.contains(mesh->getElement(0)), ErrProgrammingError);
  EXPECT_THROW(system->resetFieldFlags(), ErrProgrammingError);

  const ElementIterator iterator = right.element_iterator();
  mesh.reset();
  // An iterator outlives the mesh as an object, but reading it throws.
  EXPECT_THROW(*iterator, ErrProgrammingError);
  EXPECT_THROW(right.define_field(temperature), ErrProgrammingError);
  // The question has a plain answer without a mesh, whereas defining a field has not.
  EXPECT_FALSE(right.is_defined_field(temperature));
}

TEST_F(SubProblems, ShareFieldsAndCountFluxes) {
  EXPECT_TRUE(right.define_field(temperature));
  // The result tells whether the field is new to the subproblem.
  EXPECT_FALSE(right.define_field(temperature));
  whole.define_field(temperature);
  whole.define_field(*temperature.time_derivative());
  whole.activate_field(temperature);
  // The temperature that both subproblems define is stored once per node, and its rate adds the
  // second number.
  EXPECT_EQ(mesh->ndof(), 2 * mesh->nnodes());
  // Cleared by hand, so that the check below shows that undefining a field sets it again.
  whole.precomputeRequired = false;
  whole.undefine_field(temperature);
  // Undefining the field in `whole` takes its rate and its activity along, but the nodes of
  // `right` keep the temperature that `right` still defines.
  EXPECT_EQ(mesh->ndof(), right.nnodes());
  EXPECT_EQ(whole.n_active_fields(), 0);
  EXPECT_TRUE(whole.precomputeRequired);

  const PlaneFluxEquation planeFlux("plane", Flux::getFlux("Heat_Flux"), 1);
  const Equation& plane = planeFlux;
  // The heat equation is activated twice but counts once: if it counted twice, the flux would stay
  // active after the two deactivations below.
  for (const Equation* e : {&heatEquation, &heatEquation, &plane}) whole.activate_equation(*e);
  whole.deactivate_equation(heatEquation);
  // Two equations use this flux, so it stays active until the second one goes.
  EXPECT_TRUE(whole.is_active_flux(heatFlux));
  whole.deactivate_equation(plane);
  EXPECT_FALSE(whole.is_active_flux(heatFlux));
  EXPECT_EQ(mesh->neqn(), 0);

  whole.set_nnodes(5);
  EXPECT_THROW(whole.set_nnodes(-1), ErrProgrammingError);
  whole.activate_equation(heatEquation);
  // The refused -1 has left the count of 5 in place.
  EXPECT_EQ(whole.neqn(), 5 * heatEquation.ndof());
}

TEST_F(SubProblems, AcquireValuesByNodeIndex) {
  const std::unique_ptr source = makeMesh(*skeleton);
  // At the grid's corners the coordinates are 0, 0.5 or 1, so these weights make base-3 digits of
  // them and give each corner a value of its own. A value copied from a wrong corner would show.
  setField(*source, temperature, [](const Coord3D& p, int) { return p[0] + 3 * p[1] + 9 * p[2]; });
  // `whole` moves to the source mesh while `right` stays on the fixture's, so the values below
  // cross from one mesh to the other.
  whole.set_mesh(source.get());
  right.define_field(temperature);
  right.acquire_field_data(temperature, whole);
  for (const FuncNode* node : right.funcnodes()) {
    EXPECT_EQ(temperature.value(*mesh, *node, 0), dot(node->position(), Coord3D(1, 3, 9)));
  }
}

TEST_F(SubProblems, NumberPairsFirstAndThenWhatIsLeft) {
  for (const Field* field : {&displacement, &temperature}) {
    right.define_field(*field);
    right.activate_field(*field);
  }
  right.define_field(*displacement.time_derivative());
  right.activate_equation(forceBalance);
  std::vector<CConjugatePair> pairs;
  pairs.reserve(3);
  for (int i = 0; i < 3; ++i) {
    // Each displacement component i is paired with the force component i + 1, cyclically, so that
    // numbering the equations by their own component would be noticed.
    pairs.emplace_back(forceBalance, FieldIndex(Components::vector(), (i + 1) % 3), displacement,
                       FieldIndex(Components::vector(), i));
  }
  // Four active field components face the three force equations, as the heat equation is not
  // active yet.
  EXPECT_ERROR(right.set_equation_mapping(pairs), ErrSetupError,
               "Too many degrees of freedom! Not enough equations?");
  right.activate_equation(heatEquation);
  right.set_equation_mapping(pairs);
  right.mapFields();

  const std::unique_ptr system = right.new_linear_system(0);
  const int n = right.nfuncnodes();
  const FuncNode& node = *right.funcnodes()[4];
  // The n temperatures come first, so the node's position among the subproblem's nodes is the
  // index itself.
  EXPECT_EQ(system->getSubproblemDoFIndex(node, temperature, 0), 4);
  EXPECT_EQ(system->getSubproblemEqnIndex(node, heatEquation, 0), 4);
  // A node has six displacement numbers, each component followed by its rate. Node 4 starts at n +
  // 24, and component 1 is two further on.
  EXPECT_EQ(system->getSubproblemDoFIndex(node, displacement, 1), n + 6 * 4 + 2);
  // Force component 2 is paired with displacement component 1, so it is the second of the node's
  // three rows: n + 12 + 1.
  EXPECT_EQ(system->getSubproblemEqnIndex(node, forceBalance, 2), n + 3 * 4 + 1);
  // Number n is the first displacement component of the first node, and its rate is the next.
  EXPECT_EQ(right.getDerivIndex(n), n + 1);

  right.undefine_field(*displacement.time_derivative());
  right.set_equation_mapping(pairs);
  right.mapFields();
  // Without a rate there is no index to give, and -1 says so. The mapping had to be made again
  // after the field was undefined.
  EXPECT_EQ(right.getDerivIndex(n), -1);
}

TEST(Assembly, CoversOnlyTheSubproblemAndLeavesRigidMotionsFree) {
  const Composite cube(2, 2, [](const Coord3D& p) { return p[0] > 0.5; });
  Analysis half(*cube.mesh, {{cube.displacement, cube.forceBalance}},
                std::make_unique<CMaterialSubProblem>(cube.inclusion.material));
  half.solver.requireResidual(true);
  const auto energyOf = [&](auto motion) {
    setField(*cube.mesh, cube.displacement, motion);
    // There is no solve here: the residual and the energy are taken from the motion just written
    // to the mesh.
    half.assemble();
    const DoubleVec u = half.subproblem->get_meshdofs();
    EXPECT_NEAR(dot(u, half.system->raw_static_residual()), half.energy(), 1e-11);
    return half.energy();
  };
  // A shift plus a rotation strains nothing, so the energy is 0 only if no constraint or foreign
  // element has come in.
  EXPECT_NEAR(energyOf([](auto p, int c) { return c + cross(Coord3D(1, 2, 3), p)[c]; }), 0, 1e-11);
  // A unit stretch along x meets a stiffness of 6 + 2 * 9 = 24, and the inclusion fills half of
  // the cube, which gives 12.
  EXPECT_NEAR(energyOf([](auto p, int c) { return c == 0 ? p[0] : 0; }), -(6 + 2 * 9) / 2.0, 1e-11);
}

TEST(Assembly, StopsWhenAskedButPostProcessingDoesNot) {
  const Composite cube(1, 1);
  Analysis heat(*cube.mesh, {{cube.temperature, cube.heatEquation}});
  // The stop below belongs to the state of the thread it is made on, so a worker keeps it from the
  // tests that follow.
  Worker([&] {
    heat.assemble();
    const std::shared_ptr progress = getProgress("Building linear system", DEFINITE);
    EXPECT_EQ(progress->message(), "5/5 elements");
    // Stopping the finished progress still affects the next assembly, which throws, while
    // post-processing runs to its end.
    progress->stop();
    EXPECT_THROW(heat.assemble(), ErrInterrupted);
    EXPECT_NO_THROW(heat.subproblem->post_process());
  });
}

TEST(Assembly, CountsEveryInterfaceElementOfTheMeshAmongItsEdges) {
  const Composite cube(2, 2, [](const Coord3D& p) { return p[0] > 0.5; });
  addSide(*cube.mesh, 0, false);  // none of whose nodes is in the inclusion
  addSide(*cube.mesh, 0, true);
  Analysis half(*cube.mesh, {{cube.temperature, cube.heatEquation}},
                std::make_unique<CMaterialSubProblem>(cube.inclusion.material));
  const int sides = cube.mesh->nedgements();
  // The elements of the left side touch no node of the inclusion and are not the subproblem's, yet
  // the progress below counts both sides.
  ASSERT_EQ(half.subproblem->edgements().size(), sides / 2);
  Worker([&] {
    half.assemble();
    EXPECT_EQ(findProgress("Building linear system").message(),
              concat(sides, '/', sides, " edges"));
    half.subproblem->post_process();
    EXPECT_EQ(findProgress("Postprocessing").message(), concat(sides, '/', sides, " edges"));
  });
}

using Entries = std::vector<std::tuple<int, int, double>>;

/// The stored entries of the stiffness matrix, by the subproblem's numbers.
Entries stiffnessOf(const Analysis& analysis) {
  // Taken in stored order and with full precision, so comparing two results compares layout and
  // bits, not just values.
  Entries entries;
  analysis.wholeSystem()->K_MCK().forEachEntry(
      [&](int i, int j, double value) { entries.emplace_back(i, j, value); });
  return entries;
}

TEST(Assembly, TakesTheEnergyFromACopyThatReadsTheStiffnessInPlace) {
  const StandardQuantities standard;
  for (const Unknown& unknown : {Unknown{standard.temperature, standard.heatEquation},
                                 Unknown{standard.displacement, standard.forceBalance}}) {
    const Composite cube(4, 2);
    Analysis analysis = cube.stretched(unknown);
    analysis.assemble();
    analysis.solve(1e-10);
    const int unknowns = analysis.system->n_unknowns_MCK();
    const std::unique_ptr<LinearizedSystem> whole = analysis.wholeSystem();
    // Equal addresses mean that no second stiffness was stored for the energy.
    EXPECT_EQ(whole->K_MCK().core().viewed().source,
              analysis.system->K_MCK().core().viewed().source)
        << unknown.field;
    // The whole system also counts what the boundary conditions took out of the solve, so the two
    // are different layouts of one matrix.
    ASSERT_GT(whole->n_unknowns_MCK(), unknowns);
    EXPECT_NE(analysis.energy(), 0);
    // Asking for the energy must leave the solved system as it was.
    EXPECT_EQ(analysis.system->n_unknowns_MCK(), unknowns);
  }
}

struct Answers {
  Entries stiffness;
  DoubleVec solution;
  double energy;
  // Compares the doubles exactly; there is no tolerance between thread counts.
  bool operator==(const Answers&) const = default;
};

TEST(Assembly, GivesTheSameBitsOnAnyNumberOfThreads) {
  const StandardQuantities standard;
  for (const Unknown& unknown : {Unknown{standard.temperature, standard.heatEquation},
                                 Unknown{standard.displacement, standard.forceBalance}}) {
    std::vector<Answers> answers;
    for (const int threads : {1, 2, 8}) {
      // The limit holds while this object lives, so it is created before the mesh and stays until
      // the energy has been taken.
      const tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads);
      const Composite cube(5, 2);
      Analysis analysis = cube.stretched(unknown);
      analysis.assemble();
      analysis.solve(1e-10);
      answers.push_back(
          {stiffnessOf(analysis), analysis.subproblem->get_meshdofs(), analysis.energy()});
    }
    // Two empty matrices would be equal too, so the reference is checked first.
    EXPECT_FALSE(answers[0].stiffness.empty());
    EXPECT_EQ(answers[1], answers[0]) << unknown.field;
    EXPECT_EQ(answers[2], answers[0]) << unknown.field;
  }
}

// Each thread that runs flux_matrix enters itself in `callers`. The text is later put between
// triple single quotes, so it must contain none.
constexpr const char* unitConductivity = R"(
from radare.engine.problem import Temperature
from radare.engine.propertyregistration import PythonProperty
import thread

callers = set()

class UnitConductivity(PythonProperty):
    def constant_in_space(self):
        return True

    def integration_order(self, subproblem, element):
        return 2  # the native one's, for quadratic elements

    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        callers.add(thread.get_ident())
        for axis in range(3):
            row = flux.iterator_all()
            for _ in range(axis):
                row.next()
            system.add_stiffness_matrix_element(row, Temperature, Temperature.componenttype(), node,
                                                -node.dshapefunction(axis, point))

class Idle(PythonProperty):
    def constant_in_space(self):
        return True

    def integration_order(self, subproblem, element):
        return 2
)";

/// Adds a conductivity written in Python, made by that expression, to the composite's matrix.
PyFluxProperty& addWrittenInPython(const Composite& composite, const char* expression) {
  TestMaterial& material = const_cast<TestMaterial&>(composite.matrix);
  // The material's list owns the property through a pointer, so the reference stays valid when
  // more are added.
  auto& written = static_cast<PyFluxProperty&>(*material.properties.emplace_back(
      std::make_unique<PyFluxProperty>(python(expression), anyRegistration(), "k")));
  material.material.add1Property(written);
  material.material.registerPropertyType(written, "PythonConductivity");
  written.require_field(composite.temperature);
  // Registering the flux is what ties the property to the heat flux; the field it needs is stated
  // before that.
  material.material.registerFlux(written, composite.heatFlux);
  return written;
}

// With a conductivity of 1 written in Python beside the native one of 1, every entry is exactly
// twice the native one's alone, when that is summed in the same order: beside one written in Python
// that adds nothing. Python sees only the thread that called the assembly, also when the property
// joins its material after an assembly on all cores.
TEST(Assembly, CallsPropertiesWrittenInPythonOnTheCallingThreadEvenIfItHoldsTheLock) {
  // eval takes an expression, so the class definitions are compiled in exec mode first and the
  // resulting code object is evaluated.
  python(concat("eval(compile('''", unitConductivity, "''', 'laws', 'exec'))"));
  const auto none = [](const Coord3D&) { return false; };
  const Composite native(4, 2, none), mixed(4, 2, none);
  addWrittenInPython(native, "Idle()");
  Analysis once = native.stretched({native.temperature, native.heatEquation});
  Analysis twice = mixed.stretched({mixed.temperature, mixed.heatEquation});
  // Assembles once with native properties alone, so that the Python property joins a subproblem
  // that has already been assembled.
  twice.assemble();
  // The analysis exists already, so the subproblem has to be told of the new property.
  twice.subproblem->cache_active_prop(addWrittenInPython(mixed, "UnitConductivity()"), true);
  once.assemble();
  {
    // If the assembly handed a Python call to another thread while this one holds the lock and
    // waits, neither could go on.
    const PyLock lock;
    twice.assemble();
  }
  Entries expected = stiffnessOf(once);
  // Doubling a floating-point number is exact, so the entries can be compared without a tolerance.
  for (auto& [i, j, value] : expected) value *= 2;
  EXPECT_EQ(stiffnessOf(twice), expected);
  EXPECT_TRUE(truthOf(python("callers == set([thread.get_ident()])")));
}

// `inside` lists the elements begun but not yet ended. A begin that finds it filled, or an end
// that finds other than its own element, sets `overlapped`, which nothing resets.
constexpr const char* bracketing = R"(
from radare.engine.propertyregistration import PythonProperty
import thread

callers, begun, inside = set(), [], []
overlapped = False

class Bracketed(PythonProperty):
    def constant_in_space(self):
        return True

    def integration_order(self, subproblem, element):
        return 0

    def begin_element(self, subproblem, element):
        global overlapped
        overlapped = overlapped or bool(inside)
        inside.append(element.get_index())
        begun.append(element.get_index())
        callers.add(thread.get_ident())

    def end_element(self, subproblem, element):
        global overlapped
        overlapped = overlapped or inside != [element.get_index()]
        del inside[:]
)";

// An interface element of a material that calls into Python is assembled on the calling thread,
// from its begin_element to its end_element before the next one begins, like a bulk one.
TEST(Assembly, BracketsTheInterfaceElementsWrittenInPythonOnTheCallingThread) {
  python(concat("eval(compile('''", bracketing, "''', 'laws', 'exec'))"));
  // Two blocks of interface elements on each side, far enough apart to share a colour.
  const Composite cube(8, 2, [](const Coord3D&) { return false; });
  addSide(*cube.mesh, 0, false);
  addSide(*cube.mesh, 0, true);
  // No bulk element is in the inclusion here, so its material is free to serve the interface
  // elements alone.
  TestMaterial& side = const_cast<TestMaterial&>(cube.inclusion);
  auto& written = static_cast<PyFluxProperty&>(*side.properties.emplace_back(
      std::make_unique<PyFluxProperty>(python("Bracketed()"), anyRegistration(), "b")));
  side.material.add1Property(written);
  side.material.registerPropertyType(written, "Bracketed");
  written.require_field(cube.temperature);
  side.material.registerFlux(written, cube.heatFlux);
  // The elements must have the material before the analysis is made and the property is announced
  // to the subproblem.
  for (Element* edge : cube.mesh->edgements()) cube.mesh->setMaterial(*edge, &side.material);
  Analysis heat = cube.stretched({cube.temperature, cube.heatEquation});
  heat.subproblem->cache_active_prop(written, true);
  heat.assemble();
  EXPECT_TRUE(truthOf(python("not overlapped and callers == set([thread.get_ident()])")));
  // They come in the order of their index, and the count below shows that none is left out.
  EXPECT_TRUE(truthOf(python("begun == sorted(begun)")));
  EXPECT_EQ(intOf(python("len(begun)")), cube.mesh->nedgements());
}

TEST(Assembly, LaysTheMatrixOutAgainWhenTheElementsChange) {
  const Composite cube(4, 2), changed(4, 2);
  // The elements of the first node lose their material, and that node its rows.
  const auto strip = [](const Composite& composite) {
    for (Element* element : composite.mesh->elements()) {
      const auto nodes = element->funcnodes();
      if (std::ranges::any_of(nodes, [](const FuncNode* node) { return node->index() == 0; })) {
        composite.mesh->setMaterial(*element, nullptr);
      }
    }
  };
  // Stripped before its analysis exists, `changed` has the right layout from the start and serves
  // as the reference.
  strip(changed);
  Analysis expected = changed.stretched({changed.temperature, changed.heatEquation});
  expected.assemble();

  Analysis heat = cube.stretched({cube.temperature, cube.heatEquation});
  heat.assemble();
  const Entries before = stiffnessOf(heat);
  heat.assemble();
  // Assembling again must replace the entries; adding to the old ones would double them.
  EXPECT_EQ(stiffnessOf(heat), before);
  // Now the same change is made under an analysis that has laid its matrix out already.
  strip(cube);
  heat.assemble();
  EXPECT_EQ(stiffnessOf(heat), stiffnessOf(expected));
  EXPECT_NE(stiffnessOf(heat), before);
}

/// A conductivity of 0 that calls `stop` at the start of an element, once so many have begun.
struct Stopper final : HeatConductivity {
  Stopper(PyRef registration, int after, std::function<void()> stop)
      : HeatConductivity(std::move(registration), "stopper", 0 * SymTensor::identity(), Axes::lab),
        after_(after),
        stop_(std::move(stop)) {}
  void begin_element(const SubProblemBase&, const Element&) override {
    // Elements begin on several threads, but the atomic count reaches this number for just one of
    // them, so the stop is called once.
    if (++begun_ == after_) stop_();
  }

  const int after_;
  const std::function<void()> stop_;
  std::atomic<int> begun_ = 0;
};

TEST(Assembly, AStoppedParallelAssemblyLeavesASystemThatAssemblesWhole) {
  const Composite cube(5, 2), untouched(5, 2);
  Analysis expected = untouched.stretched({untouched.temperature, untouched.heatEquation});
  expected.assemble();
  const int total = cube.mesh->nelements();
  Worker([&] {
    ZEMThreadState& mine = *findThreadState();
    TestMaterial& matrix = const_cast<TestMaterial&>(cube.matrix);
    // The property may begin an element on any thread, so it carries a reference to the worker's
    // state and stops that one, not the state of the thread it happens to run on.
    auto& stopper = matrix.add<Stopper>("Stopper", total / 3, [&mine] { mine.impedeProgress(); });
    stopper.require_field(cube.temperature);
    matrix.material.registerFlux(stopper, cube.heatFlux);
    Analysis heat = cube.stretched({cube.temperature, cube.heatEquation});

    EXPECT_THROW(heat.assemble(), ErrInterrupted);
    // Fewer elements have begun than there are, so the assembly was cut short and not merely
    // reported as stopped at its end.
    EXPECT_LT(stopper.begun_, total);
    // The stop holds for this thread's state, so the next assembly runs on a thread of its own.
    Worker([&] {
      heat.assemble();
      EXPECT_EQ(findProgress("Building linear system").message(),
                concat(total, '/', total, " elements"));
    }).join();
    // The stopper's conductivity is 0, so a whole assembly has the same entries as one without it;
    // remains of the interrupted one would show.
    EXPECT_EQ(stiffnessOf(heat), stiffnessOf(expected));
  });
}

/// A conductivity of 0 that runs a parallel loop at each point, and notes whether an element begins
/// on a thread that is still inside that loop for another.
struct NestedLoops final : HeatConductivity {
  explicit NestedLoops(PyRef registration)
      : HeatConductivity(std::move(registration), "loops", 0 * SymTensor::identity(), Axes::lab) {}
  void begin_element(const SubProblemBase&, const Element&) override {
    // A depth above 0 means that this thread is waiting in the loop of flux_matrix and has taken
    // up another element meanwhile.
    if (depth > 0) reentered = true;
  }
  void flux_matrix(const ElementEvaluator&, NodeRange, const Flux&, double,
                   SmallSystem&) const override {
    ++depth;
    std::atomic<int> sum = 0;
    // Many small tasks make it likely that other threads take some, so that the caller has to wait
    // for them at the end.
    parallelFor(256, 1, [&](std::size_t i) {
      for (int k = 0; k < 200; ++k) sum.fetch_add(int(i) & k, std::memory_order_relaxed);
    });
    --depth;
  }

  // One counter for each thread: a shared one would also report elements that begin on other
  // threads, which is allowed.
  static thread_local int depth;
  std::atomic<bool> reentered = false;
};
thread_local int NestedLoops::depth = 0;

TEST(Assembly, AThreadThatWaitsInsideAPropertyTakesUpNoOtherElement) {
  const tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, 8);
  const Composite cube(10, 1), untouched(10, 1);
  TestMaterial& matrix = const_cast<TestMaterial&>(cube.matrix);
  auto& loops = matrix.add<NestedLoops>("Loops");
  loops.require_field(cube.temperature);
  matrix.material.registerFlux(loops, cube.heatFlux);
  Analysis heat = cube.stretched({cube.temperature, cube.heatEquation});
  Analysis expected = untouched.stretched({untouched.temperature, untouched.heatEquation});
  heat.assemble();
  expected.assemble();
  EXPECT_FALSE(loops.reentered);
  // The loops add a conductivity of 0, so the matrix must not differ from the plain one.
  EXPECT_EQ(stiffnessOf(heat), stiffnessOf(expected));
}

/// A conductivity of 0 that notes the message of the assembly's progress as each element begins.
struct Reporter final : HeatConductivity {
  explicit Reporter(PyRef registration)
      : HeatConductivity(std::move(registration), "reporter", 0 * SymTensor::identity(),
                         Axes::lab) {}
  void begin_element(const SubProblemBase&, const Element&) override {
    // Appends without a lock, which holds only because the test limits the assembly to one thread.
    seen.push_back(findProgress("Building linear system").message());
  }
  std::vector<std::string> seen;
};

TEST(Assembly, ReportsAfterEveryElement) {
  const tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, 1);
  const Composite cube(4, 1, [](const Coord3D&) { return false; });
  TestMaterial& matrix = const_cast<TestMaterial&>(cube.matrix);
  auto& reporter = matrix.add<Reporter>("Reporter");
  reporter.require_field(cube.temperature);
  matrix.material.registerFlux(reporter, cube.heatFlux);
  Analysis heat = cube.stretched({cube.temperature, cube.heatEquation});
  // Joined before `seen` is read, since the worker fills it.
  Worker([&] { heat.assemble(); }).join();
  const int total = cube.mesh->nelements();
  ASSERT_EQ(std::ssize(reporter.seen), total);
  for (int done = 1; done < total; ++done) {
    // The message seen when element number `done` begins, counted from 0, must already include the
    // `done` elements before it. The first message is skipped, as no element has been finished by
    // then.
    EXPECT_EQ(reporter.seen[done], concat(done, '/', total, " elements"));
  }
}

}  // namespace
}  // namespace zem
