// A set of skeleton objects that may outlive them.
#pragma once

#include <map>
#include <ranges>
#include <vector>

#include "common/runtime/zemerror.h"
#include "engine/skeleton/cskeletonselectable.h"

namespace zem {

/// A range of pointers in uid order. An object leaves all such sets when it is freed, whether by a
/// cleanUp() or with its skeleton. For that the objects know their sets: to change, copy or destroy
/// a set is to change the skeleton, as far as threads are concerned.
class TrackedSet {
public:
  TrackedSet() = default;
  TrackedSet(const TrackedSet& other);
  TrackedSet& operator=(const TrackedSet&) = delete;
  ~TrackedSet() { clear(); }

  auto begin() const { return std::views::values(members_).begin(); }
  auto end() const { return std::views::values(members_).end(); }
  bool empty() const { return members_.empty(); }
  int size() const { return static_cast<int>(members_.size()); }
  /// Null if no member has that uid.
  CSkeletonSelectable* find(uidtype uid) const;

  /// The members, which must all be of that class: otherwise it throws ErrProgrammingError.
  template <class T>
  std::vector<T*> as() const {
    std::vector<T*> objects;
    objects.reserve(members_.size());
    for (CSkeletonSelectable* member : *this) {
      objects.push_back(dynamic_cast<T*>(member));
      if (!objects.back()) {
        throw ErrProgrammingError(
            concat("Wrong kind of tracker: it holds a ", member->classname()));
      }
    }
    return objects;
  }

  void insert(CSkeletonSelectable& object);
  void erase(CSkeletonSelectable& object);
  void setMember(CSkeletonSelectable& object, bool member) {
    member ? insert(object) : erase(object);
  }
  void clear();

private:
  std::map<uidtype, CSkeletonSelectable*> members_;
};

}  // namespace zem
