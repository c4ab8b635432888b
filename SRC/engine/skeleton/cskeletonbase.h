// A skeleton as its users see it: the mesh of tetrahedra that is fitted to a microstructure.
//
// A CSkeleton, the sheriff, owns the nodes, segments, faces and elements. Its deputies share them
// all, and differ from it only in where some nodes are. One member of such a family is active at a
// time, and the nodes have that member's positions.
//
// What needs only this interface has a header of its own: adjacency.h, location.h, domainbox.h,
// sanitycheck.h, comparison.h, lineintersection.h, vsbdiagnostics.h.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "common/runtime/hold.h"
#include "common/runtime/weakref.h"
#include "engine/skeleton/cskeletonelement.h"
#include "engine/skeleton/cskeletonface.h"
#include "engine/skeleton/parttable.h"
#include "engine/skeleton/vsbcache.h"

class vtkUnstructuredGrid;

namespace zem {

class BoundaryTable;
class CDeputySkeleton;
class CSkeleton;

struct SkeletonDestroyer {
  void operator()(CSkeletonBase* skeleton) const;
};

/// Owns a skeleton, and calls its destroy() in the end.
template <class Skeleton>
using SkeletonOwner = std::unique_ptr<Skeleton, SkeletonDestroyer>;

using NodePositionMap = std::map<CSkeletonNode*, Coord3D, CSkeletonSelectableLTUid>;

/// The objects of a list of owners, as a range of plain pointers.
template <class T>
auto pointersTo(const std::vector<std::unique_ptr<T>>& owners) {
  return owners | std::views::transform([](const auto& owner) { return owner.get(); });
}

class CSkeletonBase : public PythonExportable<CSkeletonBase>, public WeakTarget {
public:
  CSkeletonBase(const CSkeletonBase&) = delete;
  CSkeletonBase& operator=(const CSkeletonBase&) = delete;

  /// Gives the skeleton up. A sheriff lives on until its last deputy is gone.
  void destroy();

  /// Skeletons are numbered from 0, apart from their objects.
  uidtype getUid() const { return uid_; }
  std::string_view modulename() const override { return "radare.SWIG.engine.cskeleton2"; }

  // The domain: the box from the origin to domainSize()

  /// Throws ErrProgrammingError if the microstructure has been freed.
  CMicrostructure& getMicrostructure() const;
  /// Null if it has been freed.
  CMicrostructure* findMicrostructure() const;
  /// Its microstructure's, which outlives that; every deputy and copy shares it.
  HoldRef microstructureHold() const { return domain_.hold; }
  /// Its queries bring caches up to date (homogeneities, statistics, boundaries of categories):
  /// every call holds it whole.
  static constexpr bool queriesChangeCaches = true;
  static constexpr unsigned holdParts = Hold::skeletons;
  const Coord3D& domainSize() const { return domain_.size; }
  double volume() const { return domain_.size[0] * domain_.size[1] * domain_.size[2]; }
  bool getPeriodicity(int axis) const { return domain_.periodicity[checkedIndex(axis, 3)]; }

  // The objects, as random-access ranges of pointers. Those that were removed stay, defunct, until
  // cleanUp(). A range or an index is good until an object is added or freed.

  /// In the order of their indices, which is also that of their uids.
  auto nodes() const { return pointersTo(objects_.nodes); }
  /// In the order of their indices.
  auto elements() const { return pointersTo(objects_.elements); }
  /// In key order. The first call after a change takes linear time.
  std::span<CSkeletonSegment* const> segments() const { return objects_.segments.inKeyOrder(); }
  std::span<CSkeletonFace* const> faces() const { return objects_.faces.inKeyOrder(); }

  int nnodes() const { return static_cast<int>(objects_.nodes.size()); }
  int nelements() const { return static_cast<int>(objects_.elements.size()); }
  int nsegments() const { return objects_.segments.size(); }
  int nfaces() const { return objects_.faces.size(); }

