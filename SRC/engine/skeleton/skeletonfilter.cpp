/*
 * Keeps one process-wide list of listed filters, decides which skeleton objects pass, and turns a
 * skeleton into a VTK grid with matching cell data. Grid and data are made by separate walks over
 * the elements, each asking the filter anew, and are matched by order alone: value n belongs to
 * cell n. A composite filter does no geometry itself but hands its calls down to operands that it
 * does not own, so the code that reaches them deals with operands already freed.
 */
#include "engine/skeleton/skeletonfilter.h"

#include <algorithm>

#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkUnstructuredGrid.h>

#include "common/runtime/immortal.h"
#include "common/runtime/lock.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {
namespace {

struct Registry {
  RecordLock lock;  // guards the other two
  std::vector<SkeletonFilter*> all;
  int nextID = 0;
};

Immortal<Registry> registry;

/// Whether some element of the object passes.
bool someElement(const CSkeletonSelectable& object, const auto& passes) {
  // False for an object without elements, whatever the predicate; the search stops at the first
  // element that passes.
  return std::ranges::any_of(object.getElements(),
                             [&](const CSkeletonElement* element) { return passes(*element); });
}

}  // namespace

SkeletonFilter::SkeletonFilter() {
  const KeyHolder held(registry->lock);
  registry->all.push_back(this);
  // Taken under the same lock as the push, so the list stays in id order. If filters 0, 1 and 2
  // exist and 1 is destroyed, the next gets 3 and the list holds 0, 2, 3.
  id_ = registry->nextID++;
}

SkeletonFilter::~SkeletonFilter() {
  const KeyHolder held(registry->lock);
  // Removes nothing for an unlisted filter, which was never pushed.
  std::erase(registry->all, this);
}

// The copy lets a caller iterate without the lock, but its pointers keep no filter alive.
std::vector<SkeletonFilter*> getSkeletonFilters() {
  const KeyHolder held(registry->lock);
  return registry->all;
}

namespace {

// Never freed: sources use it at exit.
SkeletonFilter* const nullFilter = new NullFilter(SkeletonFilter::Unlisted());

}  // namespace

SkeletonFilter& defaultSkeletonFilter() { return *nullFilter; }

int SkeletonFilter::getCellIndex(vtkIdType cell) const {
  const auto entry = cellIndexMap_.find(cell);
  return entry == cellIndexMap_.end() ? -1 : entry->second;
}

void SkeletonFilter::setModified() {
  if (source_) source_->Modified();
}

bool ElementGroupFilter::acceptable(const CSkeletonSelectable& object, const CSkeletonBase&) const {
  return object.is_in_group(group_);
}

bool SelectedElementFilter::acceptable(const CSkeletonSelectable& object,
                                       const CSkeletonBase&) const {
  return object.isSelected();
}

bool HomogeneityFilter::acceptable(const CSkeletonSelectable& object,
                                   const CSkeletonBase& skeleton) const {
  const double h = object.homogeneity(skeleton);
  // With a range of 0.5 to 0.8, 0.5 passes and 0.8 does not, so adjoining ranges never share an
  // object. The object's own homogeneity is tested, not that of its elements.
  return min_ <= h && h < max_;
}

bool ShapeEnergyFilter::acceptable(const CSkeletonSelectable& object, const CSkeletonBase&) const {
  return someElement(object, [&](const CSkeletonElement& element) {
    const double energy = element.energyShape();
    // One element must meet both bounds: for 0.2 to 0.4, a node whose elements have 0.1 and 0.5 is
    // rejected.
    return min_ <= energy && energy <= max_;
  });
}

bool ElementQualityFilter::acceptable(const CSkeletonSelectable& object,
                                      const CSkeletonBase& skeleton) const {
  return someElement(object, [&](const CSkeletonElement& element) {
    const double energy = element.energyTotal(skeleton, alpha_);
    return min_ <= energy && energy <= max_;
  });
}

void CompositeSkeletonFilter::precompute(const CSkeletonBase& skeleton) {
  for (const auto& operand : operands_) operand.require("filter's operand").precompute(skeleton);
}

void CompositeSkeletonFilter::postcompute() {
  for (const auto& operand : operands_) operand.require("filter's operand").postcompute();
}

void CompositeSkeletonFilter::setSource(const vtkSmartPointer<GridSource>& source) {
  for (const auto& operand : operands_) {
    // Skips a freed operand instead of throwing as precompute() does. Only the operands store the
    // source, so it is their setModified() that reaches it.
    if (SkeletonFilter* filter = operand.get()) filter->setSource(source);
  }
}

void CompositeSkeletonFilter::addHolds(ReachedHolds& holds, bool mapping,
                                       bool operandsWhole) const {
  SkeletonFilter::addHolds(holds, mapping, operandsWhole);
  for (const auto& operand : operands_) {
    if (const SkeletonFilter* filter = operand.get()) {
      // An operand's cell map is written only in calls that hold it whole, so `operandsWhole` also
      // serves as its `mapping`. In a draw through a NotFilter over a UnionFilter, the NotFilter's
      // hold is whole, and those of the UnionFilter and its operands are shared.
      filter->addHolds(holds, operandsWhole, operandsWhole);
    }
  }
}

void getVtkCells(CSkeletonBase& skeleton, SkeletonFilter& filter, vtkUnstructuredGrid& grid) {
  skeleton.cleanUp();
  grid.Initialize();
  filter.resetMap();
  const vtkIdType half = skeleton.nelements() / 2;
  // Half the elements is a first guess, and the grid grows if more pass. Integer division gives 0
  // for a single element, hence the floor of 1.
  grid.Allocate(std::max<vtkIdType>(half, 1), std::max<vtkIdType>(half, 1));  // before any cell
  grid.SetPoints(skeleton.getPoints());
  for (const CSkeletonElement* element : skeleton.elements()) {
    if (!filter.acceptable(*element, skeleton)) continue;
    vtkIdType ids[4];
    std::ranges::copy(element->getNodeIndices(), ids);
    // Cell ids count accepted elements only: if elements 0 to 3 are offered and 1 is rejected,
    // cells 0, 1, 2 map to 0, 2, 3.
    filter.mapCellIndex(grid.InsertNextCell(element->getCellType(), 4, ids), element->getIndex());
  }
}

namespace {

/// One value for each element that the filter accepts.
template <class Array>
vtkSmartPointer<vtkDataArray> cellData(const CSkeletonBase& skeleton, const SkeletonFilter& filter,
                                       const auto& value) {
  const auto array = vtkSmartPointer<Array>::New();
  for (const CSkeletonElement* element : skeleton.elements()) {
    // A rejected element leaves no placeholder, since it has no cell either.
    if (filter.acceptable(*element, skeleton)) array->InsertNextValue(value(*element));
  }
  return array;
}

}  // namespace

vtkSmartPointer<vtkDataArray> getMaterialCellData(const CSkeletonBase& skeleton,
                                                  const SkeletonFilter& filter) {
  return cellData<vtkIntArray>(skeleton, filter, [&](const CSkeletonElement& element) {
    return element.dominantPixel(skeleton);
  });
}

vtkSmartPointer<vtkDataArray> getEnergyCellData(const CSkeletonBase& skeleton, double alpha,
                                                const SkeletonFilter& filter) {
  return cellData<vtkDoubleArray>(skeleton, filter, [&](const CSkeletonElement& element) {
    return element.energyTotal(skeleton, alpha);
  });
}

}  // namespace zem
