// Which component of which equation is solved for a component of a field.
#pragma once

#include "engine/physics/equation.h"
#include "engine/physics/field.h"

namespace zem {

/// It keeps its own copies of the two indices.
class CConjugatePair {
public:
  CConjugatePair(const Equation& equation, const FieldIndex& equationComponent, const Field& field,
                 const FieldIndex& fieldComponent)
      : field_(&field),
        fieldComponent_(fieldComponent),
        equation_(&equation),
        equationComponent_(equationComponent) {}

  const Field& get_field() const { return *field_; }
  const FieldIndex& get_field_component() const { return fieldComponent_; }
  const Equation& get_equation() const { return *equation_; }
  const FieldIndex& get_equation_component() const { return equationComponent_; }

  bool operator==(const CConjugatePair&) const = default;

private:
  const Field* field_;
  FieldIndex fieldComponent_;
  const Equation* equation_;
  FieldIndex equationComponent_;
};

}  // namespace zem
