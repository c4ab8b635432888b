/*
 * Exercises what a property inherits when its kind leaves methods out: derivatives by finite
 * differences, a flux built from matrix and offset, and zeros where nothing is given. Small
 * properties override just one or two methods, and the inherited ones are called on them at a
 * point of the shared mesh. Differencing has to disturb the mesh's values for a moment, so several
 * checks compare them before and after. The last tests cover data kept on the mesh for a property
 * and the fields a property requires.
 */
#include <gtest/gtest.h>

#include "engine/linalg/cnonlinearsolver.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

/// A property of that kind with nothing but the defaults.
template <class Kind>
struct Bare : Kind {
  Bare() : Kind(anyRegistration(), "bare") {}
  bool constant_in_space() const override { return true; }
  int integration_order(const SubProblemBase&, const Element&) const override { return 0; }
  bool depends_on_fields() const override { return varies; }

  // Tells the inherited methods whether derivatives with respect to the fields can be other than
  // zero.
  bool varies = true;
};

struct Force : Bare<EqnProperty> {
  void force_value(const ElementEvaluator& at, const Equation&, double,
                   SmallSystem& system) const override {
    system.force_vector_element(0) += force(at);
  }

  // Must be set before the force is evaluated, as calling an empty std::function throws.
  std::function<double(const ElementEvaluator&)> force;
};

/// The flux (2 T + 5, 0, 0), by its matrix and offset.
struct Affine : Bare<FluxProperty> {
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux&, double,
                   SmallSystem& system) const override {
    const Field& field = Field::getField("Temperature");
    // Summed over the nodes, 2 N_n T_n gives 2 T at the point.
    for (int n : nodes) system.stiffness(0, at.localindex(n, field)) += 2 * at.shapeValues()[n];
  }
  void flux_offset(const ElementEvaluator&, const Flux&, double,
                   SmallSystem& system) const override {
    system.offset_vector_element(0) += 5;
  }
};

struct PropertyDefaults : MaterialMesh, testing::Test {
  SmallSystem derivative(const Force& property) const {
    const ElementEvaluator at = point();
    // One row for the single component of the heat equation, one column for each degree of freedom
    // of the element.
    SmallSystem system(1, at.ndof());
    property.force_deriv_matrix(at, allNodes(at), heatEquation, 0, system);
    return system;
  }
  std::vector<double> values() const {
    return {mesh->dofvalues().begin(), mesh->dofvalues().end()};
  }
};

TEST_F(PropertyDefaults, DifferencesCoverTheActiveFieldsAndLeaveTheValuesAlone) {
  Force square;
  square.force = [&](auto& at) { return at.value(temperature) * at.value(temperature); };
  // Displacement is left out, so its columns must stay empty, as they do in `expected`.
  subproblem.listed = {&temperature};
  const std::vector before = values();
  const SmallSystem system = derivative(square);
  EXPECT_EQ(values(), before);

  const ElementEvaluator at = point();
  SmallSparseMatrix expected(1, at.ndof());
  for (int n : allNodes(at)) {
    // The derivative of T² by the value at node n is 2 T N_n, because T is the sum of N_n T_n.
    expected(0, at.localindex(n, temperature)) = 2 * at.value(temperature) * at.shapeValues()[n];
  }
  EXPECT_LT(relativeError(system.force_deriv, expected), 1e-9);

  // An exception in the middle of differencing must still put the disturbed value back.
  square.force = [](auto&) -> double { throw ErrUserError("no force"); };
  EXPECT_THROW(derivative(square), ErrUserError);
  EXPECT_EQ(values(), before);

  // The active fields are taken from the mesh's current subproblem, so differencing cannot start
  // without one.
  mesh->clearCurrentSubProblem();
  EXPECT_ERROR(derivative(square), ErrProgrammingError, "Current subproblem not defined");
}

