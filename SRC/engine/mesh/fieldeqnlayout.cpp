/*
 * Lets nodes share unchanging layouts through a map keyed by the records themselves, so equal
 * records give the same object. Defining or removing a quantity copies the records, alters the
 * copy and moves one use from the old layout to the one that matches. A layout is erased when its
 * count reaches zero, so the caller must not use the old reference after a change.
 */
#include "engine/mesh/fieldeqnlayout.h"

#include <algorithm>
#include <atomic>
#include <ostream>

#include "engine/physics/equation.h"
#include "engine/physics/field.h"

namespace zem {
namespace {

// One counter for each T, shared by the tables of all meshes.
template <class T>
std::atomic<int> layoutCounter = 0;

int countDefined(const auto& records) {
  return std::ranges::count_if(records, [](const FieldEqnData& r) { return r.listed > 0; });
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const FieldEqnData& record) {
  return os << "FieldEqnData(order=" << record.order << ", offset=" << record.offset
            << ", listed=" << record.listed << ')';
}

template <class T>
FEWrapper<T>::FEWrapper(Records records, LayoutTable<T>& table)
    : records_(std::move(records)), id_(layoutCounter<T> ++), table_(table) {}

template <class T>
std::vector<const T*> FEWrapper<T>::defined() const {
  std::vector<const T*> quantities(countDefined(records_));
  for (int i = 0; i < std::ssize(records_); ++i) {
    if (records_[i].listed > 0) quantities[records_[i].order] = &T::byIndex(i);
  }
  return quantities;
}

template <class T>
const FEWrapper<T>& LayoutTable<T>::with(const Layout& layout, const T& quantity, int total) {
  auto records = layout.records();
  if (quantity.index() >= std::ssize(records)) records.resize(quantity.index() + 1);
  FieldEqnData& record = records[quantity.index()];
  // The count is taken while this record is still unlisted, so it leaves itself out. If a node has
  // two fields with 4 entries in total, a third gets order 2 and offset 4.
  if (record.listed == 0) record = {.order = countDefined(records), .offset = total};
  ++record.listed;
  return move(layout, records);
}

template <class T>
const FEWrapper<T>& LayoutTable<T>::without(const Layout& layout, const T& quantity) {
  auto records = layout.records();
  FieldEqnData& record = records[quantity.index()];
  if (--record.listed == 0) {
    const int order = std::exchange(record, {}).order;
    // Closes the hole: removing a 3-entry field at offset 0 moves those at 3 and 4 to 0 and 1.
    // Undefined records have order -1 and are passed over.
    for (FieldEqnData& later : records) {
      if (later.order <= order) continue;
      --later.order;
      later.offset -= quantity.ndof();
    }
  }
  return move(layout, records);
}

template <class T>
void LayoutTable<T>::release(const Layout& layout) {
  const auto entry = layouts_.find(layout.records());
  if (--entry->second.users_ == 0) layouts_.erase(entry);
}

template <class T>
const FEWrapper<T>* LayoutTable<T>::findByID(int id) const {
  for (const auto& [records, layout] : layouts_) {
    if (layout.id() == id) return &layout;
  }
  return nullptr;
}

template <class T>
const FEWrapper<T>& LayoutTable<T>::getFEWrapper(const typename Layout::Records& records) {
  // An existing layout is reused, and a new id is drawn only for new records. Map nodes stay put,
  // so references survive other insertions.
  Layout& layout = layouts_.try_emplace(records, records, *this).first->second;
  ++layout.users_;
  return layout;
}

template <class T>
const FEWrapper<T>& LayoutTable<T>::move(const Layout& layout,
                                         const typename Layout::Records& records) {
  // Taken before the release, so that if this throws, the old layout still has its user.
  const Layout& next = getFEWrapper(records);
  release(layout);
  return next;
}

template class FEWrapper<Field>;
template class FEWrapper<Equation>;
template class LayoutTable<Field>;
template class LayoutTable<Equation>;

}  // namespace zem
