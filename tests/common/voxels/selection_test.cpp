/*
 * Checks that a set of voxels keeps its members sorted and unique and takes a list whole or not at
 * all, and that the active area shields the voxels it holds from changes to a selection. A small
 * courier feeds the selection from a list. The fixture's eight voxels cover each mix of selected,
 * delivered and held, and the tables of operations run on fresh copies, first shielded and then
 * with the area overridden.
 */
#include <climits>
#include <random>

#include "common/voxels/activearea.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelselectioncourier.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using Voxels = std::vector<ICoord3D>;

/// Delivers a list that it does not copy, and fails at the voxel `poison`.
class ListCourier : public PixelSelectionCourier {
public:
  static constexpr ICoord3D poison{-9, -9, -9};

  // The list must outlive the courier, which keeps only a reference to it.
  explicit ListCourier(const Voxels& voxels) : PixelSelectionCourier(nullptr), voxels_(voxels) {}
  void start() override { moveTo(0); }
  void next() override { moveTo(at_ + 1); }
  ICoord3D currentPoint() const override {
    if (voxels_.at(at_) == poison) throw ErrInterrupted();
    return voxels_[at_];
  }
  void print(std::ostream&) const override {}

private:
  void moveTo(std::size_t index) {
    at_ = index;
    if (at_ == voxels_.size()) setDone();
  }

  const Voxels& voxels_;
  std::size_t at_ = 0;
};

TEST(PixelSet, WeedsSparseAndDenseListsAlike) {
  CMicrostructure ms("sample", {20, 30, 10}, {1, 1, 1});
  std::mt19937 random(1);
  // The same half is added twice, so 80 or 5000 voxels in all go into a grid of 6000.
  for (const int count : {80, 5000}) {
    Voxels given(count / 2);
    for (ICoord3D& v : given) {
      v = ICoord3D::generate(
          [&](int i) { return static_cast<int>(random() % ms.sizeInPixels()[i]); });
    }
    PixelSet set(ms.sizeInPixels(), ms);
    set.add(given);
    set.add(given);
    EXPECT_TRUE(std::ranges::equal(set.members(), std::set(given.begin(), given.end())));
  }
}

TEST(PixelSet, BoundsCopiesAndRefusals) {
  CMicrostructure ms("sample", {4, 4, 4}, {1, 1, 1});
  PixelSet set(ms.sizeInPixels(), ms);
  EXPECT_EQ(set.getBounds(),
            std::pair(ICoord3D(INT_MAX, INT_MAX, INT_MAX), ICoord3D(INT_MIN, INT_MIN, INT_MIN)));
  set.add(Voxels{{3, 0, 2}, {1, 2, 3}});
  EXPECT_THROW(set.add(Voxels{{0, 0, 0}, {0, 0, 4}}), ErrProgrammingError);
  EXPECT_THROW(set.resize({-1, 4, 4}), ErrUserError);
  // Both refusals left the set as it was: {0, 0, 0} from the refused list would have lowered the
  // bounds to zero. The upper bound is a member's own index, not one past it.
  EXPECT_EQ(set.getBounds(), std::pair(ICoord3D(1, 0, 2), ICoord3D(3, 2, 3)));

  const auto copy = set.clone();
  set.remove(Voxels{{3, 0, 2}, {3, 0, 2}, {-1, 9, 0}});
  EXPECT_EQ(set.members(), (Voxels{{1, 2, 3}}));
  EXPECT_EQ(copy->len(), 2);
  EXPECT_EQ(copy->id(), set.id() + 1);
}

/// A row of eight voxels, in which voxel x is selected if bit 0 of x is set, delivered by the
/// courier if bit 1 is, and held by the active area if bit 2 is.
class Selection : public testing::Test {
protected:
  static Voxels withBit(int bit) {
    Voxels voxels;
    for (int x = 0; x < 8; ++x) {
      if (x >> bit & 1) voxels.emplace_back(x, 0, 0);
    }
    return voxels;
  }

  Selection() {
    const Voxels selected = withBit(0);
    ListCourier courier(selected);
    // The selection is filled before the area becomes current; in the other order voxels 5 and 7
    // would be shielded from this call.
    selection.select(courier);
    area.add_pixels(withBit(2));
    ms.setCurrentActiveArea(&area);
  }

  /// The row as text, if the list and the bitmap agree.
  static std::string row(const CPixelSelection& s) {
    std::string bits, listed(8, '.');
    for (int x = 0; x < 8; ++x) bits += s.isSelected({x, 0, 0}) ? '#' : '.';
    for (const ICoord3D& v : s.members()) listed.at(v[0]) = '#';
    // When list and bitmap differ, the longer text equals no expected row, so the comparison
    // fails.
    return bits == listed ? bits : bits + " but " + listed;
  }

