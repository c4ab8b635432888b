#pragma once

#include <vector>

#include "engine/elements/catalogue.h"

namespace zem {

/// The whole catalogue, in the order of the names.
inline std::vector<const MasterElement*> allElements() {
  for (const auto init : {tri3init, tri3_6init, tri6init, tri6_3init, quad4init, quad4_8init,
                          quad8init, quad9init, tet4init, tet10_4init}) {
    init();
  }
  std::vector<const MasterElement*> all;
  for (const auto& name : getMasterElementNames()) all.push_back(getMasterElementByName(name));
  return all;
}

inline const MasterElement& master(std::string_view name) {
  allElements();
  return *getMasterElementByName(name);
}

/// A point of no symmetry inside the element.
inline MasterCoord pointInside(const MasterElement& element) {
  return {0.21, element.dimension() > 1 ? 0.34 : 0, element.dimension() > 2 ? 0.13 : 0};
}

}  // namespace zem
