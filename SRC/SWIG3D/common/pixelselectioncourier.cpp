/*
 * Binds the couriers, the objects that tell a selection which voxels to act on. Each kind goes
 * through the shared courier template, which supplies the base and destructor, so only the
 * constructors differ here.
 */
#include "SWIG3D/common/voxelconversions.h"
#include "common/voxels/listcouriers.h"
#include "common/voxels/markcouriers.h"
#include "common/voxels/shapecouriers.h"

namespace zem {

ZEM_MODULE(pixelselectioncourier_mod, m) {
  using MS = CMicrostructure;
  m.type<PixelSelectionCourier>()
      .repr()
      .def("getMicrostructure", &PixelSelectionCourier::getMicrostructure);

  // This kind and PointlessSelection take the microstructure by pointer and accept null; the
  // others need a real one, by reference.
  courier<PointSelection>(m).init<MS*, const ICoord3D&>(nullable<1>);
  courier<PointlessSelection>(m).init<MS*>(nullable<1>);
  courier<GroupSelection>(m).init<MS&, const PixelSet&>();
  // Takes another courier, so the voxels of any kind can be intersected with a set.
  courier<IntersectSelection>(m).init<MS&, const PixelSet&, PixelSelectionCourier&>().repr();

  courier<BoxSelection>(m).init<MS&, const CRectangularPrism&>();
  courier<CircleSelection>(m).init<MS&, const Coord3D&, double>();
  courier<EllipseSelection>(m).init<MS&, const Coord3D&, const Coord3D&>();

  courier<DespeckleSelection>(m).init<MS&, const PixelSet&, int>();
  courier<ElkcepsedSelection>(m).init<MS&, const PixelSet&, int>();
  courier<ExpandSelection>(m).init<MS&, const PixelSet&, double>();
  courier<ShrinkSelection>(m).init<MS&, const PixelSet&, double>();
}

}  // namespace zem
