/*
 * Checks the registries that find fields, fluxes and equations by name, and what a flux makes of a
 * normal and of a Python boundary callable. Python.h is included before the standard headers, as
 * Python asks. Objects register when they are made and leave when they are destroyed, so the tests
 * rely on scopes to clean up.
 */
#include <Python.h>

#include <gtest/gtest.h>

#include "common/python/pythonlock.h"
#include "engine/physics/equation.h"
#include "engine/physics/field.h"
#include "support/expecterror.h"

namespace zem {
namespace {

TEST(Registry, KeepsTheOrderOfMakingAndFindsTheOldest) {
  // Other fields may exist already, so indices are counted from here: first takes before, its time
  // derivative before + 1, and second before + 2.
  const int before = Field::count();
  {
    const ScalarField first("T");
    const SymmetricTensorField second("T");
    EXPECT_EQ(&Field::getField("T"), &first);
    EXPECT_EQ(&Field::getField("T_t"), first.time_derivative());
    EXPECT_EQ(first.time_derivative()->index(), before + 1);
    EXPECT_EQ(&Field::byIndex(before + 2), &second);
    // The tensor field was made later but is not a compound field, so first is still the last in
    // this list.
    EXPECT_EQ(CompoundField::allcompoundfields().back(), &first);
    EXPECT_ERROR(Field::getField("t"), ErrProgrammingError, "Unknown Field \"t\"");
    EXPECT_ERROR(Flux::getFlux("T"), ErrProgrammingError, "Unknown Flux \"T\"");
  }
  EXPECT_EQ(Field::count(), before);
}

TEST(Registry, ARefusedEquationLeavesNoTrace) {
  VectorFlux flux("flux");
  const DivergenceEquation sound("sound", flux, 1);
  // An object whose constructor throws never runs its own destructor, so an entry made before the
  // check would stay behind as a dangling pointer.
  EXPECT_THROW(PlaneFluxEquation("refused", flux, 2), ErrProgrammingError);
  EXPECT_THROW(DivergenceEquation("refused", flux, -1), ErrProgrammingError);
  EXPECT_EQ(Equation::find("refused"), nullptr);
  EXPECT_EQ(flux.equations(), std::vector<const Equation*>{&sound});
}

TEST(Flux, ContractsWithANormal) {
  const DoubleVec values{1, 2, 3, 4, 5, 6};
  // Powers of ten show which value met which component: 1 + 2 * 10 + 3 * 100 = 321, and for the
  // tensor's first row 1 + 6 * 10 + 5 * 100 = 561.
  const Coord3D normal(1, 10, 100);
  EXPECT_EQ(to_string(VectorFlux("q").contract(values, normal)), "ScalarOutputVal(321)");
  EXPECT_EQ(to_string(SymmetricTensorFlux("s").contract(values, normal)),
            "VectorOutputVal(561, 426, 345)");
}

/// What the flux makes of a Neumann callable that returns this expression.
std::string prescribed(const Flux& flux, const std::string& expression) {
  // Declared first, so that the lock is released only after callable is destroyed.
  const PyLock lock;
  const std::string source = "lambda a, x, y, z, t, nx, ny, nz: " + expression;
  // Both calls return borrowed references, so there is nothing to release.
  PyObject* const globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  const PyRef callable = checked(PyRun_String(source.c_str(), Py_eval_input, globals, globals));
  try {
    // Each argument has its own value, so a swapped order shows in the result; a is Py_True, and
    // -a gives -1.
    return to_string(flux.BCCallback({1, 2, 3}, 4, {5, 6, 7}, callable.get(), Py_True));
  } catch (const ErrSetupError& error) {
    return error.summary();
  } catch (const PythonError&) {
    // The name is copied before the error is cleared, since clearing may drop the class that holds
    // it.
    const std::string name = PyExceptionClass_Name(PyErr_Occurred());
    PyErr_Clear();
    return name;
  }
}

TEST(Flux, AsksNeumannCallables) {
  const VectorFlux heat("heat");
  const SymmetricTensorFlux stress("stress");
  EXPECT_EQ(prescribed(heat, "(-a,)"), "VectorFluxNormal(-1)");
  EXPECT_EQ(prescribed(stress, "(100 * x + 10 * y + z, t, 100 * nx + 10 * ny + nz)"),
            "SymTensorFluxNormal(123, 4, 567)");
  EXPECT_EQ(prescribed(heat, "[x]"), "VectorFlux::BCCallback: Expected a tuple.");
  EXPECT_EQ(prescribed(stress, "(x, y)"), "SymmetricTensorFlux::BCCallback: Wrong size of tuple.");
  EXPECT_EQ(prescribed(stress, "(x, 'y', z)"), "exceptions.TypeError");
  EXPECT_EQ(prescribed(heat, "(1 / 0,)"), "exceptions.ZeroDivisionError");
  EXPECT_ERROR(FluxNormal(2.0)[1], ErrProgrammingError, "Bad index for VectorFluxNormal");
}

}  // namespace
}  // namespace zem
