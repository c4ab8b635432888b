// The integration points of an element.
#pragma once

#include <iterator>

#include "engine/elements/shapefunction.h"

namespace zem {

class ElementBase;

/// A small value, which the element must outlive. It caches nothing: a loop that needs more than
/// the weight should hand the point to an ElementEvaluator.
class GaussPoint final : public Position, public MasterGaussPoint {
public:
  /// A call from Python takes the hold of its element's mesh's microstructure, which its pointer
  /// string carries from the call that handed it out: it reads the element's nodes.
  static constexpr bool heldThroughOwner = true;

  GaussPoint(const ElementBase& element, const GaussPtTable& table, int index)
      : MasterGaussPoint(table, index), element_(&element) {}

  /// The table's weight times the Jacobian determinant.
  double weight() const;
  Coord3D position() const override;
  Coord3D coord() const { return position(); }
  const ElementBase* owner() const { return element_; }

private:
  const ElementBase* element_;
};

class GaussPointIterator {
public:
  using value_type = GaussPoint;
  using difference_type = int;

  GaussPointIterator(const ElementBase& element, const GaussPtTable& table)
      : element_(&element), table_(&table) {}

  GaussPoint operator*() const { return {*element_, *table_, index_}; }
  GaussPointIterator& operator++() {
    ++index_;
    return *this;
  }
  void operator++(int) { ++index_; }
  bool operator==(std::default_sentinel_t) const { return index_ == table_->size(); }

private:
  const ElementBase* element_;
  const GaussPtTable* table_;
  int index_ = 0;
};

/// The points of one rule, for a range-for.
struct GaussPoints {
  GaussPointIterator begin() const { return first; }
  std::default_sentinel_t end() const { return {}; }

  GaussPointIterator first;
};

}  // namespace zem
