/*
 * Runs a repair pass over the target elements of a skeleton and classifies the angles that call
 * for repair. For each element still active, the fixer returns candidate changes, the criterion
 * picks at most one, and it is accepted before the next element is looked at. The fixers first
 * fill the shared angle lists through findAngles(), which fix() then reads. Clean-up waits until
 * the loop is over.
 */
#include "engine/modifiers/rationalize/rationalizer.h"

#include <cmath>
#include <numbers>

#include "common/progress/progressscope.h"
#include "common/runtime/random.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"
#include "engine/skeleton/boundaries/boundarytable.h"

namespace zem {
namespace {

constexpr double degrees = std::numbers::pi / 180;

/// The solid angle of a circular cone of that full opening.
double coneSolidAngle(double opening) { return 2 * std::numbers::pi * (1 - std::cos(opening / 2)); }

// Boundaries that exist but are empty do not count, so a skeleton with only such boundaries can be
// rationalized.
bool holdsAnything(const auto& boundaries) {
  return std::ranges::any_of(boundaries,
                             [](const auto& entry) { return entry.second->size() > 0; });
}

/// The final clean-up would free objects that deputies and boundaries still refer to.
void requireNoDependents(const CSkeleton& skeleton) {
  if (skeleton.nDeputies() > 0) {
    throw ErrSetupError("Cannot rationalize a skeleton that has deputies: rationalize a copy");
  }
  const BoundaryTable& table = skeleton.boundaries();
  if (holdsAnything(table.getPointBoundaries()) || holdsAnything(table.getEdgeBoundaries()) ||
      holdsAnything(table.getFaceBoundaries())) {
    throw ErrSetupError("Cannot rationalize a skeleton that has boundaries: rationalize a copy");
  }
}

/// The elements that no later candidate of the pass may start from.
void markReplaced(const ProvisionalChanges& change, std::set<uidtype>& done) {
  // Removed and substituted elements can still stand further on in the shuffled list, so their
  // uids are kept for the pass to skip them.
  for (const CSkeletonElement* element : change.removed()) done.insert(element->getUid());
  for (const auto& [old, replacement] : change.substitutions()) done.insert(old->getUid());
}

}  // namespace

// The pass

void Rationalizer::rationalize(CSkeleton& skeleton, CSkelModTargets& targets,
                               const CSkelModCriterion& criterion, Fixer fixer) {
  // Comes before the targets are fetched and shuffled, so that a refusal leaves everything as it
  // was.
  requireNoDependents(skeleton);
  std::vector<CSkeletonElement*>& elements = targets.getTargets(skeleton);
  // The list is held by reference, so this reorders the targets' own list and not a copy.
  shuffle(elements);
  const std::size_t n = elements.size();
  ProgressScope progress("Fixing bad tetrahedra", n);
  numRationalized_ = 0;

  std::set<uidtype> done;
  std::vector<ProvisionalChangesBase*> candidates;
  for (std::size_t counter = 0; counter < n; ++counter) {
    if (progress.stopped()) break;
    CSkeletonElement& element = *elements[counter];
    // The list may still point to elements that an earlier repair removed, and their uids are read
    // here. They must therefore outlive the loop, which is why cleanUp() comes only after it.
    if (done.contains(element.getUid()) || !element.active(skeleton)) continue;

    const CandidateChanges changes = (this->*fixer)(skeleton, element);
    candidates.clear();
    // These are bare pointers into `changes`, which owns the candidates until the end of this turn
    // of the loop.
    for (const auto& change : changes) candidates.push_back(change.get());
    // The cast back is sound because the list was filled from ProvisionalChanges only. Null means
    // that no candidate was chosen, and the element stays as it is.
    if (auto* best = static_cast<ProvisionalChanges*>(criterion.getBestChange(candidates))) {
      best->accept();
      // Counts elements, not repairs: one accepted change that removes three elements adds 3.
      numRationalized_ += static_cast<int>(best->removed().size());
      markReplaced(*best, done);
    }
    progress.report(counter);
  }
  skeleton.cleanUp();
  skeleton.needsHash();
}

// Angles

RemoveBadTetrahedra::RemoveBadTetrahedra(double acute, double obtuse)
    : acuteCosine_(std::cos(acute * degrees)),
      obtuseCosine_(std::cos(obtuse * degrees)),
      acuteSolidAngle_(coneSolidAngle(acute * degrees)),
      obtuseSolidAngle_(coneSolidAngle(obtuse * degrees)) {}

void RemoveBadTetrahedra::Angles::clear() {
  // Keeping their room, since every element of a pass refills them.
  for (auto* corners : {&obtuseCorners, &acuteCorners}) corners->clear();
  for (auto* list :
       {&acuteSolidCorners, &obtuseSolidCorners, &obtuseDihedralEdges, &acuteDihedralEdges}) {
    list->clear();
  }
}

bool RemoveBadTetrahedra::Angles::empty() const {
  return obtuseCorners.empty() && acuteCorners.empty() && acuteSolidCorners.empty() &&
         obtuseSolidCorners.empty() && obtuseDihedralEdges.empty() && acuteDihedralEdges.empty();
}

// Refills the one set of lists that the object keeps, so the reference returned shows other angles
// after the next call. Cosines are compared in place of angles, and since a cosine falls as its
// angle grows, the tests look reversed. With an obtuse threshold of 150 degrees, cosine -0.866, an
// angle of 160 degrees has -0.940 and counts as obtuse.
const RemoveBadTetrahedra::Angles& RemoveBadTetrahedra::findAngles(const CSkeletonElement& element,
                                                                   bool all) const {
  // With `all`, 90 degrees for both: every angle is in a list.
  const double acuteCosine = all ? 0.0 : acuteCosine_;
  const double obtuseCosine = all ? 0.0 : obtuseCosine_;
  // The cone of 90 degrees, as coneSolidAngle() would give it: 2 * pi * (1 - cos 45°), about
  // 1.8403.
  const double acuteSolid = all ? 1.84030236902122 : acuteSolidAngle_;
  const double obtuseSolid = all ? 1.84030236902122 : obtuseSolidAngle_;

  Angles& a = angles_;
  a.clear();
  const tet::Corners p = element.positions();
  for (short f = 0; f < 4; ++f) {
    for (short c = 0; c < 3; ++c) {
      const double cosine = tet::cosCornerAngle(p, f, c);
      if (cosine <= obtuseCosine) a.obtuseCorners.emplace_back(f, c);
      if (cosine >= acuteCosine) a.acuteCorners.emplace_back(f, c);
    }
  }
  for (short k = 0; k < 4; ++k) {
    const double solid = tet::solidCornerAngle(p, k);
    // Solid angles are compared directly, so here small means acute, the other way round from the
    // cosines.
    if (solid <= acuteSolid) a.acuteSolidCorners.push_back(k);
    if (solid >= obtuseSolid) a.obtuseSolidCorners.push_back(k);
  }
  if (a.acuteSolidCorners.size() == 3 && a.obtuseSolidCorners.empty()) {
    // Finds the one node that is not in the list: with 0, 1 and 3 there, it stops at 2. Three
    // entries out of four nodes guarantee that it stops.
    short fourth = 0;
    while (std::ranges::find(a.acuteSolidCorners, fourth) != a.acuteSolidCorners.end()) ++fourth;
    a.obtuseSolidCorners.push_back(fourth);
  }
  for (short e = 0; e < 6; ++e) {
    const double cosine = tet::cosDihedralAngle(p, tet::edgeFaces[e][0], tet::edgeFaces[e][1]);
    if (cosine <= obtuseCosine) a.obtuseDihedralEdges.push_back(e);
    if (cosine >= acuteCosine) a.acuteDihedralEdges.push_back(e);
  }
  return a;
}

CandidateChanges RemoveBadTetrahedra::findAndFix(CSkeleton& skeleton,
                                                 CSkeletonElement& element) const {
  // The call also leaves the lists in angles_, where fix() finds them; an element without a bad
  // angle gets no candidates.
  if (findAngles(element, false).empty()) return {};
  return fix(skeleton, element);
}

CandidateChanges RemoveBadTetrahedra::fixAll(CSkeleton& skeleton, CSkeletonElement& element) const {
  // Called for the lists it leaves behind. Skipping it would make fix() work on the angles of the
  // element examined before.
  findAngles(element, true);
  return fix(skeleton, element);
}

}  // namespace zem
