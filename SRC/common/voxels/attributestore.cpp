/*
 * Stores attribute vectors once each and moves voxels between them by id. A ChangeMap works out
 * the changed value, has the slot's table sync it to a stored object, and interns the resulting
 * vector. Voxel counts decide which vectors are in use: categorizing skips those at zero, and the
 * ChangeMap's destructor prunes the ones it emptied.
 */
#include "common/voxels/attributestore.h"

#include <algorithm>
#include <map>
#include <utility>

#include <boost/container_hash/hash.hpp>

#include "common/runtime/zemerror.h"

namespace zem {

std::ostream& operator<<(std::ostream& os, const PixelAttributeVector& vector) {
  os << '[';
  const char* separator = "";
  for (const PixelAttribute* value : vector.values) os << std::exchange(separator, ", ") << *value;
  return os << ']';
}

MicrostructureAttributes::MicrostructureAttributes(int voxelCount) {
  Values initial;
  for (int i = 0; i < nAttributes(); ++i) {
    const PxlAttributeRegistration& kind = getRegistration(i);
    slots_.push_back({kind.name(), kind.createAttributeGlobalData()});
    initial.push_back(&slots_.back().table->sync(kind.createAttribute()));
  }
  // The first vector interned gets id 0, which is what initialVector promises. It starts without
  // voxels, so the count is set afterwards.
  intern(initial);
  vectors_[initialVector].voxelCount = voxelCount;
}

std::optional<int> MicrostructureAttributes::findSlot(std::string_view kind) const {
  // Runs backwards so that the later of two equal names is found first.
  for (int i = static_cast<int>(slots_.size()) - 1; i >= 0; --i) {
    if (slots_[i].kind == kind) return i;
  }
  return std::nullopt;
}

int MicrostructureAttributes::slot(std::string_view kind) const {
  if (const auto found = findSlot(kind)) return *found;
  throw ErrProgrammingError(
      concat("The attribute ", kind, " was not registered when the microstructure was made"));
}

// Hashes addresses, not contents. Equal values therefore have to be brought to one stored object
// by sync before they are interned.
std::size_t MicrostructureAttributes::Hash::operator()(const Values& values) const {
  return boost::hash_range(values.begin(), values.end());
}

// Returns the known id of these values, or takes a free one, and only then retains the values. A
// new vector has no voxels yet; the caller must count them in.
int MicrostructureAttributes::intern(const Values& values) {
  if (const auto known = ids_.find(values); known != ids_.end()) return known->second;
  if (freeIds_.empty()) {
    vectors_.emplace_back();
    freeIds_.push_back(static_cast<int>(vectors_.size()) - 1);
  }
  const int id = freeIds_.back();
  freeIds_.pop_back();
  vectors_[id].values = values;
  ids_.emplace(values, id);
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].table->retain(*values[i]);
  return id;
}

void MicrostructureAttributes::prune(int id) {
  const PixelAttributeVector& vector = vectors_[id];
  if (vector.voxelCount > 0) return;
  // Must happen while the vector still has its values, since they are the key.
  ids_.erase(vector.values);
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].table->release(*vector.values[i]);
  freeIds_.push_back(id);
}

Categories MicrostructureAttributes::categorize() const {
  return categorizeBy(&PixelAttribute::operator<);
}

Categories MicrostructureAttributes::categorizeRO() const {
  return categorizeBy(&PixelAttribute::strictLessThan);
}

// Sorting fixes the numbering, and the map then joins vectors that `separates` cannot tell apart.
// If the sorted ids are 4, 2, 7 and 4 equals 7, they get categories 0, 1, 0, and the
// representatives are 4 and 2.
Categories MicrostructureAttributes::categorizeBy(Order separates) const {
  const auto idOrder = [this](Order order) {
    return [this, order](int a, int b) {
      return std::ranges::lexicographical_compare(
          vectors_[a].values, vectors_[b].values,
          [order](const PixelAttribute* x, const PixelAttribute* y) { return (x->*order)(*y); });
    };
  };
  std::vector<int> used;
  for (int id = 0; id < std::ssize(vectors_); ++id) {
    if (vectors_[id].voxelCount > 0) used.push_back(id);
  }
  std::ranges::sort(used, idOrder(&PixelAttribute::numberedBefore));

  Categories categories;
  categories.ofVector.resize(vectors_.size());
  std::map<int, int, decltype(idOrder(separates))> numbers(idOrder(separates));
  for (const int id : used) {
    const auto [entry, isNew] = numbers.try_emplace(id, static_cast<int>(numbers.size()));
    if (isNew) {
      categories.representatives.push_back(id);
      categories.voxelCounts.push_back(0);
    }
    categories.ofVector[id] = entry->second;
    categories.voxelCounts[entry->second] += vectors_[id].voxelCount;
  }
  return categories;
}

// Pruning waits until the change is over: an id freed earlier could be reused while entries_ still
// maps it, and an emptied vector may yet gain voxels.
MicrostructureAttributes::ChangeMap::~ChangeMap() {
  for (const auto& [from, to] : entries_) store_.prune(from);
}

void MicrostructureAttributes::ChangeMap::lookUp(int id) {
  auto entry = entries_.find(id);
  if (entry == entries_.end()) entry = entries_.emplace(id, changedVector(id)).first;
  from_ = id;
  to_ = entry->second;
}

int MicrostructureAttributes::ChangeMap::changedVector(int id) {
  // A copy, because the old vector must survive and intern may reallocate vectors_.
  Values values = store_.vectors_[id].values;
  const PixelAttribute& old = *values[slot_];
  auto changed = change_(old);
  // Neither value precedes the other, so they are equal and the voxel keeps its id.
  if (!old.strictLessThan(*changed) && !changed->strictLessThan(old)) return id;
  trivial_ = false;
  values[slot_] = &store_.getAttributeGlobalData(slot_).sync(std::move(changed));
  return store_.intern(values);
}

}  // namespace zem
