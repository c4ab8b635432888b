// Degrees of freedom and nodal equations: the columns and the rows of a mesh's problem.
#pragma once

#include <deque>
#include <iosfwd>
#include <vector>

#include "common/runtime/weakref.h"

namespace zem {

class FEMesh;

/// A place in one of a mesh's numberings. The object stays where it is when its number changes.
/// References to it end when it is removed, or when its mesh is freed.
class Numbered : public WeakTarget {
public:
  /// Writes [7].
  friend std::ostream& operator<<(std::ostream& os, const Numbered& entry);

protected:
  template <class>
  friend class Numbering;

  int index_ = -1;
};

/// One component of one field at one node. Its value is in whichever vector the mesh has installed.
class DegreeOfFreedom : public Numbered {
public:
  int dofindex() const { return index_; }

  // These throw ErrBadIndex if the mesh has no such value.
  double value(const FEMesh& mesh) const;
  void setValue(FEMesh& mesh, double value) const;
  void increment(FEMesh& mesh, double delta) const { setValue(mesh, value(mesh) + delta); }
};

/// One component of one equation at one node.
class NodalEquation : public Numbered {
public:
  int ndq_index() const { return index_; }
};

/// Owns entries and numbers them from 0. Removing one leaves a gap until compact().
template <class Entry>
class Numbering {
public:
  /// Counts the gaps too.
  int size() const { return static_cast<int>(byIndex_.size()); }
  bool hasGaps() const { return hasGaps_; }

  /// It gets the number size().
  Entry& create() {
    if (unused_.empty()) unused_.push_back(&storage_.emplace_back());
    Entry& entry = *byIndex_.emplace_back(unused_.back());
    unused_.pop_back();
    entry.index_ = size() - 1;
    return entry;
  }

  void remove(Entry& entry) {
    unused_.push_back(&entry);
    byIndex_[entry.index_] = nullptr;
    entry.index_ = -1;
    entry.retireReferences();
    hasGaps_ = true;
  }

  /// Closes the gaps and keeps the order. Calls renumbered(from, to) for each entry, in that order.
  void compact(auto renumbered) {
    if (!hasGaps_) return;
    std::erase(byIndex_, nullptr);
    for (int i = 0; i < size(); ++i) {
      renumbered(byIndex_[i]->index_, i);
      byIndex_[i]->index_ = i;
    }
    hasGaps_ = false;
  }

private:
  std::deque<Entry> storage_;
  std::vector<Entry*> byIndex_, unused_;
  bool hasGaps_ = false;
};

}  // namespace zem
