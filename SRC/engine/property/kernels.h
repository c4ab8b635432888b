// The arithmetic that properties share: writing a point's terms into an element system.
//
// The functions that add columns throw ErrNoSuchField at a node that lacks the field.
#pragma once

#include <array>
#include <functional>
#include <source_location>
#include <span>

#include "engine/material/property.h"
#include "engine/tensors/cijkl.h"

namespace zem {

/// Throws ErrProgrammingError in the caller's name unless a property is asked for its own flux.
inline void requireFlux(const Flux& asked, const Flux& own,
                        const char* complaint = "Unexpected flux",
                        std::source_location where = std::source_location::current()) {
  if (&asked != &own) throw ErrProgrammingError(complaint, where);
}

/// A row of a table of test functions. Row 0 is all zero, and serves for any number outside.
template <class Row, std::size_t size>
const Row& numberedRow(const std::array<Row, size>& table, int number) {
  return table[number > 0 && number < std::ssize(table) ? number : 0];
}

/// One number for each row of a system.
inline std::span<const double> rowValues(const double& value) { return {&value, 1}; }
inline std::span<const double> rowValues(const Coord3D& value) { return {value.data(), 3}; }
inline std::span<const double> rowValues(const SymTensor& value) { return value.values(); }

/// Throws ErrProgrammingError unless a term suits a system with that many rows. It does not if the
/// property was registered for a flux or an equation that it knows nothing of.
inline void requireRows(std::size_t rows, std::size_t termRows) {
  if (rows != termRows) throw ErrProgrammingError("The property has other components");
}

/// Adds a double, a Coord3D or a SymTensor to one of a system's vectors.
void addTo(std::span<double> vector, const auto& term) {
  const std::span values = rowValues(term);
  requireRows(vector.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) vector[i] += values[i];
}

/// For a scalar field. derivative(N, ∇N) is a double, a Coord3D or a SymTensor: the derivative by
/// the value at a node with that shape function.
void addScalarColumns(const ElementEvaluator& at, NodeRange nodes, const ScalarField& field,
                      SmallSparseMatrix& block, auto derivative) {
  for (int n : nodes) {
    const auto column = derivative(at.shapeValues()[n], at.shapeGradients()[n]);
    requireRows(block.rows(), rowValues(column).size());
    block.addColumn(at.localindex(n, field), rowValues(column));
  }
}

/// For a vector field. derivative(row, N, ∇N) is a Coord3D: the derivatives of that row by the
/// three components at the node. The block has `rows` rows.
template <int rows>
void addVectorColumns(const ElementEvaluator& at, NodeRange nodes, const ThreeVectorField& field,
                      SmallSparseMatrix& block, auto derivative) {
  requireRows(block.rows(), rows);
  for (int n : nodes) {
    std::array<Coord3D, rows> columns;
    for (int row = 0; row < rows; ++row) {
      columns[row] = derivative(row, at.shapeValues()[n], at.shapeGradients()[n]);
    }
    block.addColumns(at.localindex(n, field), columns);
  }
}

/// The derivatives of the stress c : ∇u, for the vector field u. For Green's strain of u, whose
/// derivative has the factor 1 + ∇u, `stretch` multiplies a vector by that.
template <class Stretch = std::identity>
void addElasticColumns(const ElementEvaluator& at, NodeRange nodes, const ThreeVectorField& field,
                       SmallSparseMatrix& block, const Cijkl& c, Stretch stretch = {}) {
  std::array<SymTensor, 6> rows;
  for (int row = 0; row < 6; ++row) rows[row] = c.row(row);
  addVectorColumns<6>(at, nodes, field, block,
                      [&](int row, double, const Coord3D& dN) { return stretch(rows[row] * dN); });
}

}  // namespace zem
