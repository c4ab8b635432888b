// What refinement divides: targets mark segments, a criterion says what is large enough to mark,
// and a chooser supplies the segments that the heterogeneous-edge targets look at.
//
//   CheckHomogeneity targets(0.9);
//   MinimumVolume criterion(0.5, "Voxel");
//   targets.clearMarks();
//   targets.findUnmarkableSegments(skeleton);
//   targets.createSegmentMarks(skeleton, &criterion, 1);
//   const unsigned edges = targets.edgeMask(element);  // bit e for a marked edge e
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

/// The marked edges of an element, as (edge, divisions) in ascending edge order.
using EdgeSignature = std::vector<std::pair<short, short>>;

/// Writes [(0,1) (3,1)], or [] for none.
std::ostream& operator<<(std::ostream& os, const EdgeSignature& signature);

/// A segment by the uids of its two nodes, in either order.
struct SegmentKey {
  uidtype low, high;

  SegmentKey(const CSkeletonNode& a, const CSkeletonNode& b)
      : low(std::min(a.getUid(), b.getUid())), high(std::max(a.getUid(), b.getUid())) {}
  bool operator==(const SegmentKey&) const = default;
};

struct SegmentKeyHash {
  std::size_t operator()(const SegmentKey& key) const {
    return std::hash<uidtype>()(key.low * 0x9e3779b97f4a7c15ULL ^ key.high);
  }
};

// Criteria

/// Whether an object is large enough to be refined.
class RefinementCriterion : public WeakTarget {
public:
  virtual ~RefinementCriterion() = default;
  /// Throws ErrUserError for an object of a kind that it does not judge. Several threads may ask
  /// at once.
  virtual bool isGood(const CSkeletonBase& skeleton,
                      const CSkeletonMultiNodeSelectable& object) const = 0;
};

/// A size that is strictly greater than the threshold, in units "Voxel", "Physical" or
/// "Fractional" of the microstructure. Under any other units nothing is good.
template <class Judged>
class MinimumSize : public RefinementCriterion {
public:
  MinimumSize(double threshold, std::string units)
      : threshold(threshold), units(std::move(units)) {}
  bool isGood(const CSkeletonBase& skeleton,
              const CSkeletonMultiNodeSelectable& object) const override;

  const double threshold;
  const std::string units;
};

using MinimumVolume = MinimumSize<CSkeletonElement>;
using MinimumArea = MinimumSize<CSkeletonFace>;
using MinimumLength = MinimumSize<CSkeletonSegment>;

class Unconditionally : public RefinementCriterion {
public:
  bool isGood(const CSkeletonBase&, const CSkeletonMultiNodeSelectable&) const override {
    return true;
  }
};

// Segment choosers

/// The segments that CheckHeterogeneousEdges examines.
class SegmentChooser {
public:
  virtual ~SegmentChooser() = default;
  /// The chosen segments of this skeleton, in the chooser's own list. It forgets earlier calls.
  const std::vector<CSkeletonSegment*>& getSegments(const CSkeletonBase& skeleton);

protected:
  virtual void choose(const CSkeletonBase& skeleton,
                      std::vector<CSkeletonSegment*>& into) const = 0;

private:
  std::vector<CSkeletonSegment*> segments_;
};

/// The active segments.
class FromAllSegments : public SegmentChooser {
  void choose(const CSkeletonBase& skeleton, std::vector<CSkeletonSegment*>& into) const override;
};

/// The active, selected segments.
class FromSelectedSegments : public SegmentChooser {
  void choose(const CSkeletonBase& skeleton, std::vector<CSkeletonSegment*>& into) const override;
};

/// The active edges of the selected elements, once for each element that has one.
class FromSelectedElements : public SegmentChooser {
  void choose(const CSkeletonBase& skeleton, std::vector<CSkeletonSegment*>& into) const override;
};

// Targets

