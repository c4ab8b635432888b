/*
 * Runs properties whose methods are written in Python through the same calls as native ones. The
 * fixture first defines the Python classes, and each test then wraps an instance and asks it for
 * flux, force or derivatives at one point of the mesh. Whatever a class leaves out must come from
 * the inherited defaults, and answers from Python must be converted or refused.
 */
#include "engine/material/pypropertywrapper.h"

#include <gtest/gtest.h>

#include "common/python/pythonlock.h"
#include "common/python/pyvalues.h"
#include "engine/linalg/cnonlinearsolver.h"
#include "engine/property/heatconductivity/heatconductivity.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

// Conductivity gives only a matrix, -2 dN/dx along each axis, stepping the iterator `axis` times
// to reach its row. Linear gives only the value 3 T and Source only the force time * T². Diary
// adds the first three letters of each operation called to its text, so both force operations
// write "for ".
constexpr const char* laws = R"(
from radare.engine.problem import Temperature
from radare.engine.propertyregistration import PythonProperty

class Conductivity(PythonProperty):
    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        for axis in range(3):
            row = flux.iterator_all()
            for _ in range(axis):
                row.next()
            system.add_stiffness_matrix_element(row, Temperature, Temperature.componenttype(), node,
                                                -2 * node.dshapefunction(axis, point))

class Linear(PythonProperty):
    """A flux of 3 T along x, given by its value alone."""
    def flux_value(self, mesh, element, flux, point, time, system):
        value = element.outputField(mesh, Temperature, point).valuePtr().value_list()[0]
        system.add_flux_vector_element(flux.iterator_all(), 3 * value)

class Source(PythonProperty):
    def force_value(self, mesh, element, equation, point, time, system):
        value = element.outputField(mesh, Temperature, point).valuePtr().value_list()[0]
        system.add_force_vector_element(equation.componenttype(), time * value**2)

class Diary(PythonProperty):
    def __init__(self):
        self.text = ""
        for operation in "first_time_deriv_matrix", "second_time_deriv_matrix", "force_deriv_matrix", "force_value":
            setattr(self, operation, self.writer(operation[:3] + " "))

    def writer(self, word):
        return lambda *arguments: setattr(self, "text", self.text + word)
)";

struct WrittenInPython : MaterialMesh, testing::Test {
  WrittenInPython() {
    // eval() takes only expressions, but it also runs a code object compiled in 'exec' mode, which
    // is how the class definitions get in. The script is placed between triple single quotes and
    // so must not contain them itself; its docstring uses double ones.
    python(concat("eval(compile('''", laws, "''', 'laws', 'exec'))"));
    solver.requireResidual(true);
    solver.requireJacobian(true);
  }

  CNonlinearSolver solver{true};
  const ElementEvaluator at = point();
};

TEST_F(WrittenInPython, AConductivityHasTheNativeOnesMatrixAndValue) {
  const auto& native = add<IsoHeatConductivity>("Conductivity", "k", 2);
  // Prepares the native property on the mesh before it is evaluated.
  prepare(*mesh);
  const PyFluxProperty written(python("Conductivity()"), anyRegistration(), "k");
  SmallSystem expected(3, at.ndof()), actual(3, at.ndof());
  native.make_flux_contributions(at, heatFlux, 0, solver, expected);
  // The Python class has no flux_value, so its flux vector is worked out from its matrix and the
  // temperatures at the nodes.
  written.make_flux_contributions(at, heatFlux, 0, solver, actual);
  EXPECT_LT(relativeError(actual.stiffness, expected.stiffness), 1e-14);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual.fluxVector()[i], expected.fluxVector()[i], 1e-12);
}

TEST_F(WrittenInPython, AMissingDerivativeComesFromDifferences) {
  const PyEqnProperty source(python("Source()"), anyRegistration(), "source");
  SmallSystem system(1, at.ndof());
  // Only the column of node 2 is asked for. With time 5 the force is 5 T², whose derivative there
  // is 5 * 2 T N_2; the tolerance allows for the error of differencing.
  source.force_deriv_matrix(at, oneNode(2), heatEquation, 5, system);
  EXPECT_NEAR(system.force_deriv(0, at.localindex(2, temperature)),
              5 * 2 * at.value(temperature) * at.shapeValues()[2], 1e-8);
}

TEST_F(WrittenInPython, AFluxGivenByItsValueAloneIsDifferentiatedThroughIt) {
  const PyFluxProperty linear(python("Linear()"), anyRegistration(), "linear");
  SmallSystem system(3, at.ndof());
  // With no matrix given, each column comes from differencing flux_value, which for 3 T must yield
  // 3 N_n at each of the ten nodes.
  linear.make_flux_contributions(at, heatFlux, 0, solver, system);
  EXPECT_NEAR(system.fluxVector()[0], 3 * at.value(temperature), 1e-12);
  for (int node = 0; node < 10; ++node) {
    EXPECT_NEAR(system.stiffness(0, at.localindex(node, temperature)), 3 * at.shapeValues()[node],
                1e-8)
        << "node " << node;
  }
}

TEST_F(WrittenInPython, AnswersAreConvertedOrRefused) {
  const PyEqnProperty property(
      python("Object(is_symmetric_C=1, is_symmetric_C_wrap=lambda s: [], integration_order=1,"
             "integration_order_wrap=lambda s, e: len(s.split('_')[2] + e.split('_')[2]))"),
      anyRegistration(), "odd");
  // The object says nothing about K, and the default is true.
  EXPECT_TRUE(property.is_symmetric_K(subproblem));
  // The lengths of the two class names taken from the arguments add up to 11 + 7 = 18; the 1
  // subtracted below is the literal's closing null.
  EXPECT_FALSE(property.is_symmetric_C(subproblem));
  EXPECT_EQ(property.integration_order(subproblem, at.element()),
            std::ssize("CSubProblemElement") - 1);
  // This question has no default, so an object that does not answer it causes an error.
  EXPECT_THROW(property.constant_in_space(), ErrUserError);
}

TEST_F(WrittenInPython, AnEquationPropertyIsAskedNodeByNode) {
  const PyRef diary = python("Diary()");
  SmallSystem system(1, at.ndof());
  // The wrapper is a temporary, but `diary` refers to the same Python object, so the text can be
  // read after it is gone.
  PyEqnProperty(diary, anyRegistration(), "diary")
      .make_equation_contributions(at, heatEquation, 0, solver, system);
  std::string expected;
  // Each node brings the two time derivatives and the force derivative; force_value follows once
  // for the whole point, hence the single "for " at the end.
  for (int n = 0; n < 10; ++n) expected += "fir sec for ";
  // Python objects may be touched only while the interpreter lock is held, and the attribute is
  // read here directly.
  const PyLock lock;
  EXPECT_EQ(textOf(attribute(diary, "text")), expected + "for ");
}

}  // namespace
}  // namespace zem
