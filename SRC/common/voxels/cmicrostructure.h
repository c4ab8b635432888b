// The voxel model of a sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "common/runtime/hold.h"
#include "common/runtime/livecount.h"
#include "common/runtime/lock.h"
#include "common/runtime/timestamp.h"
#include "common/runtime/weakref.h"
#include "common/voxels/array.h"
#include "common/voxels/attributestore.h"
#include "common/voxels/idarray.h"
#include "common/voxels/pixelgrouptable.h"

namespace zem {

class ActiveArea;
class CPixelSelection;

/// The voxels along a segment, each a face neighbour of the one before.
struct VoxelChain {
  std::vector<ICoord3D> voxels;
  bool reversed;  ///< whether they run from the segment's second end to its first
};

/// A grid of voxels that fills the box from the origin to size(). Each voxel carries one value of
/// each kind of attribute; voxels that agree in all that matters to a mesh form a category.
///
/// A physical point divided by the voxel size is in voxel coordinates, in which voxel i covers
/// [i, i + 1). A voxel outside the grid is an ErrProgrammingError, unless a function says
/// otherwise.
///
/// Calls from Python take its hold (microstructureHold), which all that is made of it shares: whole
/// to change it, shared to read it. Any number of threads may read it at once: a query that must
/// categorize first does so under a lock of its own.
class CMicrostructure : public WeakTarget, public LiveCounted<CMicrostructure> {
public:
  CMicrostructure(std::string name, const ICoord3D& counts, const Coord3D& size);
  ~CMicrostructure();
  CMicrostructure(const CMicrostructure&) = delete;
  CMicrostructure& operator=(const CMicrostructure&) = delete;

  /// The hold of the microstructure and of everything made of it.
  HoldRef microstructureHold() const { return hold_; }
  static constexpr unsigned holdParts = Hold::voxels;

  const std::string& name() const { return name_; }
  void rename(std::string name) { name_ = std::move(name); }
  /// Advances when a group is made and at each recategorize().
  const TimeStamp& getTimeStamp() const { return timeStamp_; }
  TimeStamp& getTimeStamp() { return timeStamp_; }

  // The grid

  const ICoord3D& sizeInPixels() const { return counts_; }
  const Coord3D& size() const { return size_; }
  /// The physical size of one voxel.
  const Coord3D& sizeOfPixels() const { return voxelSize_; }
  double volume() const { return size_[0] * size_[1] * size_[2]; }
  /// The physical volume of one voxel.
  double volumeOfVoxels() const { return voxelSize_[0] * voxelSize_[1] * voxelSize_[2]; }
  const VoxelRange& voxels() const { return vectorIds_.voxels(); }

  Coord3D physical2Pixel(const Coord3D& p) const { return componentQuotient(p, voxelSize_); }
  Coord3D pixel2Physical(const Coord3D& q) const { return componentProduct(q, voxelSize_); }
  Coord3D pixel2Physical(const ICoord3D& v) const { return pixel2Physical(Coord3D(v)); }
  /// The voxel that holds a physical point. The box's faces belong to it, also after rounding, and
  /// so does one more voxel's width beyond the upper ones. Other points give a voxel outside.
  ICoord3D pixelFromPoint(const Coord3D& p) const;
  bool contains(const ICoord3D& v) const { return voxels().contains(v); }
  /// Whether a point in voxel coordinates is in the box or on a face of it.
  bool containsPixelCoord(const Coord3D& q) const;

  // Attributes. `Value` is a concrete PixelAttribute; references hold until the next change.

  template <class Value>
  bool hasAttribute() const {
    return attributes_.findSlot(Value::kind).has_value();
  }
  template <class Value>
  const Value& getAttribute(const ICoord3D& v) const {
    return valueIn<Value>(vectorIds_.at(v));
  }
  /// The value of the category's representative, which stands for all its voxels as far as
  /// Value::operator< can tell. A category that does not exist is an ErrProgrammingError.
  template <class Value>
  const Value& getAttributeFromCategory(int category) const {
    return valueIn<Value>(representative(category));
  }
  template <class Value>
  PixelAttributeGlobalData& getAttributeGlobalData() {
    return attributes_.getAttributeGlobalData(attributes_.slot(Value::kind));
  }
  template <class Value>
  const PixelAttributeGlobalData& getAttributeGlobalData() const {
    return attributes_.getAttributeGlobalData(attributes_.slot(Value::kind));
  }

  /// Changes one attribute of these voxels, whether they are active or not, and recategorizes if
  /// that made a difference. `edit(Value&)` is given a copy of each distinct old value; if a voxel
  /// may come twice, editing twice must be the same as editing once.
  ///
  ///     changeAttribute<GroupList>(voxels, [&](GroupList& list) { list.add(group); });
  ///
  /// The cost is in proportion to the voxels given. If one is outside the grid, none is changed.
  template <class Value, std::ranges::forward_range Voxels, class Edit>
  void changeAttribute(Voxels&& changing, const Edit& edit) {
    for (const ICoord3D& v : changing) voxels().require(v);
    MicrostructureAttributes::ChangeMap map(
        attributes_, attributes_.slot(Value::kind), [&edit](const PixelAttribute& old) {
          auto value = std::make_unique<Value>(static_cast<const Value&>(old));
          edit(*value);
          return value;
        });
    const ScopeExit markStale([&] {
      if (!map.isMapTrivial()) recategorize();
    });
    vectorIds_.update(changing, [&map](int id) {
      map.updateAttributeVector(id);
      return id;
    });
  }