  /// These throw ErrBadIndex.
  CSkeletonNode& getNode(int i) const { return *objects_.nodes[checkedIndex(i, nnodes())]; }
  CSkeletonElement& getElement(int i) const {
    return *objects_.elements[checkedIndex(i, nelements())];
  }
  bool hasNode(const CSkeletonNode& node) const;
  bool hasElement(const CSkeletonElement& element) const;
  static std::string_view getElementType(int) { return "tetra"; }

  // Segments and faces by their nodes, in any order; null if there is none.

  CSkeletonSegment* findExistingSegment(CSkeletonNode& a, CSkeletonNode& b) const {
    return objects_.segments.find({&a, &b});
  }
  CSkeletonFace* findExistingFace(CSkeletonNode& a, CSkeletonNode& b, CSkeletonNode& c) const {
    return objects_.faces.find({&a, &b, &c});
  }
  bool doesSegmentExist(CSkeletonNode& a, CSkeletonNode& b) const {
    return findExistingSegment(a, b) != nullptr;
  }
  // These take logarithmic time.
  CSkeletonSegment* getSegment(const CSkeletonMultiNodeKey& key) const;
  CSkeletonFace* getFace(const CSkeletonMultiNodeKey& key) const;
  CSkeletonSegment* getSegmentByUid(uidtype uid) const { return objects_.segments.findByUid(uid); }
  CSkeletonFace* getFaceByUid(uidtype uid) const { return objects_.faces.findByUid(uid); }

  /// The family's. They lose the objects that cleanUp() frees, and a copy starts without any.
  BoundaryTable& boundaries() const;

  /// Frees what was removed, if anything was, and with it all that no element uses. The nodes and
  /// elements that stay are renumbered in their order.
  void cleanUp();

  // VTK's view of the family, at the positions of its active member

  /// Always the same object, with one point for each node.
  vtkSmartPointer<vtkPoints> getPoints() const;
  /// Always the same object, brought up to one cell for each element by this call.
  vtkSmartPointer<vtkUnstructuredGrid> getGrid() const;
  /// Drops the locators, which are built again when they are needed.
  void needsHash();

  // The family

  CSkeleton& sheriffSkeleton() const { return sheriff_; }
  virtual int nDeputies() const = 0;
  /// Gives the nodes this skeleton's positions.
  virtual void activate() = 0;
  /// Where this skeleton has the node, whether it is active or not.
  virtual Coord3D nodePositionForSkeleton(const CSkeletonNode& node) const = 0;
  /// This skeleton's positions of the nodes that it has moved away from the sheriff's.
  virtual NodePositionMap getMovedNodes() const = 0;

  /// A new, inactive deputy with this skeleton's positions.
  SkeletonOwner<CDeputySkeleton> deputyCopy();
  /// A new sheriff with a child of each node, where the node is now. Cleans this one up first.
  SkeletonOwner<CSkeleton> nodeOnlyCopy();
  /// The same with a child of every object, and with the sheriff's statistics if it is active.
  SkeletonOwner<CSkeleton> completeCopy();

  // Statistics. Whoever changes a skeleton calls incrementTimestamp(); until then they are cached.

  void incrementTimestamp() { ++timestamp_; }
  /// The later of its own stamp and the microstructure's.
  const TimeStamp& getTimeStamp() const;

  /// Whether some element was illegal when last checked, or setIllegal() has been called since.
  bool illegal() const { return statistics_.illegalFlag.value; }
  void setIllegal() { statistics_.illegalFlag.value = true; }
  bool checkIllegality() const;
  /// Also checks the illegality.
  int getIllegalCount() const;
  int getSuspectCount() const;
  /// Makes checkIllegality() and getIllegalCount() look at the elements again.
  void backdateIllegalityTimeStamp();
  /// Not cached.
  std::vector<CSkeletonElement*> getIllegalElements() const;
  std::vector<CSkeletonElement*> getSuspectElements() const;

