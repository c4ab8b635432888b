#include "common/voxels/cmicrostructure.h"

#include <cmath>
#include <limits>

#include "common/runtime/parallel.h"
#include "common/voxels/activearea.h"
#include "common/voxels/pixelgroup.h"

namespace zem {
namespace {

/// How far below a lower face rounding may carry a point, as a fraction of the box's side.
constexpr double faceTolerance = 1e-12;

/// The index of the voxel at voxel coordinate q, on an axis of `count` voxels.
int voxelIndex(double q, int count) {
  constexpr double farthest = std::numeric_limits<int>::max();
  if (std::isnan(q)) return -1;
  if (q < 0 && q >= -faceTolerance * count) return 0;
  const int index = static_cast<int>(std::floor(std::clamp(q, -farthest, farthest)));
  return index >= count ? index - 1 : index;
}

}  // namespace

CMicrostructure::CMicrostructure(std::string name, const ICoord3D& counts, const Coord3D& size)
    : name_(std::move(name)),
      counts_(counts),
      size_(size),
      voxelSize_(componentQuotient(size, Coord3D(counts))),
      attributes_(voxelCount(counts)),
      vectorIds_(counts, MicrostructureAttributes::initialVector) {}

CMicrostructure::~CMicrostructure() {
  expireReferences();  // spares the groups their withdrawal from voxels that are going too
}

long get_globalMicrostructureCount() { return CMicrostructure::liveCount(); }

ICoord3D CMicrostructure::pixelFromPoint(const Coord3D& p) const {
  const Coord3D q = physical2Pixel(p);
  return ICoord3D::generate([&](int i) { return voxelIndex(q[i], counts_[i]); });
}

bool CMicrostructure::containsPixelCoord(const Coord3D& q) const {
  const auto within = [&](int i) { return 0 <= q[i] && q[i] <= counts_[i]; };
  return within(0) && within(1) && within(2);
}

void CMicrostructure::recategorize() {
  recategorized_.fetch_add(1, std::memory_order_relaxed);
  ++timeStamp_;
}

void CMicrostructure::categorize() const {
  // Readers that hold the microstructure shared and found the categories stale at once come here
  // one at a time; all but the first find them rebuilt. The map's loop is isolated, so that the
  // thread that holds the lock takes up no other loop's work that may want it.
  const KeyHolder rebuilding(categorizing_);
  const std::uint64_t wanted = recategorized_.load(std::memory_order_relaxed);
  if (categorizedAt_.load(std::memory_order_relaxed) == wanted) return;
  Categories categories = attributes_.categorize();
  const int largest = std::max<int>(std::ssize(categories.representatives) - 1, 0);
  IdArray map;
  isolated([&] {
    map.assign(counts_, largest, [&](auto numbers) { fillCategories(numbers, categories); });
  });
  categories_ = std::move(categories);
  categoryMap_ = std::move(map);
  categorizedAt_.store(wanted, std::memory_order_release);
}

Array<int> CMicrostructure::getCategoryMapRO() const {
  Array<int> map(counts_);
  fillCategories(map.values(), attributes_.categorizeRO());
  return map;
}

unsigned char CMicrostructure::voxelSignature(const ICoord3D& point, int category,
                                              const ICRectangularPrism& region) const {
  const IdArray& categories = getCategoryMap();
  const ICoord3D& lower = region.lowerleftback();
  const ICoord3D& upper = region.upperrightfront();
  unsigned char signature = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const ICoord3D v = point - ICoord3D(1, 1, 1) + ICoord3D(bit & 1, bit >> 1 & 1, bit >> 2);
    bool inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && lower[i] <= v[i] && v[i] < upper[i];
    if (inside && categories[v] == category) signature |= 1 << bit;
  }
  return signature;
}

template <class T>
void CMicrostructure::fillCategories(std::span<T> numbers, const Categories& categories) const {
  vectorIds_.visitValues([&](auto ids) {
    parallelFor(ids.size(), 1 << 18,
                [&](std::size_t i) { numbers[i] = static_cast<T>(categories.ofVector[ids[i]]); });
  });
}

int CMicrostructure::nCategories() const {
  categorizeIfNecessary();
  return static_cast<int>(categories_.representatives.size());
}

double CMicrostructure::volumeOfCategory(int category) const {
  if (category < 0 || category >= nCategories()) {
    throw ErrProgrammingError("Category number too large!");
  }
  return categories_.voxelCounts[category];
}

int CMicrostructure::representative(int category) const {
  if (category == -1) throw ErrProgrammingError("Unknown voxel category!");
  if (category < 0 || category >= nCategories()) {
    throw ErrProgrammingError(concat("Could not find attribute for category ", category));
  }
  return categories_.representatives[category];
}

std::pair<PixelGroup&, bool> CMicrostructure::getGroup(const std::string& name) {
  if (PixelGroup* known = findGroup(name)) return {*known, false};
  auto made = std::make_unique<PixelGroup>(name, counts_, *this);
  // It goes with the microstructure, and counts as gone once that does: a call that finds it
  // alive, where the microstructure's freeing cannot have begun, may read its hold.
  made->dependOn(*this);
  PixelGroup& group = groups_.adopt(std::move(made));
  ++timeStamp_;
  return {group, true};
}

void CMicrostructure::removeGroup(const std::string& name) {
  if (PixelGroup* group = findGroup(name)) {
    group->clear();
    groups_.unlist(*group);
  }
}

void CMicrostructure::setPixelSelection(CPixelSelection* selection) { selection_ = selection; }

void CMicrostructure::setCurrentActiveArea(ActiveArea* area) { activeArea_ = area; }

bool CMicrostructure::isSelected(const ICoord3D& v) const {
  const CPixelSelection* selection = getPixelSelection();
  return selection && selection->isSelected(v);
}

bool CMicrostructure::isActive(const ICoord3D& v) const {
  const ActiveArea* area = getActiveArea();
  return !area || area->isActive(v);
}

bool CMicrostructure::allActive() const {
  const ActiveArea* area = getActiveArea();
  return !area || area->getOverride() || area->empty();
}

}  // namespace zem
