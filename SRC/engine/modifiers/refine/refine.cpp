#include "engine/modifiers/refine/refine.h"

#include <atomic>
#include <limits>
#include <optional>

#include "common/progress/progressscope.h"
#include "common/runtime/parallel.h"
#include "common/runtime/random.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {
namespace {

std::atomic<bool> avoidDeadLocks_{true};

/// Makes the skeleton active for as long as it lives, and then the member that was active before.
class ActiveFor {
public:
  explicit ActiveFor(CSkeletonBase& skeleton)
      : sheriff_(skeleton.sheriffSkeleton()), before_(sheriff_.activeDeputy()) {
    skeleton.activate();
  }
  ~ActiveFor() {
    if (before_) {
      before_->activate();
    } else {
      sheriff_.activate();
    }
  }
  ActiveFor(const ActiveFor&) = delete;
  ActiveFor& operator=(const ActiveFor&) = delete;

private:
  CSkeleton& sheriff_;
  CDeputySkeleton* before_;
};

}  // namespace

void avoidDeadLocks(bool on) { avoidDeadLocks_ = on; }
void clearRuleUsage() {}
void printRuleUsage() {}

Refine::Refine(RefinementTargets* targets, RefinementCriterion* criterion, double alpha)
    : targets_(targets), criterion_(criterion), alpha_(alpha) {
  if (!targets) throw ErrProgrammingError("Refinement needs targets");
}

SkeletonOwner<CSkeleton> Refine::refine(CSkeletonBase& skeleton) {
  edgeNodes_.clear();
  const ActiveFor active(skeleton);
  SkeletonOwner<CSkeleton> fresh = skeleton.nodeOnlyCopy();
  try {
    refineInto(skeleton, *fresh);
  } catch (...) {
    // The new nodes die with the new skeleton.
    edgeNodes_.clear();
    throw;
  }
  return fresh;
}

std::vector<MarkedElement> Refine::getElementSignatures(const CSkeletonBase& old,
                                                        CSkeleton& fresh) {
  const RefinementTargets& targets = targets_.require("refinement target");
  std::vector<MarkedElement> marked;
  marked.reserve(old.nelements());
  for (CSkeletonElement* element : old.elements()) {
    MarkedElement& entry = marked.emplace_back(element, targets.edgeMask(*element));
    // Made here, in the order of the old elements, the new nodes lie in memory as in space.
    for (int e = 0; e < 6; ++e) {
      if (!(entry.edges >> e & 1)) continue;
      const auto [a, b] = element->getSegmentNodes(e);
      entry.edgeNodes[e] = getNewEdgeNodes(*a, *b, fresh);
      if (!entry.edgeNodes[e]) entry.edges &= ~(1u << e);
    }
  }
  if (!deadlockableFirst()) {
    shuffle(marked);
    return marked;
  }
  const auto others = std::ranges::stable_partition(marked, [](const MarkedElement& entry) {
    return refinement::ruleFor(entry.edges).deadlockable;
  });
  shuffle(std::ranges::subrange(marked.begin(), others.begin()));
  shuffle(others);
  return marked;
}

bool Refine::deadlockableFirst() const { return avoidDeadLocks_; }

CSkeletonNode* Refine::getNewEdgeNodes(const CSkeletonNode& a, const CSkeletonNode& b,
                                       CSkeleton& fresh) {
  return cachedEdgeNode(a, b, [&] { return &fresh.addNode((a.position() + b.position()) / 2); });
}

std::vector<MarkedElement> SnapRefine::getElementSignatures(const CSkeletonBase& old,
                                                            CSkeleton& fresh) {
  const Coord3D& voxel = fresh.getMicrostructure().sizeOfPixels();
  const double reach = minDistance * std::max({voxel[0], voxel[1], voxel[2]});
  minDistance2_ = reach * reach;
  return Refine::getElementSignatures(old, fresh);
}

