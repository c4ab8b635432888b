#include "SWIG3D/common/voxelconversions.h"
#include "SWIG3D/engine/materialconversions.h"
#include "engine/material/materialselections.h"

namespace zem {

ZEM_MODULE(pixelselectioncouriere_mod, m) {
  using MS = CMicrostructure;
  m.type<MaterialSelectionBase>().derives<PixelSelectionCourier>();
  const auto byMaterial = [&]<class Courier>(std::type_identity<Courier>) {
    return courier<Courier>(m).template derives<MaterialSelectionBase>();
  };
  byMaterial(std::type_identity<MaterialSelection>()).init<MS&, const Material&>();
  byMaterial(std::type_identity<AnyMaterialSelection>()).init<MS&>();
  byMaterial(std::type_identity<NoMaterialSelection>()).init<MS&>();
  courier<SegmentSelection>(m).init<MS&, const Coord3D&, const Coord3D&>();
  courier<ElementSelection>(m).init<MS&, const CSkeletonElement&>();
}

}  // namespace zem
