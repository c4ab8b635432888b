// What the properties say about one flux or one equation at one integration point.
#pragma once

#include <iosfwd>
#include <span>

#include "common/values/doublevec.h"
#include "engine/physics/smallsparsematrix.h"

namespace zem {

/// The rows are the components of the flux or equation, the columns the element's degrees of
/// freedom by their local numbers. One system serves point after point: reset() allocates nothing,
/// and passes over the blocks that nobody wrote.
class SmallSystem {
public:
  SmallSystem() = default;
  SmallSystem(int nrows, int ncols) { reset(nrows, ncols); }

  int nrows() const { return stiffness.rows(); }
  int ncols() const { return stiffness.cols(); }

  /// Makes the system as new: all zero, empty and unmarked.
  void reset();
  /// The same, in a new shape. A negative size throws ErrProgrammingError.
  void reset(int nrows, int ncols);
  /// Adds the entries and the marks. Another shape throws ErrProgrammingError.
  SmallSystem& operator+=(const SmallSystem& other);

  // A vector is empty until it is handed out for writing, whether or not it is then written.

  /// The value of the flux.
  std::span<const double> fluxVector() const { return flux_.values; }
  std::span<double> fluxVector() { return flux_.forWriting(); }
  bool flux_empty() const { return flux_.empty; }
  /// The force or source term of an equation.
  std::span<const double> forceVector() const { return force_.values; }
  std::span<double> forceVector() { return force_.forWriting(); }
  bool force_empty() const { return force_.empty; }
  /// The part of the flux that does not depend on the fields.
  std::span<const double> offsetVector() const { return offset_.values; }
  std::span<double> offsetVector() { return offset_.forWriting(); }
  bool offset_empty() const { return offset_.empty; }

  /// These throw ErrBadIndex for a row that is not there.
  double& flux_vector_element(int row) { return flux_.at(row); }
  double& force_vector_element(int row) { return force_.at(row); }
  double& offset_vector_element(int row) { return offset_.at(row); }

  /// The coefficients of the degrees of freedom, and of their first and second time derivatives.
  SmallSparseMatrix stiffness, damping, mass;
  /// The derivative of the force term.
  SmallSparseMatrix force_deriv;

private:
  struct Vector {
    std::span<double> forWriting() {
      empty = false;
      return values;
    }
    double& at(int row);

    DoubleVec values;
    bool empty = true;
  };

  static constexpr std::array blocks{&SmallSystem::stiffness, &SmallSystem::damping,
                                     &SmallSystem::mass, &SmallSystem::force_deriv};
  Vector flux_, force_, offset_;
  static constexpr std::array vectors{&SmallSystem::flux_, &SmallSystem::force_,
                                      &SmallSystem::offset_};
};

/// Writes the stiffness block alone.
std::ostream& operator<<(std::ostream& os, const SmallSystem& system);

}  // namespace zem