CSkeletonNode* SnapRefine::getNewEdgeNodes(const CSkeletonNode& a, const CSkeletonNode& b,
                                           CSkeleton& fresh) {
  return cachedEdgeNode(a, b, [&]() -> CSkeletonNode* {
    const Coord3D &p = a.position(), &q = b.position();
    const std::optional<Coord3D> t = fresh.getMicrostructure().transitionPoint(p, q);
    if (!t || !(norm2(*t - p) > minDistance2_) || !(norm2(*t - q) > minDistance2_)) {
      return nullptr;
    }
    return &fresh.addNode(*t);
  });
}

// One old element, divided into the new skeleton.
class Refine::ElementRefiner {
public:
  ElementRefiner(const Refine& refine, const CSkeletonBase& old, CSkeleton& fresh)
      : refine_(refine), old_(old), fresh_(fresh) {}

  /// `measured` is empty, or what measure() found for the element.
  void operator()(const MarkedElement& marked, std::span<const HomogeneityData> measured) {
    CSkeletonElement& element = *marked.element;
    const unsigned edges = marked.edges;
    const refinement::RefinementRule& rule = refinement::ruleFor(edges);
    findNodes(marked);
    measured_ = measured;
    // The children of a homogeneous element inherit its homogeneity instead of clipping their own.
    const bool homogeneous = element.homogeneity(old_) == 1.0;
    const int first = fresh_.nelements();
    const refinement::Candidate& made =
        edges == 0 ? create(element, rule, rule.candidates[0], homogeneous, {})
                   : choose(element, rule, homogeneous);
    linkParts(element, made, fresh_.getElement(first).getUid());
  }

  /// The number of tetrahedra of the element's rule, if choosing its division will measure their
  /// homogeneity; else 0. Reads only.
  std::size_t toMeasure(const MarkedElement& marked, const CMicrostructure& microstructure) const {
    const CSkeletonElement& element = *marked.element;
    // Only an element whose own homogeneity is known, so that reading it changes nothing.
    if (marked.edges == 0 || refine_.alpha_ == 0 || !element.homogeneityIsCurrent(microstructure) ||
        element.homogeneityCache().data().homogeneity == 1.0) {
      return 0;
    }
    return refinement::ruleFor(marked.edges).tets.size();
  }

  /// The homogeneity of each of the rule's tetrahedra that has no node inside, whose corners are
  /// where they will be whatever is refined before. Several refiners may measure at once.
  void measure(const MarkedElement& marked, const VoxelSetBoundaries& vsbs,
               std::span<HomogeneityData> measured) {
    findNodes(marked);
    const refinement::RefinementRule& rule = refinement::ruleFor(marked.edges);
    for (std::size_t t = 0; t < rule.tets.size(); ++t) {
      if (!hasInterior(rule.tets[t])) measured[t] = c_homogeneity(vsbs, corners(rule.tets[t]));
    }
  }

private:
  struct Score {
    double energy;
    HomogeneityData homogeneity;
    bool scored = false, measured = false;
  };

  void findNodes(const MarkedElement& marked) {
    for (int k = 0; k < 4; ++k) nodes_[k] = marked.element->node(k).last_child<CSkeletonNode>();
    for (int e = 0; e < 6; ++e) {
      nodes_[refinement::edgeNode(e)] = marked.edges >> e & 1 ? marked.edgeNodes[e] : nullptr;
    }
    nodes_[refinement::interior] = nullptr;
  }

  /// The diagonals that the neighbours have made.
  refinement::DiagonalSet existingDiagonals(const refinement::RefinementRule& rule) const {
    refinement::DiagonalSet existing = 0;
    for (const auto& [face, pair] : rule.diagonals) {
      for (int d = 0; d < 2; ++d) {
        if (fresh_.findExistingSegment(*nodes_[pair[d][0]], *nodes_[pair[d][1]])) {
          existing |= 1u << (2 * face + d);
        }
      }
      if ((existing >> (2 * face) & 3) == 3) {
        throw ErrProgrammingError("CRefine: inconsistent refinement on tet face");
      }
    }
    return existing;
  }

