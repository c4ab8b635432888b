// The sides and edges of the box that a skeleton fills, and which of them nodes lie on.
//
// A point is on a side if its coordinate is exactly 0, or exactly the size of the domain.
#pragma once

#include <array>
#include <bitset>
#include <iosfwd>
#include <span>
#include <string_view>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

struct OuterFaceID {
  int axis;
  int id;  ///< 2 * axis for the side at 0, and one more for the far side; -1 for none
  std::string_view name;

  /// False for OUTERFACE_NONE.
  explicit constexpr operator bool() const { return id >= 0; }
  constexpr bool isMax() const { return id % 2 == 1; }
  bool contains(const Coord3D& point, const CSkeletonBase& skeleton) const {
    return *this && point[axis] == (isMax() ? skeleton.domainSize()[axis] : 0);
  }
  constexpr bool operator==(const OuterFaceID& other) const { return id == other.id; }
};

inline constexpr OuterFaceID OUTERFACE_XMIN{0, 0, "xmin"}, OUTERFACE_XMAX{0, 1, "xmax"};
inline constexpr OuterFaceID OUTERFACE_YMIN{1, 2, "ymin"}, OUTERFACE_YMAX{1, 3, "ymax"};
inline constexpr OuterFaceID OUTERFACE_ZMIN{2, 4, "zmin"}, OUTERFACE_ZMAX{2, 5, "zmax"};
inline constexpr OuterFaceID OUTERFACE_NONE{-1, -1, "none"};

/// By id.
inline constexpr std::array outerFaces{OUTERFACE_XMIN, OUTERFACE_XMAX, OUTERFACE_YMIN,
                                       OUTERFACE_YMAX, OUTERFACE_ZMIN, OUTERFACE_ZMAX};

constexpr OuterFaceID outerFaceNameFromID(int id) {
  return 0 <= id && id < 6 ? outerFaces[id] : OUTERFACE_NONE;
}

/// Where two sides meet.
struct OuterEdgeID {
  constexpr OuterEdgeID(const OuterFaceID& a, const OuterFaceID& b)
      : face1(a.id < b.id ? a : b), face2(a.id < b.id ? b : a) {}

  /// False for OUTEREDGE_NONE.
  explicit constexpr operator bool() const { return bool(face1); }
  constexpr bool operator==(const OuterEdgeID&) const = default;

  OuterFaceID face1, face2;  ///< in the order of their ids
};

inline constexpr OuterEdgeID OUTEREDGE_NONE{OUTERFACE_NONE, OUTERFACE_NONE};
inline constexpr OuterEdgeID OUTEREDGE_XMINYMIN{OUTERFACE_XMIN, OUTERFACE_YMIN};
inline constexpr OuterEdgeID OUTEREDGE_XMINYMAX{OUTERFACE_XMIN, OUTERFACE_YMAX};
inline constexpr OuterEdgeID OUTEREDGE_XMINZMIN{OUTERFACE_XMIN, OUTERFACE_ZMIN};
inline constexpr OuterEdgeID OUTEREDGE_XMINZMAX{OUTERFACE_XMIN, OUTERFACE_ZMAX};
inline constexpr OuterEdgeID OUTEREDGE_XMAXYMIN{OUTERFACE_XMAX, OUTERFACE_YMIN};
inline constexpr OuterEdgeID OUTEREDGE_XMAXYMAX{OUTERFACE_XMAX, OUTERFACE_YMAX};
inline constexpr OuterEdgeID OUTEREDGE_XMAXZMIN{OUTERFACE_XMAX, OUTERFACE_ZMIN};
inline constexpr OuterEdgeID OUTEREDGE_XMAXZMAX{OUTERFACE_XMAX, OUTERFACE_ZMAX};
inline constexpr OuterEdgeID OUTEREDGE_YMINZMIN{OUTERFACE_YMIN, OUTERFACE_ZMIN};
inline constexpr OuterEdgeID OUTEREDGE_YMINZMAX{OUTERFACE_YMIN, OUTERFACE_ZMAX};
inline constexpr OuterEdgeID OUTEREDGE_YMAXZMIN{OUTERFACE_YMAX, OUTERFACE_ZMIN};
inline constexpr OuterEdgeID OUTEREDGE_YMAXZMAX{OUTERFACE_YMAX, OUTERFACE_ZMAX};

/// Writes xmin.
std::ostream& operator<<(std::ostream& os, const OuterFaceID& side);
/// Writes (xmin, zmax).
std::ostream& operator<<(std::ostream& os, const OuterEdgeID& edge);

/// By id, the sides that all the nodes are on now. No nodes are on all six.
std::bitset<6> outerFacesOf(const CSkeletonBase& skeleton, NodeSpan nodes);
/// The first of those.
OuterFaceID onOuterFace(const CSkeletonBase& skeleton, NodeSpan nodes);
/// The edge of the first two of those.
OuterEdgeID onOuterEdge(const CSkeletonBase& skeleton, NodeSpan nodes);
/// The first side that the nodes of both lists are on.
OuterFaceID onSameOuterFace(const CSkeletonBase& skeleton, NodeSpan nodes1, NodeSpan nodes2);
/// Whether all the nodes are on that side.
bool onOuterFace(const CSkeletonBase& skeleton, const OuterFaceID& side, NodeSpan nodes);

/// Whether each of them lies in some side.
bool checkExteriorSegments(const CSkeletonBase& skeleton,
                           std::span<CSkeletonSegment* const> segments);
bool checkExteriorFaces(const CSkeletonBase& skeleton, std::span<CSkeletonFace* const> faces);

}  // namespace zem