  // Homogeneity and energies, from where the nodes are now and on all cores. A mean of nothing is
  // 0.

  // These two also count the illegal elements, and the legal ones that are suspect. If they fail or
  // are stopped they throw ErrHomogeneityNotCalculable.

  /// The mean over the legal elements, weighted by volume.
  double getHomogeneityIndex() const;
  /// The mean over all elements.
  double getUnweightedHomogeneity() const;

  double getWeightedShapeEnergy() const;
  double getUnweightedShapeEnergy() const;
  /// The sum over the elements. Not cached.
  double energyTotal(double alpha) const;

  /// Brings every element's homogeneity up to date, for a loop that is about to ask them all.
  void findHomogeneities() const;
  /// In uid order, the nodes whose first element has a dominant category, and some other element a
  /// different one.
  std::vector<CSkeletonNode*> getInternalBoundaryNodes() const;

  /// The boundaries of the voxel categories, for homogeneity.h. Deputies and copies start out with
  /// the same ones. They are good until clearVSBs(), or until this skeleton's time stamp or the
  /// microstructure's advances; until then, further calls only read.
  const VoxelSetBoundaries& buildVSBs() const { return vsbs_.get(*this); }
  void clearVSBs() const { vsbs_.clear(); }

protected:
  struct Domain {
    WeakRef<CMicrostructure> microstructure;
    Coord3D size;
    std::array<bool, 3> periodicity;
    HoldRef hold;
  };

  struct Objects {
    std::vector<std::unique_ptr<CSkeletonNode>> nodes;
    std::vector<std::unique_ptr<CSkeletonElement>> elements;
    PartTable<CSkeletonSegment> segments;
    PartTable<CSkeletonFace> faces;
  };

  /// A sheriff, whose objects need not be constructed yet.
  CSkeletonBase(CSkeleton& self, const Objects& objects, Domain domain);
  /// A deputy in the other's family, with its homogeneity index.
  explicit CSkeletonBase(const CSkeletonBase* other);

  /// Lets a new skeleton live until destroy(), and for as long after as others share it.
  template <class Skeleton>
  static SkeletonOwner<Skeleton> keepAlive(const std::shared_ptr<Skeleton>& skeleton) {
    skeleton->CSkeletonBase::self_ = skeleton;
    return SkeletonOwner<Skeleton>(skeleton.get());
  }

private:
  template <class T>
  struct Cached {
    T value{};
    TimeStamp time = timeZero;

    void set(T computed) {
      value = computed;
      ++time;
    }
    bool newerThan(const TimeStamp& change) const { return time > change; }
    /// The value, from compute() unless it is newer than the change.
    T since(const TimeStamp& change, const auto& compute) {
      if (!newerThan(change)) set(compute());
      return value;
    }
  };

  struct Statistics {
    Cached<bool> illegalFlag;
    Cached<int> illegalCount, suspectCount;
    Cached<double> homogeneityIndex, unweightedHomogeneity;
    Cached<double> weightedShapeEnergy, unweightedShapeEnergy;
  };

  struct HomogeneityMeans {
    double weighted, unweighted;
  };
  HomogeneityMeans calculateHomogeneity(std::string_view progressName) const;

  const uidtype uid_;
  CSkeleton& sheriff_;
  const Objects& objects_;
  const Domain domain_;
  std::shared_ptr<CSkeletonBase> self_;
  TimeStamp timestamp_;
  mutable Statistics statistics_;
  mutable VSBCache vsbs_;
};

inline void SkeletonDestroyer::operator()(CSkeletonBase* skeleton) const { skeleton->destroy(); }

/// Writes CSkeleton(uid=7) or CDeputySkeleton(uid=8).
std::ostream& operator<<(std::ostream& os, const CSkeletonBase& skeleton);

}  // namespace zem
