/*
 * Pins down the catalogue of master elements: which exist, in what order, what roles their nodes
 * have, and how they are looked up. `layoutOf` condenses an element's nodes into one string, which
 * a table then states for each element. Further tests cover the listing of nodes along edges and
 * faces, the errors for corners that do not fit, and the text dump.
 */
#include <gtest/gtest.h>

#include "allelements.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using Indices = std::vector<int>;

/// For each node its roles (mapping, function, corner), its edges and, after a slash, its faces.
std::string layoutOf(const MasterElement& element) {
  // Edge and face numbers are written without separators, which is readable only while they have
  // one digit. In TET4_10, "MFC023/023" is a corner on edges 0, 2 and 3 and faces 0, 2 and 3, and
  // "F0/03" is a node with a function only, on edge 0 between faces 0 and 3.
  std::string text;
  for (const ProtoNode& node : element.protonodes()) {
    text += concat(node.index() ? " " : "", node.mapping() ? "M" : "", node.func() ? "F" : "",
                   node.corner() ? "C" : "");
    for (const int edge : node.edges()) text += to_string(edge);
    if (!node.faces().empty()) text += '/';
    for (const int face : node.faces()) text += to_string(face);
  }
  return text;
}

// The table is matched to `allElements()` by position, so its rows must keep that order, which is
// by name as text: TET4_10 comes before TET4_4.
TEST(Catalogue, HasFourteenElementsWithTheirNodesInPlace) {
  const struct {
    const char* name;
    int cellType, superconvergent, edgeMapOnly, interior;
    const char* layout;
  } cases[] = {{"D2_2", 3, 0, 0, 0, "MFC0 MFC0"},
               {"D2_3", 21, 0, 0, 0, "MFC0 F0 MFC0"},
               {"D3_2", 3, 0, 1, 0, "MFC0 M0 MFC0"},
               {"D3_3", 21, 0, 0, 0, "MFC0 MF0 MFC0"},
               {"Q4_4", 9, 1, 0, 0, "MFC03 MFC01 MFC12 MFC23"},
               {"Q4_8", 23, 4, 0, 0, "MFC03 F0 MFC01 F1 MFC12 F2 MFC23 F3"},
               {"Q8_8", 23, 4, 0, 0, "MFC03 MF0 MFC01 MF1 MFC12 MF2 MFC23 MF3"},
               {"Q9_9", 28, 4, 0, 1, "MFC03 MF0 MFC01 MF1 MFC12 MF2 MFC23 MF3 MF"},
               {"T3_3", 5, 1, 0, 0, "MFC02 MFC01 MFC12"},
               {"T3_6", 22, 3, 0, 0, "MFC02 F0 MFC01 F1 MFC12 F2"},
               {"T6_3", 5, 1, 3, 0, "MFC02 M0 MFC01 M1 MFC12 M2"},
               {"T6_6", 22, 3, 0, 0, "MFC02 MF0 MFC01 MF1 MFC12 MF2"},
               {"TET4_10", 24, 1, 0, 0,
                "MFC023/023 MFC014/013 MFC125/123 MFC345/012 F0/03 F1/13 F2/23 F3/02 F4/01 F5/12"},
               {"TET4_4", 10, 1, 0, 0, "MFC023/023 MFC014/013 MFC125/123 MFC345/012"}};
  const auto elements = allElements();
  // Must stop the test on a mismatch, since the loop indexes `elements` by the table's rows.
  ASSERT_EQ(elements.size(), std::size(cases));
  for (int i = 0; const auto& expected : cases) {
    SCOPED_TRACE(expected.name);
    const MasterElement& element = *elements[i++];
    EXPECT_EQ(element.name(), expected.name);
    EXPECT_EQ(layoutOf(element), expected.layout);
    EXPECT_EQ(element.getCellType(), expected.cellType);
    EXPECT_EQ(element.nSCpoints(), expected.superconvergent);
    // Nodes that map but carry no function: the middle one of D3_2 and the three mid-side ones of
    // T6_3.
    EXPECT_EQ(element.nedgemapnodes_only(), expected.edgeMapOnly);
    EXPECT_EQ(element.nfacemapnodes_only() + element.ninteriormapnodes_only(), 0);
    EXPECT_EQ(element.ninteriorfuncnodes(), expected.interior);
  }
}