TEST_F(PropertyDefaults, AZeroBesideLargeValuesStillHasItsDerivative) {
  setField(*mesh, temperature, [](auto&, int) { return 300; });
  const ElementEvaluator at = point();
  // A step proportional to the value itself would be zero at this node, while the force it is
  // subtracted from stays large because of the 300 at the others.
  temperature.setvalue(*mesh, at.element().funcnode(4), 0, 0);
  Force linear;
  linear.force = [&](auto& here) { return here.value(temperature); };
  const SmallSystem system = derivative(linear);
  EXPECT_NEAR(system.force_deriv(0, at.localindex(4, temperature)), at.shapeValues()[4], 1e-5);
}

TEST_F(PropertyDefaults, APropertyThatIgnoresTheFieldsGetsItsZerosUnasked) {
  Force constant;
  constant.varies = false;
  // Throws if it is called at all, which proves that the zeros come without evaluating the force.
  constant.force = [](auto&) -> double { throw ErrUserError("asked"); };
  const SmallSystem system = derivative(constant);
  for (int j = 0; j < system.ncols(); ++j) {
    // The zeros are stored entries: the position counts as present although its value is 0.
    EXPECT_TRUE(system.force_deriv.nonzero(0, j));
    EXPECT_EQ(system.force_deriv(0, j), 0);
  }
}

TEST_F(PropertyDefaults, TheFluxIsTheMatrixTimesTheValuesWhereverTheFieldIsDefined) {
  const Affine affine;
  // The evaluator and system are built anew in each pass, because the pass before took the
  // temperature from a node. The second pass therefore runs with node 3 bare.
  for (int bareNode : {3, 0}) {
    const ElementEvaluator at = point();
    SmallSystem system(3, at.ndof());
    affine.flux_value(at, heatFlux, 0, system);
    EXPECT_NEAR(system.fluxVector()[0], 2 * at.value(temperature) + 5, 1e-13);
    at.element().funcnode(bareNode).removeField(*mesh, temperature);
  }
}

TEST_F(PropertyDefaults, WithNeitherMatrixNorValueThereIsNoFluxAndNoRecursion) {
  CNonlinearSolver solver(true);
  solver.requireResidual(true);
  const ElementEvaluator at = point();
  SmallSystem system(3, at.ndof());
  // This property supplies neither a matrix nor a value, and each default may lean on the other;
  // the call must end with a zero flux and stored zeros in the matrix.
  Bare<FluxProperty>().make_flux_contributions(at, heatFlux, 0, solver, system);
  EXPECT_EQ(system.fluxVector()[0], 0);
  EXPECT_TRUE(system.stiffness.nonzero(0, 0));
  EXPECT_EQ(system.stiffness(0, 0), 0);
}

TEST_F(PropertyDefaults, MeshDataIsReplacedAndMayOutliveItsProperty) {
  const auto first = std::make_shared<int>(1), second = std::make_shared<int>(2);
  {
    const Force property, other;
    property.set_mesh_data(*mesh, first);
    // Replaces the first entry, which must be released at once: its count is back to 1 below.
    property.set_mesh_data(*mesh, second);
    EXPECT_EQ(*property.get_mesh_data<std::shared_ptr<int>>(*mesh), second);
    // The data is kept per property, so another property on the same mesh finds nothing.
    EXPECT_EQ(other.get_mesh_data<std::shared_ptr<int>>(*mesh), nullptr);
  }
  EXPECT_EQ(first.use_count(), 1);
  // The mesh may hold the second entry beyond the property's life, but not beyond its own.
  mesh.reset();
  EXPECT_EQ(second.use_count(), 1);
}

TEST_F(PropertyDefaults, IsComputableWhereItsFieldsAreDefined) {
  Force property;
  subproblem.listed = {&temperature};
  property.require_field(temperature);
  EXPECT_TRUE(property.is_computable(subproblem));
  // Each required field is added to those before it; displacement is not listed in the subproblem,
  // so one missing field is enough to refuse.
  property.require_field(displacement);
  EXPECT_FALSE(property.is_computable(subproblem));
}

}  // namespace
}  // namespace zem
