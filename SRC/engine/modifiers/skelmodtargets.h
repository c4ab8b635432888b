// The elements that a modifier visits.
#pragma once

#include <vector>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

class CSkelModTargets {
public:
  virtual ~CSkelModTargets() = default;
  CSkelModTargets(const CSkelModTargets&) = delete;
  CSkelModTargets& operator=(const CSkelModTargets&) = delete;

  /// The skeleton's live elements that are targets, in its element order. The list is this
  /// object's, emptied and refilled by each call; the caller may reorder it.
  virtual std::vector<CSkeletonElement*>& getTargets(const CSkeletonBase& skeleton);

protected:
  CSkelModTargets() = default;

  virtual bool isTarget(const CSkeletonElement& element) const = 0;

private:
  std::vector<CSkeletonElement*> elements_;
};

class AllElements final : public CSkelModTargets {
  bool isTarget(const CSkeletonElement&) const override { return true; }
};

/// Those whose origin was selected: the last of their parents. An element without parents is none.
class SelectedElements final : public CSkelModTargets {
  bool isTarget(const CSkeletonElement& element) const override;
};

/// Those whose shape energy exceeds the threshold.
class BadlyShapedElements final : public CSkelModTargets {
public:
  explicit BadlyShapedElements(double threshold) : threshold_(threshold) {}

private:
  bool isTarget(const CSkeletonElement& element) const override;
  double threshold_;
};

class IllegalElements final : public CSkelModTargets {
  bool isTarget(const CSkeletonElement& element) const override { return element.illegal(); }
};

class SuspectElements final : public CSkelModTargets {
  bool isTarget(const CSkeletonElement& element) const override { return element.suspect(); }
};

class SuspectOrIllegalElements final : public CSkelModTargets {
  bool isTarget(const CSkeletonElement& element) const override {
    return element.suspect() || element.illegal();
  }
};

}  // namespace zem
