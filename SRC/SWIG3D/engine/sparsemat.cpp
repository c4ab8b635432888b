/*
 * Binds SparseMat and its two iterators for Python. Most methods are bound directly, while
 * operators and constructors, which have no name to bind, are wrapped in small lambdas. Python
 * gets an iterator from __iter__ for the whole matrix or from row for one row, and then drives it
 * through the methods that iteratorType defines.
 */
#include "engine/linalg/sparsemat.h"

#include "SWIG3D/frame/module.h"
#include "engine/linalg/sparsematiterator.h"

namespace zem {

// The language requires this specialization to stand before the first use of pythonName for the
// type, so it precedes the module body.
template <>
inline constexpr std::string_view pythonName<SparseMatIterator> = "SparseMatIterator";
template <>
inline constexpr std::string_view pythonName<SparseMatRowIterator> = "SparseMatRowIterator";

// One template serves both iterators because they share the same interface. The increment lambda
// drops the reference that ++ yields, so Python gets no second handle to the same iterator.
template <class Iterator>
static void iteratorType(Module& m) {
  m.type<Iterator>()
      .destructor()
      .def("increment", [](Iterator& iterator) { ++iterator; })
      .def("done", &Iterator::done)
      .def("row", &Iterator::row)
      .def("col", &Iterator::col)
      .def("value", &Iterator::value);
}

ZEM_MODULE(sparsemat_mod, m) {
  m.def("mmadump", mmadump);
  m.def("nSparseMatCores", nSparseMatCores);

  // scale changes A itself, whereas submatrix and matrixmultiply take their operands as const and
  // return a new matrix.
  m.type<SparseMat>()
      .init<int, int>()
      .destructor()
      .repr()
      .def("clone", &SparseMat::clone)
      .def("submatrix", [](const SparseMat& A, const DoFMap& rows,
                           const DoFMap& columns) { return SparseMat(A, rows, columns); })
      .def("nrows", &SparseMat::nrows)
      .def("ncols", &SparseMat::ncols)
      .def("nnonzeros", &SparseMat::nnonzeros)
      .def("empty", &SparseMat::empty)
      .def("consolidated", &SparseMat::consolidated)
      .def("insert", &SparseMat::insert)
      .def("consolidate", &SparseMat::consolidate)
      .def("scale", [](SparseMat& A, double factor) { A *= factor; })
      .def("add", &SparseMat::add)
      .def("matrixmultiply", [](const SparseMat& A, const SparseMat& B) { return A * B; })
      .def("transpose", &SparseMat::transpose)
      .def("axpy", &SparseMat::axpy)
      .def("axpy_trans", &SparseMat::axpy_trans)
      .def("solve_lower_triangle", &SparseMat::solve_lower_triangle)
      .def("solve_lower_triangle_unitd", &SparseMat::solve_lower_triangle_unitd)
      .def("solve_lower_triangle_trans", &SparseMat::solve_lower_triangle_trans)
      .def("solve_lower_triangle_trans_unitd", &SparseMat::solve_lower_triangle_trans_unitd)
      .def("solve_upper_triangle", &SparseMat::solve_upper_triangle)
      .def("solve_upper_triangle_trans", &SparseMat::solve_upper_triangle_trans)
      .def("norm", &SparseMat::norm)
      .def("is_symmetric", &SparseMat::is_symmetric)
      .def("unique_indices", &SparseMat::unique_indices)
      .def("inefficient_get_column", &SparseMat::inefficient_get_column)
      .def("__iter__", [](const SparseMat& A) { return SparseMatIterator(A); })
      .def("row", [](const SparseMat& A, int i) { return SparseMatRowIterator(A, i); });

  // __iter__ and row return these iterators by value, so their classes are registered here with a
  // destructor.
  iteratorType<SparseMatIterator>(m);
  iteratorType<SparseMatRowIterator>(m);
}

}  // namespace zem