/// Marks segments with their numbers of divisions. The first mark of a segment stays, and a
/// segment of a degenerate element is never marked.
class RefinementTargets : public WeakTarget {
public:
  RefinementTargets() = default;
  virtual ~RefinementTargets() = default;
  RefinementTargets(const RefinementTargets&) = delete;
  RefinementTargets& operator=(const RefinementTargets&) = delete;

  /// Forgets all marks and unmarkable segments, so that another skeleton starts afresh.
  void clearMarks();
  /// An edge whose squared length and the squared distance from its midpoint to that of the
  /// opposite edge differ by more than a factor of 1e12 is unmarkable.
  void findUnmarkableSegments(const CSkeletonBase& skeleton);
  /// The marking pass of each kind. Throws what the criterion throws.
  virtual void createSegmentMarks(const CSkeletonBase& skeleton,
                                  const RefinementCriterion* criterion, short divisions) = 0;

  void mark(const CSkeletonNode& a, const CSkeletonNode& b, short divisions);
  void markSegment(const CSkeletonSegment& segment, short divisions) {
    mark(segment.node(0), segment.node(1), divisions);
  }
  void markElement(const CSkeletonElement& element, short divisions);

  /// The number of divisions of a marked segment, or 0.
  short divisions(const CSkeletonNode& a, const CSkeletonNode& b) const;
  /// Bit e is set for each marked edge e.
  unsigned edgeMask(const CSkeletonElement& element) const;
  EdgeSignature signature(const CSkeletonElement& element) const;
  int nmarks() const { return static_cast<int>(marks_.size()); }

private:
  std::unordered_map<SegmentKey, short, SegmentKeyHash> marks_;
  std::unordered_set<SegmentKey, SegmentKeyHash> unmarkable_;
};

/// Every kind walks some objects of the skeleton, and marks those that pass the criterion, are
/// active, and meet its own test.
class CheckAllElements : public RefinementTargets {
public:
  /// Reports "Marking all elements: k/N" as it goes.
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
};

class CheckSelectedElements : public RefinementTargets {
public:
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
};

class CheckElementsInGroup : public RefinementTargets {
public:
  explicit CheckElementsInGroup(std::string groupName) : groupName(std::move(groupName)) {}
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const std::string groupName;
};

/// Marks the element at that index whatever the criterion says, or throws ErrBadIndex.
class CheckSingleElement : public RefinementTargets {
public:
  explicit CheckSingleElement(int elementIndex) : elementIndex(elementIndex) {}
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const int elementIndex;
};

/// The elements whose homogeneity is below the threshold.
class CheckHomogeneity : public RefinementTargets {
public:
  explicit CheckHomogeneity(double threshold) : threshold(threshold) {}
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const double threshold;
};

/// The chosen segments whose homogeneity is below the threshold. Takes the chooser over.
class CheckHeterogeneousEdges : public RefinementTargets {
public:
  /// Throws ErrProgrammingError for a null chooser.
  CheckHeterogeneousEdges(double threshold, SegmentChooser* chooser);
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const double threshold;

private:
  std::unique_ptr<SegmentChooser> chooser_;
};

class CheckSelectedEdges : public RefinementTargets {
public:
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
};

class CheckSegmentsInGroup : public RefinementTargets {
public:
  explicit CheckSegmentsInGroup(std::string groupName) : groupName(std::move(groupName)) {}
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const std::string groupName;
};

/// The edges of each element that are longer than `ratio` times its shortest.
class CheckLongSegments : public RefinementTargets {
public:
  explicit CheckLongSegments(double ratio) : ratio(ratio) {}
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const double ratio;
};

/// The three edges of each face.
class CheckSelectedFaces : public RefinementTargets {
public:
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
};

class CheckFacesInGroup : public RefinementTargets {
public:
  explicit CheckFacesInGroup(std::string groupName) : groupName(std::move(groupName)) {}
  void createSegmentMarks(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
                          short divisions) override;
  const std::string groupName;
};

}  // namespace zem
