/*
 * Describes the master elements as constants and builds the objects from them on demand in one
 * locked registry. An init function goes through initialize(), which finds or builds the entry
 * under the lock and announces it after letting go. The lookups take the same lock and reach the
 * map through built(), which puts the edges in first. Entries are not erased, so the pointers and
 * references handed out stay valid without the lock.
 */
#include "engine/elements/catalogue.h"

#include <atomic>
#include <map>

#include <vtkCellType.h>

#include "common/python/switchboard.h"
#include "common/runtime/immortal.h"
#include "common/runtime/lock.h"
#include "common/runtime/scopeexit.h"
#include "common/runtime/zemerror.h"
#include "engine/elements/shapefamilies.h"

namespace zem {
namespace {

// Superconvergent points.
constexpr Coord3D triangleCentroid[] = {{1.0 / 3, 1.0 / 3, 0}};
// The midpoints of the edges between the corners (1, 0), (0, 1) and (0, 0). Triangles with
// quadratic fields use them and those with linear fields the centroid, whatever their mapping.
constexpr Coord3D triangleMidsides[] = {{0.5, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}};
constexpr Coord3D squareCenter[] = {{0, 0, 0}};
constexpr double g = 0.5773502691896258;  // 1 / sqrt(3)
// The points of the 2 by 2 Gauss rule on the square from -1 to 1, counterclockwise.
constexpr Coord3D squareGaussPoints[] = {{-g, -g, 0}, {g, -g, 0}, {g, g, 0}, {-g, g, 0}};
constexpr Coord3D tetrahedronCentroid[] = {{0.25, 0.25, 0.25}};

// clang-format off
//  name, mapping functions, field functions, cell type, superconvergent points, description
constexpr MasterElementType Edge2MasterElement{
    "D2_2", Edge2ShapeFunction, Edge2ShapeFunction, VTK_LINE, {},
    "Isoparametric 2-noded edge element"};
constexpr MasterElementType Edge3MasterElement{
    "D3_3", Edge3ShapeFunction, Edge3ShapeFunction, VTK_QUADRATIC_EDGE, {},
    "Isoparametric 3-noded edge element"};
// The cell type follows the field nodes and not the mapping nodes: three nodes carry the field
// here, so the cell is quadratic though the mapping is linear. D3_2 below is the reverse case.
constexpr MasterElementType Edge3SubMasterElement{
    "D2_3", Edge2ShapeFunction, Edge3ShapeFunction, VTK_QUADRATIC_EDGE, {},
    "Subparametric 3-noded edge element"};
constexpr MasterElementType Edge3SuperMasterElement{
    "D3_2", Edge3ShapeFunction, Edge2ShapeFunction, VTK_LINE, {},
    "Superparametric 3-noded edge element"};
constexpr MasterElementType Tri3MasterElement{
    "T3_3", Tri3ShapeFunction, Tri3ShapeFunction, VTK_TRIANGLE, triangleCentroid,
    "Isoparametric 3 noded triangle with linear interpolation for both fields and positions."};
// The short constant name belongs to the subparametric element; the isoparametric one is
// Tri_6_6MasterElement. Quad8MasterElement and Tet10MasterElement are subparametric in the same
// way.
constexpr MasterElementType Tri6MasterElement{
    "T3_6", Tri3ShapeFunction, Tri6ShapeFunction, VTK_QUADRATIC_TRIANGLE, triangleMidsides,
    "Subparametric 6 noded triangle with linear interpolation for positions and quadratic "
    "interpolation for fields"};
constexpr MasterElementType Tri_6_6MasterElement{
    "T6_6", Tri6ShapeFunction, Tri6ShapeFunction, VTK_QUADRATIC_TRIANGLE, triangleMidsides,
    "Isoparametric 6 noded triangle with quadratic interpolation for both positions and fields"};
constexpr MasterElementType Tri_6_3MasterElement{
    "T6_3", Tri6ShapeFunction, Tri3ShapeFunction, VTK_TRIANGLE, triangleCentroid,
    "Superparametric 6 noded triangle with quadratic interpolation for positions and linear "
    "interpolation for fields"};
constexpr MasterElementType Quad4MasterElement{
    "Q4_4", Quad4ShapeFunction, Quad4ShapeFunction, VTK_QUAD, squareCenter,
    "Isoparametric 4 noded quadrilateral with bilinear interpolation for both positions and "
    "fields"};
constexpr MasterElementType Quad8MasterElement{
    "Q4_8", Quad4ShapeFunction, Quad8ShapeFunction, VTK_QUADRATIC_QUAD, squareGaussPoints,
    "Subparametric 8 noded quadrilateral with bilinear interpolation for positions and "
    "quadratic interpolation for fields"};
constexpr MasterElementType Quad_8_8MasterElement{
    "Q8_8", Quad8ShapeFunction, Quad8ShapeFunction, VTK_QUADRATIC_QUAD, squareGaussPoints,
    "Isoparametric 8 noded quadrilateral with quadratic interpolation for both positions and "
    "fields"};
// VTK's quadratic quadrilateral has eight nodes, so the ninth, in the middle, needs the
// biquadratic cell.
constexpr MasterElementType Quad_9_9MasterElement{
    "Q9_9", Quad9ShapeFunction, Quad9ShapeFunction, VTK_BIQUADRATIC_QUAD, squareGaussPoints,
    "Isoparametric 9 noded quadrilateral with quadratic interpolation for both positions and "
    "fields"};
constexpr MasterElementType Tet4MasterElement{
    "TET4_4", Tet4ShapeFunction, Tet4ShapeFunction, VTK_TETRA, tetrahedronCentroid,
    "Isoparametric 4 noded tetrahedron with linear interpolation for both fields and positions."};
// Keeps the single centroid although its fields are quadratic, unlike the quadratic triangles and
// quadrilaterals.
constexpr MasterElementType Tet10MasterElement{
    "TET4_10", Tet4ShapeFunction, Tet10ShapeFunction, VTK_QUADRATIC_TETRA, tetrahedronCentroid,
    "Subparametric 10 noded tetrahedron with linear interpolation for positions and quadratic "
    "interpolation for fields."};
// clang-format on

struct Entry {
  // Lets the map construct the entry in place, which it must, as an atomic can be neither copied
  // nor moved.
  explicit Entry(const MasterElementType& type) : element(type) {}

