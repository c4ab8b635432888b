// What nodes, segments, faces and elements share: a uid, relatives, flags and group names.
//
// Constness is shallow throughout the skeleton: a const object hands out its neighbours and
// relatives as they are. Nothing is locked: one thread at a time may change a family of skeletons.
#pragma once

#include <cstdint>
#include <forward_list>
#include <iosfwd>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <vtkCellType.h>
#include <vtkSmartPointer.h>

#include "common/python/pythonexportable.h"
#include "common/runtime/hold.h"
#include "common/runtime/weakref.h"
#include "common/values/coord.h"

class vtkCell;
class vtkIdList;

namespace zem {

class CSkeletonBase;
class CSkeletonElement;
class CSkeletonSelectable;
class TrackedSet;

using uidtype = std::uint64_t;

/// A uid greater than all before it. Any thread may ask.
uidtype safeNewUID();
/// The uid that the next object will get.
uidtype peekUID();

/// Towards the next generation of skeletons, or the previous one.
enum SkeletonMapDir : int { MAP_DOWN, MAP_UP };

constexpr SkeletonMapDir otherMapDir(SkeletonMapDir direction) {
  return direction == MAP_DOWN ? MAP_UP : MAP_DOWN;
}

using CSkeletonSelectableList = boost::container::small_vector<CSkeletonSelectable*, 1>;
using ElementList = boost::container::small_vector<CSkeletonElement*, 8>;

/// Objects of one skeleton, and the objects of the next that they turned into.
struct SelectableMap {
  CSkeletonSelectableList sources, targets;
};

class CSkeletonSelectable : public PythonExportable<CSkeletonSelectable>, public WeakTarget {
public:
  /// Leaves the lists of its parents and children, and every TrackedSet.
  ~CSkeletonSelectable() override;
  CSkeletonSelectable(const CSkeletonSelectable&) = delete;
  CSkeletonSelectable& operator=(const CSkeletonSelectable&) = delete;

  /// A call from Python takes the hold of its skeleton's microstructure, which its pointer string
  /// carries from the call that handed it out: it has none of its own.
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  uidtype getUid() const { return uid_; }
  /// Whether its skeleton's next cleanUp() will free it.
  bool isDefunct() const { return defunct_; }
  void setDefunct(bool defunct = true) { defunct_ = defunct; }

  // Geometry and topology

  virtual Coord3D center() const = 0;
  /// Whether it touches the part of the skeleton's microstructure that may be edited.
  virtual bool active(const CSkeletonBase& skeleton) const = 0;
  /// The fraction of it that lies in its dominant voxel category; 1 for a node or a face.
  virtual double homogeneity(const CSkeletonBase&) const { return 1; }
  /// The elements that use it, in the order in which its first node lists them.
  virtual ElementList getElements() const = 0;
  virtual int nElements() const = 0;

  virtual VTKCellType getCellType() const = 0;
  /// Its nodes' indices in the skeleton's points.
  virtual vtkSmartPointer<vtkIdList> getPointIds() const = 0;
  /// A cell with points of its own, which it numbers from 0.
  virtual vtkSmartPointer<vtkCell> getVtkCell() const = 0;

  virtual void print(std::ostream& os) const = 0;

  // Relatives, which are of its own class. No list holds an object twice.

  /// The objects of the previous skeleton that it came from, in the order they were added.
  const CSkeletonSelectableList& getParents() const { return parents_; }
  const CSkeletonSelectableList& getChildren() const { return children_; }
  const CSkeletonSelectableList& getRelatives(SkeletonMapDir direction) const {
    return direction == MAP_DOWN ? children_ : parents_;
  }
  /// Null if there is none. T may be the object's own class.
  template <class T = CSkeletonSelectable>
  T* last_child() const {
    return children_.empty() ? nullptr : static_cast<T*>(children_.back());
  }
  template <class T = CSkeletonSelectable>
  T* last_parent() const {
    return parents_.empty() ? nullptr : static_cast<T*>(parents_.back());
  }
  bool inList(const CSkeletonSelectableList& list) const;

  /// Makes the two parent and child.
  void adopt(CSkeletonSelectable& child);
  /// Makes `other` a child of each of this object's parents.
  void makeSibling(CSkeletonSelectable& other) const;
  // These change one side of a link. An object must not outlive a relative that does not list it.
  void add_parent(CSkeletonSelectable& parent);
  void add_parents(const CSkeletonSelectableList& parents);
  void add_child(CSkeletonSelectable& child);
  void remove_child(const CSkeletonSelectable& child);

  /// This object and its children, with the other parents of those, their children, and so on.
  SelectableMap map();

  // The object's own record of its selection and groups. None of these touches a tracker.

  bool isSelected() const { return selected_; }
  void local_select() { selected_ = true; }
  void local_deselect() { selected_ = false; }

  /// In ascending order.
  std::span<const std::string> groupNames() const;
  bool is_in_group(std::string_view name) const;
  void add_group_to_local(std::string_view name);
  void remove_group_from_local(std::string_view name);

protected:
  CSkeletonSelectable() = default;

  /// A cell of the object's type at these points.
  vtkSmartPointer<vtkCell> cellAt(std::span<const Coord3D> points) const;

private:
  friend class TrackedSet;

  const uidtype uid_ = safeNewUID();
  CSkeletonSelectableList parents_, children_;
  std::unique_ptr<std::vector<std::string>> localGroups_;  // most objects never join a group
  std::forward_list<TrackedSet*> holders_;
  bool selected_ = false;
  bool defunct_ = false;
};

std::ostream& operator<<(std::ostream& os, const CSkeletonSelectable& object);

void add_unique_to_list(CSkeletonSelectableList& list, CSkeletonSelectable& object);

/// The order of creation, which is that of every set and map of skeleton objects.
struct CSkeletonSelectableLTUid {
  using is_transparent = void;
  bool operator()(const CSkeletonSelectable* a, const CSkeletonSelectable* b) const {
    return a->getUid() < b->getUid();
  }
};

struct CSkeletonSelectablePairLTUid {
  bool operator()(const auto& a, const auto& b) const {
    return std::pair(a.first->getUid(), a.second->getUid()) <
           std::pair(b.first->getUid(), b.second->getUid());
  }
};

template <class T>
using UidSet = std::set<T*, CSkeletonSelectableLTUid>;

}  // namespace zem
