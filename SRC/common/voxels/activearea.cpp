/*
 * Links areas with the voxels that list them, in both directions of change. Two routes exist:
 * changeAttribute gives chosen voxels a different list, while editInPlace alters one stored list
 * for the voxels that share it. Lists recognise an area by its address, so an area has to leave
 * them before it dies, which its destructor sees to.
 */
#include "common/voxels/activearea.h"

#include "common/voxels/cmicrostructure.h"

namespace zem {
namespace {

// The callable refers to the area instead of copying it, so it must not outlive the area.
auto adding(const ActiveArea& area) {
  return [&area](ActiveAreaList& list) { list.add(area); };
}

auto removing(const ActiveArea& area) {
  return [&area](ActiveAreaList& list) { list.remove(area); };
}

PixelAttributeGlobalData& listTable(const ActiveArea& area) {
  return area.getPixelGroup().microstructure().getAttributeGlobalData<ActiveAreaList>();
}

}  // namespace

ActiveArea::ActiveArea(const ICoord3D& sizeInPixels, const Coord3D& size,
                       CMicrostructure& microstructure)
    : CPixelSelection(sizeInPixels, size, microstructure), SubAttribute("") {}

ActiveArea::ActiveArea(const ActiveArea& other)
    : CPixelSelection(other), SubAttribute(other.name()), override_(other.override_) {}

ActiveArea::~ActiveArea() {
  CMicrostructure* ms = getMicrostructure();
  // listTable would throw if this microstructure had no slot for the lists.
  if (ms && ms->hasAttribute<ActiveAreaList>()) withdrawFrom(*ms);
}

// Looks through the stored lists first, so an area that is in none of them costs no pass over the
// voxels. The pointers are collected before the change, because afterwards the voxels have moved
// to other lists.
void ActiveArea::withdrawFrom(CMicrostructure& microstructure) const {
  std::vector<const ActiveAreaList*> lists;
  for (const ActiveAreaList& list : listTable(*this).values<ActiveAreaList>()) {
    if (list.contains(this)) lists.push_back(&list);
  }
  if (lists.empty()) return;
  // Any voxel may list it, since its own voxels can have changed after it was named.
  microstructure.changeAttribute<ActiveAreaList>(microstructure.voxels(), removing(*this));
  // No voxel has these lists now, but they stay in their table.
  for (const ActiveAreaList* list : lists) removeFrom(*list);
}

std::unique_ptr<ActiveArea> ActiveArea::named_clone(std::string name) const {
  CMicrostructure& ms = getPixelGroup().microstructure();
  auto named = clone();
  named->rename(std::move(name));
  // The lists get the address of the copy, not of this area. If a later step throws, the copy's
  // destructor takes it out again.
  ms.changeAttribute<ActiveAreaList>(members(), adding(*named));
  ms.recategorize();
  return named;
}

void ActiveArea::clear() {
  CMicrostructure* ms = getMicrostructure();
  if (!ms) return;
  ms->changeAttribute<ActiveAreaList>(members(), removing(*this));
  ms->recategorize();
}

void ActiveArea::addTo(const ActiveAreaList& list) const {
  listTable(*this).editInPlace(list, adding(*this));
}

void ActiveArea::removeFrom(const ActiveAreaList& list) const {
  // The test spares a list without this area an edit.
  if (list.contains(this)) listTable(*this).editInPlace(list, removing(*this));
}

std::unique_ptr<PixelAttribute> ActiveAreasAttributeRegistration::createAttribute() const {
  return std::make_unique<ActiveAreaList>();
}

const ActiveAreaList* areaListFromPixel(const CMicrostructure& microstructure, const ICoord3D& v) {
  if (!microstructure.hasAttribute<ActiveAreaList>()) return nullptr;
  return &microstructure.getAttribute<ActiveAreaList>(v);
}

}  // namespace zem
