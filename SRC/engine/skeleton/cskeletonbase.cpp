/*
 * Answers queries about a family's shared objects, makes copies and deputies, and caches the
 * statistics of each member. Lookups read objects_, a reference to the sheriff's lists, while the
 * grid, the boundaries and the cleaning up are reached through sheriff_. A cached statistic is
 * computed again only when its stamp is not newer than timestamp_, so changes go unnoticed until
 * incrementTimestamp() is called. completeCopy() builds on nodeOnlyCopy(), whose new nodes the
 * copied elements are attached to.
 */
#include "engine/skeleton/cskeletonbase.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <ostream>
#include <span>

#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include "common/runtime/parallel.h"
#include "common/runtime/zemcerr.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cdeputyskeleton.h"
#include "engine/zemerror.h"

namespace zem {
namespace {

// Sheriffs and deputies draw from this one counter. It is atomic so that skeletons made on
// different threads get different numbers.
std::atomic<uidtype> uidbase = 0;

// Takes constant time, with no search. A node with index 3 from another skeleton passes the range
// test, but the address in slot 3 differs, so the answer is false. A negative or too large index
// also gives false.
template <class T>
bool isAtItsIndex(const T& object, const std::vector<std::unique_ptr<T>>& objects) {
  const int index = object.getIndex();
  return 0 <= index && index < std::ssize(objects) && objects[index].get() == &object;
}

// Gives null for a key of the wrong length, such as three uids for a segment, and for a uid whose
// node is no longer in the list. The table is asked only once every corner is known.
template <class Part>
Part* findByKey(const PartTable<Part>& table, const CSkeletonMultiNodeKey& key,
                const std::vector<std::unique_ptr<CSkeletonNode>>& nodes) {
  typename Part::Nodes corners;
  if (key.uids().size() != corners.size()) return nullptr;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    corners[i] = findByUid(nodes, key.uids()[i]);
    if (!corners[i]) return nullptr;
  }
  return table.find(corners);
}

using ElementTest = bool (CSkeletonElement::*)() const;

/// So many elements are worth a thread's while: a test costs about 1,500 instructions.
constexpr std::size_t elementGrain = 1024;

/// The number of elements that pass the test, counted on all cores.
int countElements(std::span<const std::unique_ptr<CSkeletonElement>> elements, ElementTest test) {
  // Doubles hold whole numbers exactly far beyond the range of int, so the sum of ones converts
  // back without loss.
  const double count = parallelSum(elements.size(), elementGrain, [&](std::size_t i) {
    return ((*elements[i]).*test)() ? 1.0 : 0.0;
  });
  return static_cast<int>(count);
}

/// Whether any element passes the test, on all cores. The search stops soon after a find.
bool anyElement(std::span<const std::unique_ptr<CSkeletonElement>> elements, ElementTest test) {
  // Relaxed order is enough, because the flag guards no other data: a thread that sees it late
  // only tests a few more elements.
  std::atomic<bool> found = false;
  parallelRanges(elements.size(), elementGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && !found.load(std::memory_order_relaxed); ++i) {
      if (((*elements[i]).*test)()) found.store(true, std::memory_order_relaxed);
    }
  });
  return found;
}

// Runs on the calling thread, so the result is in index order.
std::vector<CSkeletonElement*> elementsThatAre(bool (CSkeletonElement::*test)() const,
                                               const CSkeletonBase& skeleton) {
  std::vector<CSkeletonElement*> found;
  std::ranges::copy_if(skeleton.elements(), std::back_inserter(found), test);
  return found;
}

}  // namespace

// Only binds self and objects. A sheriff's lists are not constructed yet at this point, so nothing
// may be read through them here.
CSkeletonBase::CSkeletonBase(CSkeleton& self, const Objects& objects, Domain domain)
    : uid_(uidbase++), sheriff_(self), objects_(objects), domain_(std::move(domain)) {}

// Delegates with the other's sheriff, so a deputy made from a deputy belongs to the same sheriff
// and does not form a chain.
CSkeletonBase::CSkeletonBase(const CSkeletonBase* other)
    : CSkeletonBase(other->sheriff_, other->objects_, other->domain_) {
  // Copies the value without a stamp, so checkIllegality() still looks at the elements the first
  // time. The homogeneity index below goes through set() and counts as fresh.
  statistics_.illegalFlag.value = other->illegal();
  try {
    statistics_.homogeneityIndex.set(other->getHomogeneityIndex());
  } catch (const ErrHomogeneityNotCalculable&) {
    zemcerr << "HomogeneityNotCalculable error occurred when constructing deputy skeleton!"
            << std::endl;
    throw;
  }
  vsbs_.share(other->vsbs_);
}

// Releases the reference to itself that keepAlive() stored. If nobody else shares the skeleton it
// is deleted when this function returns, so callers must not touch it afterwards.
void CSkeletonBase::destroy() {
  // A sheriff that its deputies keep alive is asked for nothing that needs its boundaries, which
  // would be built again if it were: they are the largest thing it holds.
  vsbs_.clear();
  // Moved out first, since the member goes with the skeleton.
  const std::shared_ptr<CSkeletonBase> last = std::move(self_);
}

