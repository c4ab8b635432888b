/*
 * Skeleton objects are linked to their parents and children by plain pointers, usually on both
 * sides, and an object that is destroyed takes itself out of its relatives' lists. Walking these
 * links up and down yields the map between related objects. Group names are kept in a sorted
 * vector that is allocated when the first one is added.
 */
#include "engine/skeleton/cskeletonselectable.h"

#include <algorithm>
#include <atomic>

#include <vtkGenericCell.h>
#include <vtkPoints.h>

#include "engine/skeleton/trackedset.h"

namespace zem {
namespace {

// Atomic, so that threads creating objects at the same time get different numbers.
std::atomic<uidtype> uidbase = 0;

void eraseFrom(CSkeletonSelectableList& list, const CSkeletonSelectable& object) {
  list.erase(std::remove(list.begin(), list.end(), &object), list.end());
}

/// Adds the relatives of each of `from` to `to`. Returns whether any was new there.
bool addRelatives(const CSkeletonSelectableList& from, SkeletonMapDir direction,
                  CSkeletonSelectableList& to) {
  // Entries are only ever added to the list, so a larger size means a new relative. The two lists
  // must be distinct, because growing the one being walked would invalidate the loop.
  const std::size_t before = to.size();
  for (const CSkeletonSelectable* object : from) {
    for (CSkeletonSelectable* relative : object->getRelatives(direction)) {
      add_unique_to_list(to, *relative);
    }
  }
  return to.size() > before;
}

}  // namespace

uidtype safeNewUID() { return uidbase++; }

// The next number, without taking it; another thread may take it first.
uidtype peekUID() { return uidbase; }

void add_unique_to_list(CSkeletonSelectableList& list, CSkeletonSelectable& object) {
  if (!object.inList(list)) list.push_back(&object);
}

// The loops walk this object's own lists while changing only those of its relatives. Each holder's
// erase() must also take that holder off holders_, or the last loop would not end.
CSkeletonSelectable::~CSkeletonSelectable() {
  for (CSkeletonSelectable* child : children_) eraseFrom(child->parents_, *this);
  for (CSkeletonSelectable* parent : parents_) parent->remove_child(*this);
  while (!holders_.empty()) holders_.front()->erase(*this);
}

bool CSkeletonSelectable::inList(const CSkeletonSelectableList& list) const {
  return std::find(list.begin(), list.end(), this) != list.end();
}

void CSkeletonSelectable::adopt(CSkeletonSelectable& child) {
  add_child(child);
  child.add_parent(*this);
}

void CSkeletonSelectable::makeSibling(CSkeletonSelectable& other) const {
  for (CSkeletonSelectable* parent : parents_) parent->adopt(other);
}

// One side only: the parent does not list this object until adopt() or add_child() is called. A
// provisional element relies on that.
void CSkeletonSelectable::add_parent(CSkeletonSelectable& parent) {
  add_unique_to_list(parents_, parent);
}

void CSkeletonSelectable::add_parents(const CSkeletonSelectableList& parents) {
  for (CSkeletonSelectable* parent : parents) add_parent(*parent);
}

void CSkeletonSelectable::add_child(CSkeletonSelectable& child) {
  add_unique_to_list(children_, child);
}

void CSkeletonSelectable::remove_child(const CSkeletonSelectable& child) {
  eraseFrom(children_, child);
}

SelectableMap CSkeletonSelectable::map() {
  SelectableMap related{{this}, children_};
  // Climbing and descending alternate until no new source turns up. If A has child C, and B has
  // children C and D, then A starts with {A} and {C}, finds B through C, then D through B, and
  // ends with {A, B} and {C, D}.
  while (addRelatives(related.targets, MAP_UP, related.sources)) {
    addRelatives(related.sources, MAP_DOWN, related.targets);
  }
  return related;
}

// The span views the stored vector, so adding or removing a group can invalidate it.
std::span<const std::string> CSkeletonSelectable::groupNames() const {
  if (!localGroups_) return {};
  return *localGroups_;
}

bool CSkeletonSelectable::is_in_group(std::string_view name) const {
  return std::ranges::binary_search(groupNames(), name, std::less());
}

void CSkeletonSelectable::add_group_to_local(std::string_view name) {
  if (is_in_group(name)) return;
  if (!localGroups_) localGroups_ = std::make_unique<std::vector<std::string>>();
  // Inserting at the lower bound keeps the names sorted, which the binary search in is_in_group()
  // requires.
  localGroups_->emplace(std::ranges::lower_bound(*localGroups_, name, std::less()), name);
}

void CSkeletonSelectable::remove_group_from_local(std::string_view name) {
  // A copy, since the caller's may be the very entry.
  if (localGroups_) std::erase(*localGroups_, std::string(name));
}

vtkSmartPointer<vtkCell> CSkeletonSelectable::cellAt(std::span<const Coord3D> points) const {
  // Take() adopts the reference that InstantiateCell() returns; an ordinary assignment would add
  // another and leak the cell.
  const auto cell = vtkSmartPointer<vtkCell>::Take(vtkGenericCell::InstantiateCell(getCellType()));
  for (vtkIdType i = 0; i < std::ssize(points); ++i) {
    // The ids count from 0 within this cell and are not skeleton indices. There must be no more
    // points than the cell type has, since SetId() does not check the range.
    cell->GetPointIds()->SetId(i, i);
    cell->GetPoints()->SetPoint(i, points[i].data());
  }
  return cell;
}

std::ostream& operator<<(std::ostream& os, const CSkeletonSelectable& object) {
  object.print(os);
  return os;
}

}  // namespace zem
