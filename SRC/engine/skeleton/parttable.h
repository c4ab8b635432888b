// Where a skeleton keeps its segments, or its faces.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "engine/skeleton/multinodeselectable.h"

namespace zem {

/// The object with that uid in a list that is in uid order, or null.
template <class T>
T* findByUid(const std::vector<std::unique_ptr<T>>& objects, uidtype uid) {
  const auto found = std::ranges::lower_bound(objects, uid, {}, &T::getUid);
  return found != objects.end() && (*found)->getUid() == uid ? found->get() : nullptr;
}

/// Owns at most one Part for each set of nodes.
///
/// Each is filed in the row of its oldest node, among a handful of others. The rows are kept in key
/// order, and a skeleton's nodes are in uid order, so the rows in turn are in key order too.
template <class Part>
class PartTable {
public:
  /// In any order.
  using Nodes = typename Part::Nodes;

  int size() const { return static_cast<int>(byUid_.size()); }

  /// Null if there is none, as for the nodes of another skeleton.
  Part* find(const Nodes& nodes) const { return findSorted(sorted(nodes)); }
  Part* findByUid(uidtype uid) const { return zem::findByUid(byUid_, uid); }

  Part& getOrCreate(const Nodes& nodes) {
    const Nodes corners = sorted(nodes);
    if (Part* known = findSorted(corners)) return *known;
    Part& part = *byUid_.emplace_back(std::make_unique<Part>(corners));
    Row& row = rowOf(part);
    row.insert(std::upper_bound(row.begin(), row.end(), &part, keyLess), &part);
    return part;
  }

  /// The first call after a change takes linear time, and ends the life of earlier results.
  std::span<Part* const> inKeyOrder() const {
    if (inKeyOrder_.size() != byUid_.size()) {
      inKeyOrder_.clear();
      inKeyOrder_.reserve(byUid_.size());
      for (const Row& row : rows_) inKeyOrder_.insert(inKeyOrder_.end(), row.begin(), row.end());
    }
    return inKeyOrder_;
  }

  /// Frees the defunct parts, and files the others under their nodes' present indices.
  void dropDefunct() {
    inKeyOrder();
    std::erase_if(inKeyOrder_, [](const Part* part) { return part->isDefunct(); });
    std::erase_if(byUid_, [](const auto& part) { return part->isDefunct(); });
    rows_.clear();
    for (Part* part : inKeyOrder_) rowOf(*part).push_back(part);
  }

private:
  using Row = boost::container::small_vector<Part*, 8>;

  static Nodes sorted(Nodes nodes) {
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (nodes[i]->getUid() < nodes[j]->getUid()) std::swap(nodes[i], nodes[j]);
      }
    }
    return nodes;
  }

  static bool keyLess(const Part* a, const Part* b) {
    return std::ranges::lexicographical_compare(a->getNodes(), b->getNodes(),
                                                CSkeletonSelectableLTUid());
  }

  Part* findSorted(const Nodes& nodes) const {
    const std::size_t index = nodes[0]->getIndex();
    if (index >= rows_.size()) return nullptr;
    for (Part* part : rows_[index]) {
      if (std::equal(nodes.begin(), nodes.end(), part->getNodes().begin())) return part;
    }
    return nullptr;
  }

  Row& rowOf(const Part& part) {
    const std::size_t index = part.node(0).getIndex();
    if (index >= rows_.size()) rows_.resize(index + 1);
    return rows_[index];
  }

  std::vector<std::unique_ptr<Part>> byUid_;
  std::vector<Row> rows_;
  mutable std::vector<Part*> inKeyOrder_;
};

}  // namespace zem
