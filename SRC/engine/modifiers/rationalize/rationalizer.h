// Rationalizing: the removal of badly shaped tetrahedra from a skeleton, in place.
//
// A pass visits the target elements once each, in random order. For each it asks the
// rationalizer for candidate repairs, lets the criterion pick one, and makes it at once, so that
// later elements see the repaired neighbourhood. An element that a repair removed or replaced is
// not visited again. The application works on a complete copy, and carries the boundaries over
// afterwards.
//
//   RemoveBadTetrahedra rationalizer(15, 150);
//   rationalizer.findAndRationalize(copy, targets, criterion);
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/modifiers/provisionalchanges.h"

namespace zem {

class CSkelModCriterion;
class CSkelModTargets;

/// The candidate repairs of one element, none of them made.
using CandidateChanges = std::vector<std::unique_ptr<ProvisionalChanges>>;

class Rationalizer {
public:
  virtual ~Rationalizer() = default;
  Rationalizer(const Rationalizer&) = delete;
  Rationalizer& operator=(const Rationalizer&) = delete;

  /// Repairs only an element that has an angle beyond the thresholds.
  virtual CandidateChanges findAndFix(CSkeleton& skeleton, CSkeletonElement& element) const = 0;
  /// Repairs every element, as if both thresholds were 90 degrees.
  virtual CandidateChanges fixAll(CSkeleton& skeleton, CSkeletonElement& element) const = 0;

  using Fixer = CandidateChanges (Rationalizer::*)(CSkeleton&, CSkeletonElement&) const;

  /// One pass over the targets with that fixer. The skeleton must have no deputies, and no
  /// boundary that holds anything, since the clean-up at the end frees what they would hold:
  /// otherwise it throws ErrSetupError and changes nothing. A stop ends the pass early, and the
  /// skeleton is cleaned up all the same. If anything throws, the repairs made so far stay, and
  /// the skeleton is left uncleaned for its owner to destroy.
  void rationalize(CSkeleton& skeleton, CSkelModTargets& targets,
                   const CSkelModCriterion& criterion, Fixer fixer);
  void rationalizeAll(CSkeleton& skeleton, CSkelModTargets& targets,
                      const CSkelModCriterion& criterion) {
    rationalize(skeleton, targets, criterion, &Rationalizer::fixAll);
  }
  void findAndRationalize(CSkeleton& skeleton, CSkelModTargets& targets,
                          const CSkelModCriterion& criterion) {
    rationalize(skeleton, targets, criterion, &Rationalizer::findAndFix);
  }

  /// The elements that the last pass removed; 0 before the first.
  int get_num_rationalized() const { return numRationalized_; }

protected:
  Rationalizer() = default;

private:
  int numRationalized_ = 0;
};

/// Finds the bad angles of an element and repairs them: by merging the ends of an edge opposite a
/// small corner, by flipping or splitting at a node that lies close to the opposite face, by
/// splitting a flat sliver, or by pressing a node onto the side of the box. It keeps the angles
/// of the element it last examined, so one object serves one pass at a time.
class RemoveBadTetrahedra final : public Rationalizer {
public:
  /// Thresholds in degrees: a face-corner or dihedral angle is acute at or below `acute` and
  /// obtuse at or above `obtuse`; a solid angle compares with the cone of that opening.
  RemoveBadTetrahedra(double acute, double obtuse);

  CandidateChanges findAndFix(CSkeleton& skeleton, CSkeletonElement& element) const override;
  CandidateChanges fixAll(CSkeleton& skeleton, CSkeletonElement& element) const override;

  /// The bad angles of an element, by its local numbers. A cosine that is not a number is in no
  /// list.
  struct Angles {
    /// (face, corner within the face)
    std::vector<std::pair<short, short>> obtuseCorners, acuteCorners;
    /// Nodes. Three acute solid corners and no obtuse one make the fourth obtuse: the element is a
    /// flat cap.
    std::vector<short> acuteSolidCorners, obtuseSolidCorners;
    /// Edges.
    std::vector<short> obtuseDihedralEdges, acuteDihedralEdges;

    void clear();
    bool empty() const;
  };

  /// Classifies the element's angles; with `all`, against thresholds of 90 degrees.
  const Angles& findAngles(const CSkeletonElement& element, bool all) const;
  const Angles& angles() const { return angles_; }

  /// The candidate repairs of the angles that findAngles() last found, in the order that breaks
  /// the criterion's ties: merges, then flips and splits at large corners, then the sliver's
  /// splits, then the pressing onto the box.
  CandidateChanges fix(CSkeleton& skeleton, CSkeletonElement& element) const;

  double acuteCosine() const { return acuteCosine_; }
  double obtuseCosine() const { return obtuseCosine_; }
  double acuteSolidAngle() const { return acuteSolidAngle_; }
  double obtuseSolidAngle() const { return obtuseSolidAngle_; }

private:
  double acuteCosine_, obtuseCosine_;
  double acuteSolidAngle_, obtuseSolidAngle_;  // steradians
  mutable Angles angles_;
};

}  // namespace zem