CMicrostructure& CSkeletonBase::getMicrostructure() const {
  return domain_.microstructure.require("skeleton's microstructure");
}

CMicrostructure* CSkeletonBase::findMicrostructure() const { return domain_.microstructure.get(); }

bool CSkeletonBase::hasNode(const CSkeletonNode& node) const {
  return isAtItsIndex(node, objects_.nodes);
}

bool CSkeletonBase::hasElement(const CSkeletonElement& element) const {
  return isAtItsIndex(element, objects_.elements);
}

CSkeletonSegment* CSkeletonBase::getSegment(const CSkeletonMultiNodeKey& key) const {
  return findByKey(objects_.segments, key, objects_.nodes);
}

CSkeletonFace* CSkeletonBase::getFace(const CSkeletonMultiNodeKey& key) const {
  return findByKey(objects_.faces, key, objects_.nodes);
}

BoundaryTable& CSkeletonBase::boundaries() const { return *sheriff_.boundaries_; }

// Called on a deputy, this still cleans the whole family, so indices and ranges taken through any
// member are out of date afterwards.
void CSkeletonBase::cleanUp() { sheriff_.freeRemoved(); }

// The smart pointer takes a VTK reference of its own, so the points stay alive for a caller that
// outlasts the skeleton.
vtkSmartPointer<vtkPoints> CSkeletonBase::getPoints() const { return &sheriff_.grid_.points(); }

vtkSmartPointer<vtkUnstructuredGrid> CSkeletonBase::getGrid() const {
  return &sheriff_.grid_.cells();
}

void CSkeletonBase::needsHash() { sheriff_.grid_.dropLocators(); }

SkeletonOwner<CDeputySkeleton> CSkeletonBase::deputyCopy() {
  SkeletonOwner<CDeputySkeleton> copy = newCDeputySkeleton(*this);
  copy->vsbs_.setDefaultVSBbinSize(*this, vsbs_);
  return copy;
}

SkeletonOwner<CSkeleton> CSkeletonBase::nodeOnlyCopy() {
  // Defunct nodes must go first, or they would get children in the copy.
  cleanUp();
  SkeletonOwner<CSkeleton> copy = newCSkeleton(getMicrostructure(), domain_.periodicity);
  // The children stand where the nodes are now, whichever member this was called on. To copy a
  // deputy's positions, activate it first.
  sheriff_.copyNodes(*copy);
  copy->statistics_.illegalFlag.value = sheriff_.illegal();
  copy->vsbs_.share(vsbs_);
  copy->vsbs_.setDefaultVSBbinSize(*this, vsbs_);
  return copy;
}

SkeletonOwner<CSkeleton> CSkeletonBase::completeCopy() {
  SkeletonOwner<CSkeleton> copy = nodeOnlyCopy();
  // Relies on the nodes' latest children being those that nodeOnlyCopy() has just made.
  sheriff_.copyElements(*copy);
  // With a deputy's positions the copy is not what the sheriff's statistics describe.
  if (!sheriff_.activeDeputy()) {
    // Statistics and time stamp go together, so that what was out of date in the sheriff is out of
    // date in the copy too.
    copy->statistics_ = sheriff_.statistics_;
    copy->timestamp_ = sheriff_.timestamp_;
  }
  return copy;
}

const TimeStamp& CSkeletonBase::getTimeStamp() const {
  return std::max(timestamp_, getMicrostructure().getTimeStamp());
}

// Compares with timestamp_ alone, so a change to the microstructure does not cause a new check. A
// value from setIllegal() is returned as it is while the flag's stamp is still newer.
bool CSkeletonBase::checkIllegality() const {
  return statistics_.illegalFlag.since(
      timestamp_, [this] { return anyElement(objects_.elements, &CSkeletonElement::illegal); });
}

int CSkeletonBase::getIllegalCount() const {
  Cached<int>& count = statistics_.illegalCount;
  if (!count.newerThan(timestamp_)) {
    count.set(countElements(objects_.elements, &CSkeletonElement::illegal));
    // A fresh count settles the flag as well: 3 makes it true and 0 makes it false, which spares
    // checkIllegality() a search.
    statistics_.illegalFlag.set(count.value > 0);
  }
  return count.value;
}

int CSkeletonBase::getSuspectCount() const {
  return statistics_.suspectCount.since(
      timestamp_, [this] { return countElements(objects_.elements, &CSkeletonElement::suspect); });
}

void CSkeletonBase::backdateIllegalityTimeStamp() {
  // Flag and count are cached with separate stamps, so both must go back or one of the two queries
  // would still return its old value.
  statistics_.illegalFlag.time.backdate();
  statistics_.illegalCount.time.backdate();
}

std::vector<CSkeletonElement*> CSkeletonBase::getIllegalElements() const {
  return elementsThatAre(&CSkeletonElement::illegal, *this);
}

std::vector<CSkeletonElement*> CSkeletonBase::getSuspectElements() const {
  return elementsThatAre(&CSkeletonElement::suspect, *this);
}

std::ostream& operator<<(std::ostream& os, const CSkeletonBase& skeleton) {
  return os << skeleton.classname() << "(uid=" << skeleton.getUid() << ')';
}

}  // namespace zem