  /// The candidate with the lowest mean energy, made.
  const refinement::Candidate& choose(CSkeletonElement& element,
                                      const refinement::RefinementRule& rule, bool homogeneous) {
    const refinement::DiagonalSet forbidden = refinement::partners(existingDiagonals(rule));
    std::array<Score, refinement::mostTets> scores;
    const refinement::Candidate* best = nullptr;
    const refinement::Fallback* fallback = nullptr;
    double bestEnergy = std::numeric_limits<double>::max();
    int considered = 0;
    const auto consider = [&](const refinement::Candidate& candidate) {
      if (candidate.diagonals & forbidden) return false;
      ++considered;
      double sum = 0;
      for (const int t : candidate.tets) {
        sum += score(element, rule, t, scores[t], homogeneous);
      }
      if (const double mean = sum / candidate.tets.size(); mean < bestEnergy) {
        bestEnergy = mean;
        best = &candidate;
      }
      return true;
    };
    for (const refinement::Candidate& candidate : rule.candidates) consider(candidate);
    if (considered == 0) {
      for (const refinement::Fallback& candidate : rule.fallbacks) {
        interiorAt(element, candidate.centre);
        if (consider(candidate)) {
          fallback = &candidate;
          break;
        }
      }
    }
    if (!best) {
      zemcerr << "num refinements " << considered << std::endl;
      throw ErrProgrammingError("CRefine: could not find a refinement");
    }
    if (fallback) nodes_[refinement::interior] = &fresh_.addNode(interior_);
    return create(element, rule, *best, homogeneous, scores);
  }

  void interiorAt(const CSkeletonElement& element, const std::vector<refinement::Symbol>& centre) {
    if (centre.empty()) {
      interior_ = element.center();
      return;
    }
    Coord3D sum{0, 0, 0};
    for (const refinement::Symbol symbol : centre) sum += nodes_[symbol]->position();
    interior_ = sum / static_cast<double>(centre.size());
  }

  static bool hasInterior(const refinement::TetRow& row) {
    return std::ranges::find(row, refinement::interior) != row.end();
  }

  tet::Corners corners(const refinement::TetRow& row) const {
    tet::Corners corners;
    for (int k = 0; k < 4; ++k) {
      corners[k] = row[k] == refinement::interior ? interior_ : nodes_[row[k]]->position();
    }
    return corners;
  }

  double score(const CSkeletonElement& element, const refinement::RefinementRule& rule, int t,
               Score& score, bool homogeneous) {
    if (score.scored) return score.energy;
    const refinement::TetRow& row = rule.tets[t];
    const tet::Corners at = corners(row);
    score.energy = energyTotal(at, refine_.alpha_, [&] {
      if (homogeneous) return element.homogeneityCache().data();
      score.measured = true;
      return score.homogeneity = !measured_.empty() && !hasInterior(row)
                                     ? measured_[t]
                                     : c_homogeneity(fresh_.buildVSBs(), at);
    });
    score.scored = true;
    return score.energy;
  }

  /// Accepts the candidate's elements, with the homogeneity of the old one if `inherit`, else with
  /// what scoring them measured.
  const refinement::Candidate& create(CSkeletonElement& element,
                                      const refinement::RefinementRule& rule,
                                      const refinement::Candidate& candidate, bool inherit,
                                      std::span<const Score> scores) {
    for (const int t : candidate.tets) {
      const refinement::TetRow& row = rule.tets[t];
      const CSkeletonElement::Nodes corners{nodes_[row[0]], nodes_[row[1]], nodes_[row[2]],
                                            nodes_[row[3]]};
      CSkeletonElement& child = fresh_.acceptProvisionalElement(std::make_unique<CSkeletonElement>(
          corners, CSkeletonSelectableList{&element}, rule.name));
      if (inherit) {
        child.copyHomogeneity(element);
      } else if (!scores.empty() && scores[t].measured) {
        child.homogeneityCache().store(scores[t].homogeneity);
      }
    }
    return candidate;
  }

  // Parents of the new segments and faces. Uids follow the order of creation, so the parts that
  // the children made, and no others, are younger than the first child. The others lie in a face
  // that a neighbour shares, and were linked when it was refined.

