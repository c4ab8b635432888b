// The identity of a segment, face or element by its nodes, whether or not it exists.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <iosfwd>
#include <span>

#include "engine/skeleton/cskeletonnode2.h"

namespace zem {

/// The uids of up to four nodes, ascending. Keys are ordered lexicographically.
class CSkeletonMultiNodeKey {
public:
  explicit CSkeletonMultiNodeKey(NodeSpan nodes) {
    for (const CSkeletonNode* node : nodes) insert(node->getUid());
  }
  template <std::same_as<CSkeletonNode>... More>
  CSkeletonMultiNodeKey(const CSkeletonNode& a, const CSkeletonNode& b, const More&... more) {
    for (const CSkeletonNode* node : {&a, &b, &more...}) insert(node->getUid());
  }

  std::span<const uidtype> uids() const { return {uids_.data(), size_}; }

  bool operator==(const CSkeletonMultiNodeKey&) const = default;
  std::strong_ordering operator<=>(const CSkeletonMultiNodeKey& other) const {
    const auto a = uids(), b = other.uids();
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  void insert(uidtype uid) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (uid < uids_[i]) std::swap(uid, uids_[i]);
    }
    uids_.at(size_++) = uid;
  }

  std::array<uidtype, 4> uids_{};
  std::size_t size_ = 0;
};

/// Writes CSkeletonMultiNodeKey(3, 8, 12).
std::ostream& operator<<(std::ostream& os, const CSkeletonMultiNodeKey& key);

}  // namespace zem
