// Chains of segments and surfaces of faces.
#include <gtest/gtest.h>

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/domainbox.h"
#include "engine/skeleton/orientedsurface.h"
#include "engine/skeleton/segmentsequence.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// Any of its nodes can be joined by a segment or a face.
class Orientation : public testing::Test, public JitteredGrid {
protected:
  CSkeletonNode& node(int i) { return skeleton->getNode(i); }

  // Segments that exist already are reused, so the same list can be built again for a second call.
  std::vector<CSkeletonSegment*> segments(const std::vector<std::array<int, 2>>& pairs) {
    std::vector<CSkeletonSegment*> made;
    made.reserve(pairs.size());
    for (const auto [a, b] : pairs) made.push_back(&skeleton->getOrCreateSegment(node(a), node(b)));
    return made;
  }

  std::vector<CSkeletonFace*> faces(const std::vector<std::array<int, 3>>& triples) {
    std::vector<CSkeletonFace*> made;
    made.reserve(triples.size());
    for (const auto [a, b, c] : triples) {
      segments({{a, b}, {b, c}, {c, a}});
      made.push_back(&skeleton->getOrCreateFace(node(a), node(b), node(c)));
    }
    return made;
  }
};

// Shows order and direction at once: a chain from 4 over 9 to 2 reads "4>9 9>2 ", with a space
// after each segment.
std::string pathOf(const auto& chain) {
  std::string path;
  for (const auto& segment : chain) {
    path += concat(segment.start().getIndex(), '>', segment.end().getIndex(), ' ');
  }
  return path;
}

TEST_F(Orientation, SegmentsFormOneChainOrSayWhyNot) {
  // A start of -1 means that none is given, and an empty failure means that a chain is expected.
  // In the last row 1 and 2 are the only free ends, just as in one open chain, yet 3, 4 and 5 form
  // a loop apart from it, so counting ends is not enough.
  const struct {
    std::vector<std::array<int, 2>> pairs;
    int start;
    std::string path, failure;
  } cases[] = {
      {{{7, 2}, {4, 9}, {2, 9}}, -1, "4>9 9>2 2>7 ", ""},
      {{{7, 2}, {4, 9}, {2, 9}}, 7, "7>2 2>9 9>4 ", ""},
      {{{7, 2}, {4, 9}, {2, 9}}, 9, "", "start node in middle"},
      {{{2, 3}, {1, 2}, {1, 3}}, 3, "3>2 2>1 1>3 ", ""},
      {{{2, 3}, {1, 2}, {1, 3}}, 4, "", "loop case with start node not in loop"},
      {{{1, 2}, {1, 3}, {1, 4}}, -1, "", "self intersection"},
      {{{1, 2}, {3, 4}}, -1, "", "disjoint segs 4"},
      {{{1, 2}, {3, 4}, {4, 5}, {5, 3}}, -1, "", "failed adjacency check"},
  };
  for (const auto& [pairs, startIndex, path, failure] : cases) {
    CSkeletonNode* const start = startIndex < 0 ? nullptr : &node(startIndex);
    testing::internal::CaptureStderr();
    const auto sequence = sequenceSegments(segments(pairs), start);
    const auto chain = segSequence(segments(pairs), start);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sequence ? pathOf(*sequence) : "", path);
    EXPECT_EQ(chain ? pathOf(*chain) : "", path);
    // Success must print nothing. On failure only the end of the text is compared, which leaves
    // open what precedes the function name.
    EXPECT_TRUE(failure.empty() ? said.empty() : said.ends_with("::segSequence: " + failure + "\n"))
        << said;
  }

  const auto loop = segments({{2, 3}, {1, 2}, {1, 3}});
  // A loop without a start node can begin anywhere, and the two functions choose differently: here
  // one begins with the first segment given, the other at node 1. For an empty list one returns
  // null and the other an empty chain.
  EXPECT_EQ(pathOf(*sequenceSegments(loop)), "2>3 3>1 1>2 ");
  EXPECT_EQ(pathOf(*segSequence(loop)), "1>2 2>3 3>1 ");
  EXPECT_TRUE(!sequenceSegments({}) && segSequence({})->empty());
}

TEST_F(Orientation, ALoopHasASignedArea) {
  const auto corner = [](int x, int y) { return gridNodeIndex({3, 2, 4}, {3 * x, 2 * y, 4}); };
  const int a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
  const auto loop = sequenceSegments(segments({{a, b}, {c, d}, {b, c}, {d, a}}));
  // Seen from above, the way from a over b and c to d is counterclockwise, which makes the area
  // 0.1 * 0.3 positive. Seen along x the loop is edge-on.
  EXPECT_DOUBLE_EQ(loop->projectedArea("z"), 0.03);
  EXPECT_NEAR(loop->projectedArea("x"), 0, 1e-16);
  loop->reverse();
  EXPECT_DOUBLE_EQ(loop->projectedArea("z"), -0.03);
  EXPECT_THROW(loop->projectedArea("w"), ErrProgrammingError);

  const auto open = sequenceSegments(segments({{a, b}, {b, c}}));
  // An open chain has no area, and its span leads from its first node a to its last node c.
  EXPECT_EQ(open->projectedArea("z"), 0);
  EXPECT_EQ(open->span(), Coord3D(0.1, 0.3, 0));
}