TEST(Catalogue, FindsTheFirstElementOfAShapeAndOrders) {
  // Called only for its effect; the elements it returns are not used here.
  allElements();
  // The order of the functions comes first, then that of the mapping: T6_3 has three functions and
  // six mapping nodes.
  EXPECT_EQ(getMasterElementByShape(getShape("Triangle"), 1, 2).name(), "T6_3");
  // Q9_9 has the same shape and orders, so this fixes which of the two is found.
  EXPECT_EQ(getMasterElementByShape(getShape("Quadrilateral"), 2, 2).name(), "Q8_8");
  EXPECT_ERROR(getMasterElementByShape(getShape("Triangle"), 3, 1), ErrProgrammingError,
               "No such master element: Triangle 3 1");
}

TEST(MasterElement, ListsTheNodesOfAnEdgeOrFaceInTheOrderOfItsCorners) {
  const MasterElement &tet4 = master("TET4_4"), &tet10 = master("TET4_10");
  EXPECT_EQ(tet4.getIntermediateEdgeNodes(Indices{2, 1}), (Indices{2, 1}));
  EXPECT_EQ(tet4.getIntermediateFaceNodes(Indices{3, 1, 2}), (Indices{3, 1, 2}));
  // Corners 1 and 2 share edge 1, whose middle node is 5. The result runs in the direction asked
  // for, from 2 to 1.
  EXPECT_EQ(tet10.getIntermediateEdgeNodes(Indices{2, 1}), (Indices{2, 5, 1}));
  // Each corner is followed by the middle of the edge to the next, and the last edge closes the
  // loop: 8 lies between 3 and 1, 5 between 1 and 2, 9 between 2 and 3.
  EXPECT_EQ(tet10.getIntermediateFaceNodes(Indices{3, 1, 2}), (Indices{3, 8, 1, 5, 2, 9}));
  EXPECT_EQ(tet10.getIntermediateFaceNodes(Indices{0, 2, 3}), (Indices{0, 6, 2, 9, 3, 7}));

  EXPECT_ERROR(tet10.getIntermediateFaceNodes(Indices{0, 0, 3}), ErrProgrammingError,
               "Unexpected node ordering!");
  EXPECT_ERROR(tet10.getIntermediateFaceNodes(Indices{3, 3, 3}), ErrProgrammingError,
               "Bad face number!");
  // Node 5 is on edge 1 only, which does not touch corner 0.
  EXPECT_THROW(tet10.getIntermediateEdgeNodes(Indices{0, 5}), ErrProgrammingError);
  EXPECT_THROW(tet10.getIntermediateEdgeNodes(Indices{0}), ErrProgrammingError);
  // Nodes 0 and 4 are opposite corners of the quadrilateral, on edges 0 and 3 and on edges 1 and
  // 2, so no edge joins them.
  EXPECT_THROW(master("Q8_8").getIntermediateEdgeNodes(Indices{0, 4}), ErrProgrammingError);
}

TEST(MasterElement, DumpsItsNodes) {
  const MasterElement& element = master("D3_2");
  testing::internal::CaptureStderr();
  element.dumpDetails();
  const std::string dump = testing::internal::GetCapturedStderr();
  // Only these lines are looked for, so the rest of the dump may change freely.
  for (const char* line :
       {"*-- MasterElement::dumpDetails: D3_2\n", "*--     ProtoNode(-1, 0, 0)\n",
        "*--   funcnodes=[0 2]\n", "*--   mapnodes=[0 1 2]\n"}) {
    EXPECT_NE(dump.find(line), dump.npos) << line << "is not in\n" << dump;
  }
}

}  // namespace
}  // namespace zem
