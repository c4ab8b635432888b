// Coefficients of a field's rates of change: heat capacity, mass density and damping.
#pragma once

#include <string>
#include <string_view>

#include "engine/material/property.h"

namespace zem {

/// Adds factor · N to the entry of each equation component and the same component of the field,
/// at each node. So each component's rate acts only in its own row, whatever the axes. The terms
/// ask for one order above the equation's own, less than a quadratic element's products of shape
/// functions need: each matrix's total is exact, its entries are not.
class RateCoefficient : public EqnProperty {
public:
  /// Throws ErrProgrammingError unless the field has been made.
  void precompute(FEMesh&) override { field_ = &Field::getField(fieldName_); }

  bool constant_in_space() const override { return true; }
  int integration_order(const SubProblemBase&, const Element&) const override { return 1; }
  void first_time_deriv_matrix(const ElementEvaluator& at, NodeRange nodes, const Equation&, double,
                               SmallSystem& system) const override {
    if (derivative_ == 1) addTerms(at, nodes, system.damping);
  }
  void second_time_deriv_matrix(const ElementEvaluator& at, NodeRange nodes, const Equation&,
                                double, SmallSystem& system) const override {
    if (derivative_ == 2) addTerms(at, nodes, system.mass);
  }

protected:
  /// The factor multiplies the first or the second time derivative of the field.
  RateCoefficient(PyRef registration, std::string name, std::string_view field, int derivative,
                  double factor)
      : EqnProperty(std::move(registration), std::move(name)),
        fieldName_(field),
        derivative_(derivative),
        factor_(factor) {}

  bool depends_on_fields() const override { return false; }

private:
  /// Throws ErrProgrammingError before the first precompute, or if the equation has another number
  /// of components than the field.
  void addTerms(const ElementEvaluator& at, NodeRange nodes, SmallSparseMatrix& block) const;

  std::string fieldName_;
  int derivative_;
  double factor_;
  const Field* field_ = nullptr;
};

}  // namespace zem
