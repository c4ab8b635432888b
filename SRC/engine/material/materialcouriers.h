// The couriers that choose skeleton elements by material. An illegal element makes them throw
// ErrProgrammingError, since it has no dominant category.
#pragma once

#include "engine/material/material.h"
#include "engine/skeleton/couriers/skeletoncouriers.h"

namespace zem {
namespace courierrule {

inline bool madeOf(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                   const Material& material) {
  return element.material(skeleton) == &material;
}

template <bool any>
bool hasMaterial(const CSkeletonBase& skeleton, const CSkeletonElement& element) {
  return (element.material(skeleton) != nullptr) == any;
}

}  // namespace courierrule

using MaterialElementCourier = ConditionalElementCourier<courierrule::madeOf>;
using AnyMaterialElementCourier = ConditionalElementCourier<courierrule::hasMaterial<true>>;
using NoMaterialElementCourier = ConditionalElementCourier<courierrule::hasMaterial<false>>;

}  // namespace zem
