// The cutting of a tetrahedron into two at a node on one of its segments, as the repairs of bad
// tetrahedra record it in a provisional change.
#pragma once

#include <string_view>

#include "engine/modifiers/provisionalchanges.h"

namespace zem {

/// Sees each half that a cut makes, and may refuse it.
class SplitTetCallback {
public:
  virtual ~SplitTetCallback() = default;
  /// The half is in the change already. True accepts it.
  virtual bool callback(ProvisionalChanges&, CSkeletonElement& /*half*/,
                        CSkeletonNode& /*node*/) const {
    return true;
  }
};

/// Keeps nothing and accepts every half.
inline const SplitTetCallback nullCallback;

/// For the splitting of a flat sliver at the middle of its segment: the faces and segments of
/// the sliver, which goes, pass on to those of the halves that take their place.
class RemoveFlatCallback final : public SplitTetCallback {
public:
  RemoveFlatCallback(CSkeletonElement& sliver, CSkeletonSegment& segment)
      : sliver_(sliver), segment_(segment) {}

  /// Never refuses.
  bool callback(ProvisionalChanges& change, CSkeletonElement& half,
                CSkeletonNode& node) const override;
  /// A face of the sliver across a and b from one of the segment's ends goes to the face of a, b
  /// and the node.
  void checkFace(CSkeletonNode& node, CSkeletonNode& a, CSkeletonNode& b,
                 ProvisionalChanges& change) const;

private:
  CSkeletonElement& sliver_;
  CSkeletonSegment& segment_;
};

/// Records in the change that the element goes, and that its halves on either side of the node
/// come, with its parents and named `name` (a literal), the node taking each end of the segment in
/// turn. A half that would lie flat on a side of the box is not made; the face opposite the end is
/// instead replaced by the three triangles round the node. False if the callback refused a half:
/// the change is then incomplete, for the caller to drop.
bool splitTetrahedronInHalf(CSkeletonElement& element, CSkeletonSegment& segment,
                            CSkeletonNode& node, ProvisionalChanges& change,
                            const SplitTetCallback& callback, std::string_view name);

/// If the node, a and b lie on one edge of the box, records that their segment is replaced by
/// the pieces through the node that the box edge keeps.
void edgeTest_(CSkeletonNode& node, CSkeletonNode& a, CSkeletonNode& b, ProvisionalChanges& change);

}  // namespace zem