  const MasterElement element;
  std::atomic<bool> announced = false;
};

/// Made as the library loads, and filled at its first use, under its lock, which forks take: a
/// child of fork finds it whole.
struct Registry {
  /// Builds the element if it is not there yet.
  Entry& entryOf(const MasterElementType& type) {
    // Covers the search and the insertion. The returned reference outlives it, because a std::map
    // does not move its entries when others are added.
    const KeyHolder key(lock);
    // Constructs nothing if the name is present, so a repeated request gets the first entry, with
    // its flag as it stands.
    return built().try_emplace(type.name, type).first->second;
  }

  /// The elements by name, the edges' among them. Under the lock.
  std::map<std::string_view, Entry>& built() {
    if (!edgesBuilt) {
      for (const MasterElementType& type : {Edge2MasterElement, Edge3MasterElement,
                                            Edge3SubMasterElement, Edge3SuperMasterElement}) {
        entries.try_emplace(type.name, type);
      }
      // Set after all four are in: if building one throws, the next call runs the loop again and
      // skips those already there.
      edgesBuilt = true;
    }
    return entries;
  }

  // Public, because callers must hold it for as long as they use the map that built() returns.
  RecordLock lock;

private:
  // The keys are views of the string literals in the constants above, so they stay valid though
  // the loop over the edges works on copies.
  std::map<std::string_view, Entry> entries;
  bool edgesBuilt = false;
};

Immortal<Registry> masterElementDict;

void initialize(const MasterElementType& type) {
  Entry& entry = masterElementDict->entryOf(type);
  // Sets the flag and reads its old value in one step, so of two threads that arrive together one
  // announces. The other returns at once, perhaps before the notification has gone out.
  if (entry.announced.exchange(true)) return;

  // No lock is held here: a listener may look the element up, or ask for another.
  ScopeExit announceNextTime([&entry] { entry.announced = false; });
  const int announcements = entry.element.dimension() == 3 ? 2 : 1;
  for (int i = 0; i < announcements; ++i) switchboard_notify("new master element");
  // Reached if no notification threw. If the second of a tetrahedron's two throws, the flag is
  // cleared and the next call sends both again.
  announceNextTime.dismiss();
}

}  // namespace

void tri3init() { initialize(Tri3MasterElement); }
void tri3_6init() { initialize(Tri6MasterElement); }
void tri6init() { initialize(Tri_6_6MasterElement); }
void tri6_3init() { initialize(Tri_6_3MasterElement); }
void quad4init() { initialize(Quad4MasterElement); }
void quad4_8init() { initialize(Quad8MasterElement); }
void quad8init() { initialize(Quad_8_8MasterElement); }
void quad9init() { initialize(Quad_9_9MasterElement); }
void tet4init() { initialize(Tet4MasterElement); }
// The function nodes come first in this name, whereas tri3_6init and quad4_8init put the mapping
// nodes first.
void tet10_4init() { initialize(Tet10MasterElement); }

std::vector<std::string> getMasterElementNames() {
  auto& registry = masterElementDict;
  const KeyHolder key(registry->lock);
  std::vector<std::string> names;
  // The names are copied into strings under the lock. Before any init function has run, the result
  // is D2_2, D2_3, D3_2, D3_3.
  for (const auto& [name, entry] : registry->built()) names.emplace_back(name);
  return names;
}

const MasterElement* getMasterElementByName(std::string_view name) {
  auto& registry = masterElementDict;
  const KeyHolder key(registry->lock);
  const auto found = registry->built().find(name);
  // An element whose init function has not run is not found: "T3_3" gives null until tri3init() is
  // called.
  return found == registry->built().end() ? nullptr : &found->second.element;
}

const MasterElement& getMasterElementByShape(const ElementShape& shape, int funorder,
                                             int maporder) {
  auto& registry = masterElementDict;
  const KeyHolder key(registry->lock);
  for (const auto& [name, entry] : registry->built()) {
    const MasterElement& element = entry.element;
    // Shapes are compared by address, so a shape from getShape() is needed. The answer depends on
    // what is registered so far: Q8_8 sorts before Q9_9 and wins if their orders are equal and
    // both are there.
    if (&element.shape() == &shape && element.fun_order() == funorder &&
        element.map_order() == maporder) {
      return element;
    }
  }
  throw ErrProgrammingError(
      concat("No such master element: ", shape.name(), ' ', funorder, ' ', maporder));
}

}  // namespace zem