  // Categories. Their numbers follow the names of the groups and materials, not the voxels' places.
  // A query categorizes first if it must, which walks the whole grid.

  /// Marks the categories stale and advances the time stamp.
  void recategorize();
  bool is_categorized() const {
    return categorizedAt_.load(std::memory_order_acquire) ==
           recategorized_.load(std::memory_order_relaxed);
  }
  /// Safe beside other queries, which wait for it.
  void categorize() const;
  void categorizeIfNecessary() const {
    if (!is_categorized()) categorize();
  }

  int nCategories() const;
  int category(const ICoord3D& v) const { return getCategoryMap().at(v); }
  int category(const Coord3D& p) const { return category(pixelFromPoint(p)); }
  /// The number of voxels in the category, not their physical volume.
  double volumeOfCategory(int category) const;
  /// In a byte a voxel while there are at most 256 categories.
  const IdArray& getCategoryMap() const {
    categorizeIfNecessary();
    return categoryMap_;
  }
  /// A finer map, in which any difference of attributes separates voxels. It does not categorize.
  Array<int> getCategoryMapRO() const;
  /// Which of the eight voxels around the lattice point lie in the region (upper corner excluded)
  /// and have the category: bit dx + 2 dy + 4 dz is the voxel point - (1, 1, 1) + (dx, dy, dz).
  unsigned char voxelSignature(const ICoord3D& point, int category,
                               const ICRectangularPrism& region) const;

  // Segments between two physical points, which a SegmentWalk follows.

  VoxelChain segmentPixels(const Coord3D& c0, const Coord3D& c1) const;
  /// The physical point where the category changes, if it changes exactly once. Each coordinate
  /// lies between those of the ends, so one that they share is kept exactly.
  std::optional<Coord3D> transitionPoint(const Coord3D& c0, const Coord3D& c1) const;
  /// The largest fraction of the segment that lies in one category, and the lowest such category.
  std::pair<double, int> edgeHomogeneityCat(const Coord3D& c0, const Coord3D& c1) const;
  double edgeHomogeneity(const Coord3D& c0, const Coord3D& c1) const {
    return edgeHomogeneityCat(c0, c1).first;
  }

  // Groups. Of two with one name, the older is found.

  /// The group of that name, and whether it had to be made.
  std::pair<PixelGroup&, bool> getGroup(const std::string& name);
  PixelGroup* findGroup(const std::string& name) const { return groups_.find(name); }
  /// Empties the group, if there is one, and takes it off the list. The object stays usable as long
  /// as the microstructure lives.
  void removeGroup(const std::string& name);
  int nGroups() const { return groups_.size(); }
  /// Oldest first.
  std::vector<std::string> groupNames() const { return groups_.names(); }
  /// Frees the listed groups. The microstructure stays usable.
  void destroy() { groups_.clear(); }

  // The current selection and active area. Neither is owned, and either may be null or freed.

  void setPixelSelection(CPixelSelection* selection);
  void setCurrentActiveArea(ActiveArea* area);
  CPixelSelection* getPixelSelection() const { return selection_.get(); }
  ActiveArea* getActiveArea() const { return activeArea_.get(); }

  /// False outside the grid, and without a selection.
  bool isSelected(const ICoord3D& v) const;
  /// Whether the voxel may be edited. True outside the grid, and without an active area.
  bool isActive(const ICoord3D& v) const;
  bool isActive(const Coord3D& p) const { return isActive(pixelFromPoint(p)); }
  /// Whether every voxel is active.
  bool allActive() const;

private:
  template <class Value>
  const Value& valueIn(int vectorId) const {
    return static_cast<const Value&>(*attributes_[vectorId].values[attributes_.slot(Value::kind)]);
  }
  int representative(int category) const;
  /// Writes each voxel's category, x fastest.
  template <class T>
  void fillCategories(std::span<T> numbers, const Categories& categories) const;

  std::string name_;
  ICoord3D counts_;
  Coord3D size_, voxelSize_;
  TimeStamp timeStamp_;

  MicrostructureAttributes attributes_;
  IdArray vectorIds_;  // in a byte a voxel while there are at most 256 vectors

  HoldRef hold_ = std::make_shared<Hold>();
  // Queries rebuild the next two under categorizing_, whole, and then publish them by storing in
  // categorizedAt_ the count of recategorize()s that they were built after; readers that find the
  // counts equal read them without the lock.
  mutable SLock categorizing_;
  std::atomic<std::uint64_t> recategorized_ = 1;
  mutable std::atomic<std::uint64_t> categorizedAt_ = 0;
  mutable Categories categories_;
  mutable IdArray categoryMap_;  // without elements until it is first needed

  PixelGroupTable groups_;
  WeakRef<CPixelSelection> selection_;
  WeakRef<ActiveArea> activeArea_;
};

/// The number of microstructures alive.
long get_globalMicrostructureCount();

}  // namespace zem
