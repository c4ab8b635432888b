// The fourteen master elements, and the registry of those in use.
//
// A name tells the shape, the number of mapping nodes and the number of function nodes: "T6_3" is a
// triangle that is mapped through six nodes and interpolates fields through three. The lines
// "D2_2", "D2_3", "D3_2" and "D3_3" are always registered. A registered element lives until the
// process ends. Any thread may call these functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/elements/masterelement.h"

namespace zem {

/// Each registers one element and then sends "new master element": twice for a tetrahedron, else
/// once. Later calls do nothing, unless a listener failed; then the next call announces it again.
void tri3init();     ///< T3_3
void tri3_6init();   ///< T3_6
void tri6init();     ///< T6_6
void tri6_3init();   ///< T6_3
void quad4init();    ///< Q4_4
void quad4_8init();  ///< Q4_8
void quad8init();    ///< Q8_8
void quad9init();    ///< Q9_9
void tet4init();     ///< TET4_4
void tet10_4init();  ///< TET4_10

/// In ascending order.
std::vector<std::string> getMasterElementNames();
/// Null if there is none.
const MasterElement* getMasterElementByName(std::string_view name);
/// The first match in the order of the names. Throws ErrProgrammingError if there is none.
const MasterElement& getMasterElementByShape(const ElementShape& shape, int funorder, int maporder);

}  // namespace zem
