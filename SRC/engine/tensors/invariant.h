// Invariants, which reduce an output value to one number.
#pragma once

#include "common/runtime/zemerror.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

/// All but Magnitude throw std::bad_cast unless the value is a SymmMatrix3.
class Invariant {
public:
  virtual ~Invariant() = default;
  virtual double operator()(const OutputVal& value) const = 0;
};

template <class Value, double (Value::*invariant)() const>
class InvariantOf final : public Invariant {
public:
  double operator()(const OutputVal& value) const override {
    return (dynamic_cast<const Value&>(value).*invariant)();
  }
};

using Magnitude = InvariantOf<OutputVal, &OutputVal::magnitude>;
using MatrixTrace = InvariantOf<SymmMatrix3, &SymmMatrix3::trace>;
using Determinant = InvariantOf<SymmMatrix3, &SymmMatrix3::determinant>;
using SecondInvariant = InvariantOf<SymmMatrix3, &SymmMatrix3::secondInvariant>;
using Deviator = InvariantOf<SymmMatrix3, &SymmMatrix3::deviator>;

class Eigenvalue final : public Invariant {
public:
  /// 0 is the largest, 1 the middle one and 2 the least. Another throws ErrProgrammingError.
  explicit Eigenvalue(int rank) : rank_(rank) {
    if (rank < 0 || rank > 2) throw ErrProgrammingError("Bad EigenValueRank!");
  }

  double operator()(const OutputVal& value) const override {
    const auto [max, mid, min] = dynamic_cast<const SymmMatrix3&>(value).tensor().eigenvalues();
    return std::array{max, mid, min}[rank_];
  }

private:
  int rank_;
};

}  // namespace zem
