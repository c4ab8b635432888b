/*
 * Gathers a skeleton's live elements that pass the subclass's test into one reused list.
 */
#include "engine/modifiers/skelmodtargets.h"

namespace zem {

std::vector<CSkeletonElement*>& CSkelModTargets::getTargets(const CSkeletonBase& skeleton) {
  elements_.clear();
  for (CSkeletonElement* element : skeleton.elements()) {
    if (!element->isDefunct() && isTarget(*element)) elements_.push_back(element);
  }
  return elements_;
}

bool SelectedElements::isTarget(const CSkeletonElement& element) const {
  const CSkeletonSelectable* origin = element.last_parent();
  return origin != nullptr && origin->isSelected();
}

bool BadlyShapedElements::isTarget(const CSkeletonElement& element) const {
  // The comparison is strict: with a threshold of 0.5, an element at exactly 0.5 is left out.
  return element.energyShape() > threshold_;
}

}  // namespace zem