TEST_F(Orientation, TheOutsideOfTheBoxIsOneClosedSurface) {
  std::vector<CSkeletonFace*> outside;
  for (CSkeletonFace* face : skeleton->faces()) {
    // With an element on one side only, the face lies on a side of the box.
    if (face->nElements() == 1) outside.push_back(face);
  }
  // The position of the face among those of its element is the index by which getOrientedFace
  // turns it away from that element.
  const auto outwards = [&](const CSkeletonFace& face) {
    const CSkeletonElement& element = face.getElement(0);
    const auto all = getElementFaces(*skeleton, element);
    return getOrientedFace(*skeleton, element, std::ranges::find(all, &face) - all.begin());
  };
  // Only this one face comes with a direction; orientFaces has to carry it over to all the others,
  // as the loop below confirms.
  const auto surface = orientFaces(*skeleton, outside,
                                   std::make_unique<OrientedCSkeletonFace>(outwards(*outside[9])));
  ASSERT_TRUE(surface && surface->closed());
  for (const auto& face : surface->faces()) EXPECT_EQ(face, outwards(face.get_face()));
  // The box measures 0.1 * 0.3 * 1.1, and the sign tells whether its faces point outwards.
  EXPECT_NEAR(surface->volume(), 0.033, 1e-14);
  surface->reverse();
  EXPECT_NEAR(surface->volume(), -0.033, 1e-14);

  // Goes through the separate list because the surface shrinks on the way. The side left over
  // points to -y after the reversal and, being open, has volume 0.
  for (const CSkeletonFace* face : outside) {
    if (onOuterFace(*skeleton, face->getNodes()) != OUTERFACE_YMAX) surface->remove(*face);
  }
  EXPECT_EQ(surface->volume(), 0);
  EXPECT_NEAR(norm(surface->normal() + axisVector(1)), 0, 1e-14);
}

TEST_F(Orientation, FacesThatAreNotOneOrientablePieceGiveNoSurface) {
  // The count returns to this value only if failed calls leave no oriented face behind, including
  // a start that they took over.
  const long before = get_globalOrientedFaceCount();
  const struct {
    std::vector<std::array<int, 3>> triples;
    bool leavesStart;
  } cases[] = {
      {{}, true},
      {{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}}, true},
      {{{0, 1, 2}, {2, 3, 4}}, false},
      {{{0, 1, 2}, {0, 1, 2}}, false},
      {{{5, 6, 7}}, false},                                              // without the start
      {{{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 0}, {4, 0, 1}}, false},  // a Möbius strip
  };
  for (const auto& [triples, leavesStart] : cases) {
    auto start = std::make_unique<OrientedCSkeletonFace>(*faces({{0, 1, 2}})[0], 1);
    // std::move by itself takes nothing: start becomes null only if orientFaces takes it over,
    // which it does not do for an empty list or for three faces on one segment.
    EXPECT_FALSE(orientFaces(*skeleton, faces(triples), std::move(start)));
    EXPECT_EQ(start != nullptr, leavesStart);
  }
  EXPECT_EQ(get_globalOrientedFaceCount(), before);

  // Without the fifth triangle the strip is no longer joined to its beginning, so it can be
  // oriented but keeps a border.
  const auto strip = orientFaces(*skeleton, faces({{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 0}}));
  EXPECT_TRUE(strip && !strip->closed());
}

TEST_F(Orientation, ADirectionNeedsTheObjectsOwnNodes) {
  OrientedCSkeletonFace face(*faces({{0, 1, 2}})[0], 1);
  face.set_direction(node(1), node(0), node(2));
  // The cycle 1, 0, 2 is the same as 2, 1, 0, the reverse of 0, 1, 2, so node 2 comes first.
  EXPECT_EQ(&face.getNode(0), &node(2));
  EXPECT_ERROR(face.set_direction(node(0), node(1), node(0)), ErrProgrammingError,
               "Incorrect node set in OrientedCSkeletonFace");
  OrientedCSkeletonSegment segment(*segments({{0, 1}})[0], 1);
  segment.set_direction(node(1), node(0));
  EXPECT_EQ(&segment.getNode(0), &node(1));
  EXPECT_ERROR(segment.set_direction(node(0), node(0)), ErrProgrammingError,
               "Incorrect node set in OrientedCSkeletonEdge");
}

}  // namespace
}  // namespace zem
