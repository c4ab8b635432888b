/*
 * Walks voxels chosen by material, along a segment or inside an element, one at a time. The
 * material couriers share a single scan of the grid and differ in the test they put to each voxel.
 * The segment courier fetches its whole chain at the start and then steps through it. The element
 * courier leaves the walk to ShapeSelection, giving it a box and a test.
 */
#include "engine/material/materialselections.h"

#include <algorithm>
#include <ostream>

#include "engine/material/materialattribute.h"

namespace zem {
namespace {

/// The corners of the box that holds the element.
std::array<Coord3D, 2> boundsOf(const tet::Corners& corners) {
  std::array<Coord3D, 2> box{corners[0], corners[0]};
  for (const Coord3D& corner : corners) {
    for (int i = 0; i < 3; ++i) {
      box[0][i] = std::min(box[0][i], corner[i]);
      box[1][i] = std::max(box[1][i], corner[i]);
    }
  }
  return box;
}

}  // namespace

MaterialSelectionBase::MaterialSelectionBase(CMicrostructure& microstructure)
    : PixelSelectionCourier(&microstructure),
      at_(microstructure.voxels().begin()),
      end_(microstructure.voxels().end()) {}

void MaterialSelectionBase::start() { settle(); }

void MaterialSelectionBase::next() {
  if (done()) return;
  ++at_;
  settle();
}

void MaterialSelectionBase::settle() {
  const CMicrostructure& grid = microstructure();
  // The search includes the current voxel, so next must step off it first while start must not.
  at_ =
      std::find_if(at_, end_, [&](const ICoord3D& v) { return ok(getMaterialFromPoint(grid, v)); });
  if (at_ == end_) setDone();
}

MaterialSelection::MaterialSelection(CMicrostructure& microstructure, const Material& material)
    : MaterialSelectionBase(microstructure), material_(&material), name_(material.name()) {}

void MaterialSelection::print(std::ostream& os) const {
  const Material* const material = material_.get();
  os << "MaterialSelection(" << (material ? material->name() : name_) << ')';
}

void AnyMaterialSelection::print(std::ostream& os) const { os << "AnyMaterialSelection()"; }

void NoMaterialSelection::print(std::ostream& os) const { os << "NoMaterialSelection()"; }

void SegmentSelection::start() {
  VoxelChain chain = microstructure().segmentPixels(ends_[0], ends_[1]);
  // The chain may run from the far end; turned round, it begins at the first point.
  if (chain.reversed) std::ranges::reverse(chain.voxels);
  voxels_ = std::move(chain.voxels);
  at_ = 0;
  if (voxels_.empty()) setDone();
}

void SegmentSelection::next() {
  // Adding to at_, rather than taking 1 from the size, keeps an empty chain from wrapping round.
  // With 3 voxels at_ stops at 2.
  if (at_ + 1 < voxels_.size()) {
    ++at_;
  } else {
    setDone();
  }
}

void SegmentSelection::print(std::ostream& os) const { os << "SegmentSelection()"; }

ElementSelection::ElementSelection(CMicrostructure& microstructure, const CSkeletonElement& element)
    : ElementSelection(microstructure, element.positions()) {}

// The box comes from the parameter, because the base is built before corners_.
ElementSelection::ElementSelection(CMicrostructure& microstructure, const tet::Corners& corners)
    : ShapeSelection(microstructure, boundsOf(corners)[0], boundsOf(corners)[1]),
      corners_(corners) {}

void ElementSelection::print(std::ostream& os) const { os << "ElementSelection()"; }

}  // namespace zem
