// The members of CSkeletonBase that sum homogeneities and energies over its elements.
#include <exception>

#include "common/progress/progressscope.h"
#include "common/runtime/parallel.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cskeletonbase.h"
#include "engine/zemerror.h"

namespace zem {
namespace {

constexpr std::size_t grain = 256;

// Lets an empty skeleton report 0 where 0 / 0 would give NaN.
double quotientOrZero(double dividend, double divisor) {
  return divisor == 0 ? 0 : dividend / divisor;
}

/// Of term(element), on all cores.
double sumOverElements(const CSkeletonBase& skeleton, const auto& term) {
  const auto elements = skeleton.elements();
  return parallelSum(elements.size(), grain, [&](std::size_t i) { return term(*elements[i]); });
}

/// What one element adds to the statistics: nothing but `illegal`, if it is.
struct Contribution {
  double volume = 0, homogeneity = 0;
  bool illegal = false, suspect = false;
};

std::vector<Contribution> contributionsOf(const CSkeletonBase& skeleton, ProgressScope& progress) {
  const auto elements = skeleton.elements();
  std::vector<Contribution> contributions(elements.size());
  // Must precede the parallel loop, whose workers ask for homogeneities.
  skeleton.buildVSBs();
  progress.report(0);
  parallelRanges(elements.size(), grain, [&](std::size_t begin, std::size_t end) {
    // Checked once per range, so a stop takes effect between ranges and not inside one.
    progress.throwIfStopped();
    for (std::size_t i = begin; i < end; ++i) {
      const CSkeletonElement& element = *elements[i];
      // Each index is written by one range only, so the vector needs no lock. An illegal element
      // is never asked for its volume or homogeneity, nor counted as suspect.
      contributions[i] = element.illegal()
                             ? Contribution{.illegal = true}
                             : Contribution{element.volume(), element.homogeneity(skeleton), false,
                                            element.suspect()};
    }
    progress.advance(end - begin);
  });
  return contributions;
}

}  // namespace

CSkeletonBase::HomogeneityMeans CSkeletonBase::calculateHomogeneity(
    std::string_view progressName) const try {
  ProgressScope progress(progressName, nelements());
  double weighted = 0, unweighted = 0, volume = 0;
  int illegal = 0, suspect = 0;
  // Summed on one thread in element order, so the split into ranges cannot change the rounding.
  for (const Contribution& element : contributionsOf(*this, progress)) {
    weighted += element.volume * element.homogeneity;
    unweighted += element.homogeneity;
    volume += element.volume;
    illegal += element.illegal;
    suspect += element.suspect;
  }
  // Set only once the whole pass has succeeded; an exception leaves both counts as they were.
  statistics_.illegalCount.set(illegal);
  statistics_.suspectCount.set(suspect);
  // Volumes 1 and 3 with homogeneities 1 and 0.5 give 2.5 / 4 = 0.625 weighted and 1.5 / 2 = 0.75
  // unweighted. An illegal third element leaves the first alone but lowers the second to 1.5 / 3 =
  // 0.5, as nelements() counts it.
  return {quotientOrZero(weighted, volume), quotientOrZero(unweighted, nelements())};
} catch (const std::exception&) {
  throw ErrHomogeneityNotCalculable();
}

double CSkeletonBase::getHomogeneityIndex() const {
  return statistics_.homogeneityIndex.since(getTimeStamp(), [this] {
    // Runs the full pass, which also sets the illegal and suspect counts, and keeps just one of
    // the two means.
    return calculateHomogeneity("Calculating homogeneity index").weighted;
  });
}

double CSkeletonBase::getUnweightedHomogeneity() const {
  return statistics_.unweightedHomogeneity.since(getTimeStamp(), [this] {
    return calculateHomogeneity("Calculating unweighted homogeneity").unweighted;
  });
}

double CSkeletonBase::getUnweightedShapeEnergy() const {
  return statistics_.unweightedShapeEnergy.since(
      getTimeStamp(), [this] { return quotientOrZero(energyTotal(0), nelements()); });
}

double CSkeletonBase::getWeightedShapeEnergy() const {
  return statistics_.weightedShapeEnergy.since(getTimeStamp(), [this] {
    // Volumes 1 and 3 with shape energies 0.2 and 0.6 give (0.2 + 1.8) / 4 = 0.5.
    return quotientOrZero(
        sumOverElements(*this, [](const auto& e) { return e.volume() * e.energyShape(); }),
        sumOverElements(*this, [](const auto& e) { return e.volume(); }));
  });
}

double CSkeletonBase::energyTotal(double alpha) const {
  if (alpha != 0) buildVSBs();
  return sumOverElements(*this, [&](const auto& e) { return e.energyTotal(*this, alpha); });
}

void CSkeletonBase::findHomogeneities() const {
  buildVSBs();
  const auto all = elements();
  parallelFor(all.size(), grain,
              [&](std::size_t i) { all[i]->findHomogeneityAndDominantPixel(*this); });
}

std::vector<CSkeletonNode*> CSkeletonBase::getInternalBoundaryNodes() const {
  // Done in parallel up front, before the serial loop below asks for the category of each node's
  // elements.
  findHomogeneities();
  const auto category = [this](const auto* element) { return element->dominantPixel(*this); };
  std::vector<CSkeletonNode*> found;
  for (CSkeletonNode* node : nodes()) {
    const int first = node->elements().empty() ? -1 : category(node->elements().front());
    // A category of -1 never counts as different: a node whose elements have 2, 2, 5 is found, one
    // with 2, -1, 2 is not.
    const auto differs = [&](int other) { return other != -1 && other != first; };
    if (first != -1 && std::ranges::any_of(node->elements(), differs, category)) {
      found.push_back(node);
    }
  }
  return found;
}

}  // namespace zem