  CMicrostructure ms{"sample", {8, 1, 1}, {1, 1, 1}};
  CPixelSelection selection{ms.sizeInPixels(), ms.size(), ms};
  ActiveArea area{ms.sizeInPixels(), ms.size(), ms};
};

TEST_F(Selection, CourierOperationsRespectTheActiveArea) {
  using S = CPixelSelection;
  // `select` adds voxel 2 but not 6, which the area holds. `selectSelected` keeps what is both
  // selected and delivered, and here the shield removes instead of preserving: voxel 7 is lost
  // unless the area is overridden.
  const struct {
    void (S::*operation)(PixelSelectionCourier&);
    const char *shielded, *overridden;
  } cases[] = {{&S::select, ".###.#.#", ".###.###"},
               {&S::unselect, ".#...#.#", ".#...#.."},
               {&S::toggle, ".##..#.#", ".##..##."},
               {&S::selectWithoutCheck, ".###.###", ".###.###"},
               {&S::unselectWithoutCheck, ".#...#..", ".#...#.."},
               {&S::toggleWithoutCheck, ".##..##.", ".##..##."},
               {&S::selectSelected, "...#....", "...#...#"}};
  Voxels delivered = withBit(1);
  // The two voxels outside the grid and the repeats of voxel 2 leave the expected rows as they
  // would be without them; a set's `add` throws at an outside voxel instead.
  delivered.insert(delivered.end(), {{8, 0, 0}, {-1, 1, 0}, {2, 0, 0}, {2, 0, 0}});
  for (const auto& [operation, shielded, overridden] : cases) {
    for (const bool on : {false, true}) {
      area.override(on);
      CPixelSelection copy = selection;
      ListCourier courier(delivered);
      (copy.*operation)(courier);
      EXPECT_EQ(row(copy), on ? overridden : shielded);
    }
  }
}

TEST_F(Selection, AVoxelOutsideTheGridIsRefusedAndNothingChanges) {
  PixelSet set(ms.sizeInPixels(), ms);
  for (const ICoord3D outside : {ICoord3D(8, 0, 0), {-1, 0, 0}, {0, 1, 0}}) {
    // The good voxel comes first, so a set that stored voxels while still checking would be left
    // holding it.
    EXPECT_THROW(set.add(Voxels{{1, 0, 0}, outside}), ErrProgrammingError);
    EXPECT_THROW(area.add_pixels({{1, 0, 0}, outside}), ErrProgrammingError);
  }
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(row(area), "....####");
}

TEST_F(Selection, WholeGridOperationsRespectTheActiveArea) {
  using S = CPixelSelection;
  const struct {
    void (S::*operation)();
    const char *shielded, *overridden;
  } cases[] = {{&S::clear, ".....#.#", "........"},
               {&S::invert, "#.#..#.#", "#.#.#.#."},
               {&S::clearWithoutCheck, "........", "........"},
               {&S::invertWithoutCheck, "#.#.#.#.", "#.#.#.#."}};
  for (const auto& [operation, shielded, overridden] : cases) {
    for (const bool on : {false, true}) {
      area.override(on);
      CPixelSelection copy = selection;
      (copy.*operation)();
      EXPECT_EQ(row(copy), on ? overridden : shielded);
    }
  }
  // The loop leaves the area overridden. The group's voxels 4 to 7 join the selected 1 and 3
  // instead of replacing them.
  selection.setFromGroup(area.getPixelGroup());
  EXPECT_EQ(row(selection), ".#.#####");
}

TEST_F(Selection, ACourierMayReadItAndMayFailButServesOneWalk) {
  // The courier reads the very list that the operation changes, so the reading must be over before
  // the change begins.
  ListCourier itself(selection.members());
  selection.selectSelected(itself);
  EXPECT_EQ(row(selection), ".#.#....");

  const Voxels first{{0, 0, 0}}, poisoned{{2, 0, 0}, ListCourier::poison};
  ListCourier once(first), failing(poisoned);
  selection.toggle(once);
  // The courier stays done after its first walk, so this toggle delivers nothing and voxel 0 stays
  // selected.
  selection.toggle(once);
  // Voxel 2 is delivered before the failure and must still not become selected.
  EXPECT_THROW(selection.select(failing), ErrInterrupted);
  EXPECT_EQ(row(selection), "##.#....");
}

}  // namespace
}  // namespace zem
