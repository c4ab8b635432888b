// Sources that are the same everywhere, for the balance of a vector flux: heat and free charge.
#pragma once

#include <string>
#include <string_view>

#include "engine/material/property.h"

namespace zem {

/// Enters the first row of its equation negated, since the equation's stiffness comes from the
/// flux, which runs down the gradient.
class UniformSource : public EqnProperty {
public:
  bool constant_in_space() const override { return true; }
  int integration_order(const SubProblemBase&, const Element&) const override { return 0; }
  void force_value(const ElementEvaluator&, const Equation&, double,
                   SmallSystem& system) const override {
    system.force_vector_element(0) -= value_;
  }

protected:
  /// Throws ErrProgrammingError unless the flux whose balance it enters has been made.
  UniformSource(PyRef registration, std::string name, double value, std::string_view flux);

  bool depends_on_fields() const override { return false; }

  double value_;
};

}  // namespace zem
