/*
 * Registers pixel selection couriers with Python, each made from a microstructure and, for some, a
 * material, two points or an element.
 */
#include "SWIG3D/common/voxelconversions.h"
#include "SWIG3D/engine/materialconversions.h"
#include "engine/material/materialselections.h"

namespace zem {
namespace {

// Registers a courier as courier() does and adds MaterialSelectionBase as its base.
template <class Courier>
Class<Courier> byMaterial(Module& m) {
  return courier<Courier>(m).template derives<MaterialSelectionBase>();
}

}  // namespace

ZEM_MODULE(pixelselectioncouriere_mod, m) {
  using MS = CMicrostructure;
  m.type<MaterialSelectionBase>().derives<PixelSelectionCourier>();
  byMaterial<MaterialSelection>(m).init<MS&, const Material&>();
  byMaterial<AnyMaterialSelection>(m).init<MS&>();
  byMaterial<NoMaterialSelection>(m).init<MS&>();
  courier<SegmentSelection>(m).init<MS&, const Coord3D&, const Coord3D&>();
  courier<ElementSelection>(m).init<MS&, const CSkeletonElement&>();
}

}  // namespace zem