  void linkParts(const CSkeletonElement& element, const refinement::Candidate& made,
                 uidtype firstUid) {
    std::array<CSkeletonSegment*, 6> oldSegments{};
    std::array<CSkeletonFace*, 4> oldFaces{};
    for (const auto& [ends, edge] : made.segments) {
      CSkeletonSegment& segment = *fresh_.findExistingSegment(*nodes_[ends[0]], *nodes_[ends[1]]);
      if (segment.getUid() < firstUid) continue;
      if (!oldSegments[edge]) {
        const auto [a, b] = element.getSegmentNodes(edge);
        oldSegments[edge] = old_.findExistingSegment(*a, *b);
      }
      oldSegments[edge]->adopt(segment);
    }
    for (const auto& [corners, side] : made.faces) {
      CSkeletonFace& face =
          *fresh_.findExistingFace(*nodes_[corners[0]], *nodes_[corners[1]], *nodes_[corners[2]]);
      if (face.getUid() < firstUid) continue;
      if (!oldFaces[side]) {
        const auto [a, b, c] = element.getFaceNodes(side);
        oldFaces[side] = old_.findExistingFace(*a, *b, *c);
      }
      oldFaces[side]->adopt(face);
    }
  }

  const Refine& refine_;
  const CSkeletonBase& old_;
  CSkeleton& fresh_;
  std::array<CSkeletonNode*, refinement::nsymbols> nodes_{};
  Coord3D interior_{0, 0, 0};
  std::span<const HomogeneityData> measured_;
};

// What ElementRefiner::measure finds for the elements of the order from some place on, all of it
// before the first of them is refined.
class Refine::Measured {
public:
  Measured(const Refine& refine, const CSkeletonBase& old, CSkeleton& fresh,
           std::span<const MarkedElement> order, std::size_t from)
      : from_(from), first_(order.size() - from + 1, 0) {
    const ElementRefiner sizer(refine, old, fresh);
    for (std::size_t i = from; i < order.size(); ++i) {
      first_[i - from + 1] = first_[i - from] + sizer.toMeasure(order[i], old.getMicrostructure());
    }
    data_.resize(first_.back());
    // As the refiner would, at its first measurement: from here on the boundaries only serve.
    const VoxelSetBoundaries& vsbs = fresh.buildVSBs();
    parallelRanges(order.size() - from, 16, [&](std::size_t begin, std::size_t end) {
      ElementRefiner refiner(refine, old, fresh);
      for (std::size_t i = begin; i < end; ++i) {
        if (first_[i + 1] > first_[i]) refiner.measure(order[from + i], vsbs, of(from + i));
      }
    });
  }

  std::span<HomogeneityData> of(std::size_t place) {
    return std::span(data_).subspan(first_[place - from_],
                                    first_[place - from_ + 1] - first_[place - from_]);
  }

private:
  std::size_t from_;
  std::vector<std::size_t> first_;  // by place from `from_` on, and one beyond
  std::vector<HomogeneityData> data_;
};

void Refine::refineInto(const CSkeletonBase& old, CSkeleton& fresh) {
  RefinementTargets& targets = targets_.require("refinement target");
  targets.clearMarks();
  targets.findUnmarkableSegments(old);
  targets.createSegmentMarks(old, &criterion_.require("refinement criterion"), 1);
  edgeNodes_.reserve(old.nsegments());
  const std::vector<MarkedElement> order = getElementSignatures(old, fresh);

  ProgressScope progress("Refine", old.nelements(), "refining skeleton: {}");
  ElementRefiner refineElement(*this, old, fresh);
  std::optional<Measured> measured;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (progress.stopped()) {
      // Only a stop leaves new nodes that no element uses: those of the elements not refined.
      fresh.setNeedsCleanUp();
      fresh.cleanUp();
      return;
    }
    // The first measurement may build the new skeleton's boundaries, from the elements that it
    // has by then, and so it comes where it would come without the others.
    const bool measures = refineElement.toMeasure(order[i], old.getMicrostructure()) > 0;
    if (measures && !measured) measured.emplace(*this, old, fresh, order, i);
    refineElement(order[i], measures ? measured->of(i) : std::span<const HomogeneityData>());
    progress.report(i + 1);
  }
}

}  // namespace zem
