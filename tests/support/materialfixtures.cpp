/*
 * Turns Python expressions into objects for tests, readies the properties of a test material, and
 * fills a mesh with one material and known cubic fields. The matrix comparison at the end looks at
 * the pattern of entries before their values.
 */
#include "support/materialfixtures.h"

#include <Python.h>

#include <algorithm>
#include <cmath>

#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"

namespace zem {

PyRef python(const std::string& expression) {
  const PyLock lock;
  PyRun_SimpleString("from argparse import Namespace as Object");
  PyObject* const globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  return relayed(PyRun_String(expression.c_str(), Py_eval_input, globals, globals));
}

PyRef anyRegistration() { return python("Object(subclass=Object, modulename='argparse')"); }

void TestMaterial::prepare(FEMesh& mesh) {
  // Two passes, so that each property has its cross-references before the first one precomputes.
  for (Property* property : material.properties()) property->cross_reference(material);
  for (Property* property : material.properties()) property->precompute(mesh);
}

bool ListedSubProblem::lists(const IdentifiedObject& quantity) const {
  return std::ranges::count(listed, &quantity) > 0;
}

MaterialMesh::MaterialMesh() {
  for (Element* element : mesh->elements()) mesh->setMaterial(*element, &material);
  const auto cubic = [](const Coord3D& p, int c) {
    // At p = (1, 0, 0) this gives 3 for c = 0 and 2 for c = 1. The product of all three
    // coordinates makes it cubic.
    return 1 + c + (c + 2) * p[c] - p[(c + 1) % 3] / 2 + p[2] * (0.7 + 9 * p[0] * p[1]);
  };
  setField(*mesh, temperature, cubic);
  setField(*mesh, displacement, cubic);
  subproblem.listed = {&temperature, &displacement};
  mesh->setCurrentSubProblem(&subproblem);
}

double relativeError(const SmallSparseMatrix& actual, const SmallSparseMatrix& expected) {
  double error = 0, scale = 0;
  for (int i = 0; i < expected.rows(); ++i) {
    for (int j = 0; j < expected.cols(); ++j) {
      if (actual.nonzero(i, j) != expected.nonzero(i, j)) return INFINITY;
      error = std::max(error, std::abs(actual(i, j) - expected(i, j)));
      scale = std::max(scale, std::abs(expected(i, j)));
    }
  }
  // Needs a nonzero entry in `expected`; over zeros alone the quotient is NaN or infinite.
  return error / scale;
}

}  // namespace zem
