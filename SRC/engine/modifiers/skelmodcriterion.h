// The criteria that judge a provisional change, and choose the best of several.
//
// Every criterion turns down a change that would leave an illegal element or more suspect ones
// than before. Those that test the energy also turn down one that raises the mean energy of the
// elements it touches, weighted by alpha as in CSkeletonElement::energyTotal().
#pragma once

#include <span>

#include "common/runtime/weakref.h"

namespace zem {

class ProvisionalChangesBase;

class CSkelModCriterion : public WeakTarget {
public:
  virtual ~CSkelModCriterion() = default;
  CSkelModCriterion(const CSkelModCriterion&) = delete;
  CSkelModCriterion& operator=(const CSkelModCriterion&) = delete;

  double getAlpha() const { return alpha_; }

  /// The acceptable change with the lowest energy change, the later one of equals; null if none
  /// is acceptable. Calls removeAddedNodes() of every other change, and deletes none. Null
  /// entries are passed over; a change whose energy change is not a number is never chosen.
  virtual ProvisionalChangesBase* getBestChange(
      std::span<ProvisionalChangesBase* const> changes) const;
  /// False for null.
  virtual bool isChangeGood(ProvisionalChangesBase* change) const;
  /// Calls removeAddedNodes() of every change but `keep`.
  void cleanUp(std::span<ProvisionalChangesBase* const> changes,
               const ProvisionalChangesBase* keep) const;

protected:
  CSkelModCriterion(double alpha, bool testsEnergy) : alpha_(alpha), testsEnergy_(testsEnergy) {}

private:
  bool acceptable(ProvisionalChangesBase& change) const;

  double alpha_;
  bool testsEnergy_;
};

/// Takes a change that leaves the mean energy as it was or lowers it.
class AverageEnergy final : public CSkelModCriterion {
public:
  explicit AverageEnergy(double alpha) : CSkelModCriterion(alpha, true) {}
};

/// Takes any legal change that adds no suspect element, whatever it does to the energy.
class Unconditional final : public CSkelModCriterion {
public:
  explicit Unconditional(double alpha) : CSkelModCriterion(alpha, false) {}
};

/// A criterion that carries two limits. Applications build these, but no choice consults the
/// limits yet: the limited criteria judge exactly as the unlimited ones.
class LimitedSkelModCriterion : public CSkelModCriterion {
public:
  bool limitFlag() const { return limitFlag_; }
  double firstLimit() const { return firstLimit_; }
  double secondLimit() const { return secondLimit_; }
  /// True for every change.
  bool withinTheLimit(const ProvisionalChangesBase&) const { return true; }

protected:
  LimitedSkelModCriterion(double alpha, bool testsEnergy, double firstLimit, double secondLimit)
      : CSkelModCriterion(alpha, testsEnergy), firstLimit_(firstLimit), secondLimit_(secondLimit) {}

private:
  bool limitFlag_ = false;
  double firstLimit_, secondLimit_;
};

class LimitedAverageEnergy final : public LimitedSkelModCriterion {
public:
  LimitedAverageEnergy(double alpha, double firstLimit, double secondLimit)
      : LimitedSkelModCriterion(alpha, true, firstLimit, secondLimit) {}
};

class LimitedUnconditional final : public LimitedSkelModCriterion {
public:
  LimitedUnconditional(double alpha, double firstLimit, double secondLimit)
      : LimitedSkelModCriterion(alpha, false, firstLimit, secondLimit) {}
};

}  // namespace zem
