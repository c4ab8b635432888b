/*
 * Checks how a microstructure maps points to voxels, sorts voxels into categories by their groups,
 * and shares and edits the lists that voxels keep. Categories are derived data: a change of groups
 * makes them stale, and the next question about them rebuilds them. The later tests push on that
 * arrangement, by more groups than a byte can number, by freeing the objects in all possible
 * orders, and by several threads that find the categories stale at the same moment.
 */
#include <atomic>
#include <barrier>
#include <thread>

#include "common/voxels/activearea.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelgroup.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using Voxels = std::vector<ICoord3D>;
using Names = std::vector<std::string>;

constexpr ICoord3D u{0, 0, 0}, v{1, 0, 0}, w{2, 0, 0};

class Microstructure : public testing::Test {
protected:
  // Finds the group or makes it. Even without voxels it calls add(), which stamps the
  // microstructure; StampsItsChanges relies on that.
  PixelGroup& group(const std::string& name, Voxels voxels = {}) {
    PixelGroup& group = ms.getGroup(name).first;
    group.add(std::move(voxels));
    return group;
  }

  // 40 voxels, each 0.1 by 2 by 0.5.
  CMicrostructure ms{"sample", {10, 2, 2}, {1, 4, 1}};
};

TEST_F(Microstructure, FindsTheVoxelOfAPoint) {
  // From the far face on, the index is one less than the rounded-down quotient: 1 gives 10 - 1 =
  // 9, so that face belongs to the last voxel, and 1.15 gives 11 - 1 = 10, outside the grid. The
  // -1e-17 stands for rounding noise and stays in voxel 0.
  const std::pair<double, int> cases[] = {{0, 0},    {0.1, 1},    {1, 9},     {-1e-17, 0},
                                          {1.05, 9}, {-0.05, -1}, {1.15, 10}, {NAN, -1}};
  for (const auto& [x, index] : cases) {
    EXPECT_EQ(ms.pixelFromPoint({x, 2, 0.2}), ICoord3D(index, 1, 0)) << x;
  }
  // The index would not fit an int, so it has to be refused before the conversion.
  EXPECT_THROW(ms.category(Coord3D(1e300, 0, 0)), ErrProgrammingError);
  EXPECT_THROW(ms.category(Coord3D(-INFINITY, 0, 0)), ErrProgrammingError);
  // These coordinates count voxels, and both end faces belong to the grid.
  EXPECT_TRUE(ms.containsPixelCoord({10, 2, 0}));
  EXPECT_FALSE(ms.containsPixelCoord({10, 2, -1e-300}));
  EXPECT_FALSE(ms.containsPixelCoord({NAN, 1, 1}));
}

TEST_F(Microstructure, NumbersCategoriesByNameAndThenByAge) {
  // Voxels without a group form category 0, here 40 - 2 = 38 of them. The others follow the names
  // of their groups, so "a" is 1 although "b" is older.
  PixelGroup& older = group("b", {u});
  group("a", {v});
  EXPECT_EQ(pixelGroupNames(ms, 1), Names{"a"});
  EXPECT_EQ(ms.category(u), 2);
  EXPECT_EQ(ms.volumeOfCategory(0), 38);

  // Now both groups are called "a", and age decides: the older one is found by name and its voxel
  // gets the lower category.
  older.rename("a");
  ms.recategorize();
  EXPECT_EQ(ms.findGroup("a"), &older);
  EXPECT_EQ(ms.findGroup("b"), nullptr);
  EXPECT_EQ(ms.category(u), 1);
  EXPECT_EQ(ms.category(v), 2);
}

TEST(ManyGroups, EachVoxelKeepsItsOwnGroupPastTheFirstByteOfVectorsAndCategories) {
  constexpr int n = 300;  // voxels, each with a group of its own, so a vector and a category
  CMicrostructure ms("sample", {n, 1, 1}, {1, 1, 1});
  // Starting at 1000 gives all names four digits, so sorting by name is the same as sorting by
  // number.
  for (int i = 0; i < n; ++i) ms.getGroup("g" + std::to_string(1000 + i)).first.add({{i, 0, 0}});
  ASSERT_EQ(ms.nCategories(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(pixelGroupNames(ms, ms.category(ICoord3D(i, 0, 0))),
              Names{"g" + std::to_string(1000 + i)});
  }
  // 300 categories do not fit one byte. After the groups are removed the map is back at one byte,
  // although IdArray::set never narrows.
  EXPECT_EQ(ms.getCategoryMap().width(), 2);

  for (int i = 0; i < n; ++i) ms.removeGroup("g" + std::to_string(1000 + i));
  EXPECT_EQ(ms.nCategories(), 1);
  EXPECT_EQ(ms.getCategoryMap().width(), 1);
  EXPECT_EQ(ms.category(ICoord3D(n - 1, 0, 0)), 0);
}

TEST_F(Microstructure, RefusesUnknownCategoriesAndVoxels) {
  EXPECT_ERROR(ms.volumeOfCategory(1), ErrProgrammingError, "Category number too large!");
  EXPECT_ERROR(ms.volumeOfCategory(-1), ErrProgrammingError, "Category number too large!");
  EXPECT_ERROR(pixelGroupNames(ms, -1), ErrProgrammingError, "Unknown voxel category!");
  EXPECT_ERROR(pixelGroupQueryCategory(ms, 1, nullptr), ErrProgrammingError,
               "Could not find attribute for category 1");

  // Its own grid has the voxel (10, 0, 0), but the microstructure has not. The whole call must
  // fail before anything is stored, so that u is not left half added.
  PixelGroup tooLarge("large", {20, 2, 2}, ms);
  EXPECT_THROW(tooLarge.add(Voxels{u, {10, 0, 0}}), ErrProgrammingError);
  EXPECT_TRUE(tooLarge.empty());
  EXPECT_FALSE(tooLarge.pixelInGroup(u));
}

TEST_F(Microstructure, SignsTheVoxelsAroundALatticePointInARegion) {
  group("a", {v});  // voxel (1, 0, 0), which is vox100 to the point (1, 1, 1)
  const ICRectangularPrism grid({0, 0, 0}, {10, 2, 2}), corner({0, 0, 0}, {1, 1, 1});
  // Each of the eight voxels around the point has a bit, x + 2y + 4z for its offsets of 0 or 1,
  // set if the voxel lies in the region and has the category. At (1, 1, 1) the group's voxel has
  // the offset (1, 0, 0), hence 2; at the origin only the offset (1, 1, 1) is in the grid, hence
  // 128.
  const struct {
    ICoord3D point;
    int category;
    const ICRectangularPrism& region;
    int signature;
  } cases[] = {{{1, 1, 1}, 0, grid, 255 - 2}, {{1, 1, 1}, 1, grid, 2},   {{0, 0, 0}, 0, grid, 128},
               {{10, 2, 2}, 0, grid, 1},      {{1, 1, 1}, 0, corner, 1}, {{2, 1, 1}, 1, corner, 0},
               {{1, 1, 1}, 2, grid, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ms.voxelSignature(c.point, c.category, c.region), c.signature) << c.point;
  }
}

TEST_F(Microstructure, StampsItsChanges) {
  const auto advances = [&](auto change) {
    const TimeStamp before = ms.getTimeStamp();
    change();
    return ms.getTimeStamp() > before;
  };
  EXPECT_TRUE(advances([&] { EXPECT_TRUE(ms.getGroup("g").second); }));
  EXPECT_FALSE(advances([&] { EXPECT_FALSE(ms.getGroup("g").second); }));
  // Adding no voxels still counts as a change, whereas finding a group that exists does not.
  EXPECT_TRUE(advances([&] { group("g"); }));
  EXPECT_FALSE(advances([&] { ms.categorize(); }));
  // The callback leaves each list as it was, so neither the stamp advances nor do the categories
  // become stale.
  EXPECT_FALSE(advances([&] { ms.changeAttribute<GroupList>(ms.voxels(), [](GroupList&) {}); }));
  EXPECT_TRUE(ms.is_categorized());
}

TEST_F(Microstructure, PrintsGroupsAndLists) {
  group("b", {u}).set_meshable(false);
  // The order in which the two arguments are evaluated does not matter, since "b" exists already
  // and gets no voxels here.
  EXPECT_EQ(concat(group("a", {u}), group("b")), "PixelGroup(a, meshable)PixelGroup(b)");
  GroupList list = ms.getAttribute<GroupList>(u);
  // The vector points to the local list, so it prints that list as it is at the time. Removing an
  // unknown name does nothing, and the names stand in the order in which the voxel got them.
  const PixelAttributeVector vector{{&list, areaListFromPixel(ms, u)}};
  list.remove("nobody");
  EXPECT_EQ(to_string(vector), "[Groups(b, a), [No ActiveAreas]]");
  list.remove("b");
  EXPECT_EQ(list.names(), Names{"a"});
}

TEST_F(Microstructure, ACopyOfAGroupIsInNoVoxel) {
  // The copy takes over the members, but no voxel's list names it, and pixelInGroup() goes by
  // those lists.
  const PixelGroup copy("copy", group("g", {v, u}));
  EXPECT_EQ(copy.members(), (Voxels{u, v}));
  EXPECT_FALSE(copy.pixelInGroup(u));
}

TEST_F(Microstructure, EditsAnAreaListForAllThatShareIt) {
  ActiveArea area(ms.sizeInPixels(), ms.size(), ms);
  area.add_pixels({u});
  auto a = area.named_clone("a");
  // One list serves all the voxels outside the area, so an edit made through v is seen at w.
  const ActiveAreaList& rest = *areaListFromPixel(ms, v);

  a->addTo(rest);  // now the equal of u's list
  EXPECT_EQ(areaListFromPixel(ms, w)->names(), Names{"a"});
  EXPECT_EQ(std::ranges::max(ms.getCategoryMapRO().values()), 0);
  // The two lists were equal in content but must remain separate objects, or this would take the
  // name from u as well.
  a->removeFrom(rest);
  EXPECT_EQ(areaListFromPixel(ms, w)->names(), Names{});
  EXPECT_EQ(areaListFromPixel(ms, u)->names(), Names{"a"});

  a->addTo(rest);
  // Destroying an area takes its name out of the lists that hold it, including those it was added
  // to by hand.
  a.reset();
  EXPECT_EQ(rest.names(), Names{});
  EXPECT_EQ(areaListFromPixel(ms, w)->names(), Names{});

  CMicrostructure other("other", {1, 1, 1}, {1, 1, 1});
  EXPECT_THROW(area.addTo(*areaListFromPixel(other, u)), ErrProgrammingError);
}

TEST(Lifetimes, AnyOrderOfFreeingLeavesTheRestUsable) {
  const int kinds = nAttributes();
  // Must start sorted, because next_permutation ends after the last order in sequence; only then
  // are all 720 tried.
  std::array order{0, 1, 2, 3, 4, 5};
  do {
    auto kind = std::make_unique<PixelGroupAttributeRegistration>();
    auto ms = std::make_unique<CMicrostructure>("m", ICoord3D(3, 1, 1), Coord3D(1, 1, 1));
    auto selection = std::make_unique<CPixelSelection>(ms->sizeInPixels(), ms->size(), *ms);
    auto area = std::make_unique<ActiveArea>(ms->sizeInPixels(), ms->size(), *ms);
    auto group = std::make_unique<PixelGroup>("loose", ms->sizeInPixels(), *ms);
    ms->setPixelSelection(selection.get());
    ms->setCurrentActiveArea(area.get());
    ms->getGroup("owned").first.add(Voxels{u, v});
    group->add(u);
    area->add_pixels({u});
    auto named = area->named_clone("named");

    // Each entry frees one object. The checks after each step then use whatever is left.
    const std::function<void()> free[] = {[&] { kind.reset(); },      [&] { ms.reset(); },
                                          [&] { selection.reset(); }, [&] { area.reset(); },
                                          [&] { group.reset(); },     [&] { named.reset(); }};
    for (const int next : order) {
      free[next]();
      if (selection) {
        selection->clearWithoutCheck();
        selection->invert();
        // The area blocks voxel u, so inverting an empty selection gives 2 of the 3 voxels; once
        // the area or the microstructure is gone nothing blocks it and all 3 are set.
        ASSERT_EQ(selection->len(), ms && area ? 2 : 3);
      }
      if (!ms) continue;
      // The voxel u is in both groups, v in "owned" alone and w in none, which makes three
      // categories. Without the loose group u and v fall together.
      ASSERT_EQ(ms->nCategories(), group ? 3 : 2);
      ASSERT_EQ(areaListFromPixel(*ms, u)->names().size(), named ? 1U : 0U);
      // The inversion above has just selected w, so the answer is true until the selection is
      // freed; then the microstructure must have forgotten its pointer.
      ASSERT_EQ(ms->isSelected(w), selection != nullptr);
    }
    ASSERT_EQ(nAttributes(), kinds);
  } while (std::ranges::next_permutation(order).found);
}

// Readers that find the categories stale at once, after each change, rebuild them one at a time:
// each reads the whole table of that change, never half of one, nor a table freed under it. The
// grid is large enough for the map's loop to run in parallel.
TEST(Categories, ReadersThatFindThemStaleTogetherAllReadTheNewTable) {
  constexpr int readers = 4, changes = 60, nx = 80;
  CMicrostructure ms("sample", {nx, 64, 64}, {1, 1, 1});
  PixelGroup& grown = ms.getGroup("grown").first;
  std::atomic<int> wrong = 0;
  // Both barriers count the main thread too. The first lets the readers go after a change, the
  // second holds the next change back until all have finished, so reads overlap each other but
  // never a change.
  std::barrier changed(readers + 1), read(readers + 1);
  const auto reader = [&] {
    for (int change = 0; change < changes; ++change) {
      changed.arrive_and_wait();
      // After change c the group has the voxels (x, 0, 0) for x <= c; no other voxel has a group.
      for (const int x : {0, change, change + 1, nx - 1}) {
        const bool in = x <= change;
        const Names names = pixelGroupNames(ms, ms.category(ICoord3D(x, 0, 0)));
        // The group has a voxel from the first change on and never fills the grid, so there are
        // two categories throughout.
        if (names != (in ? Names{"grown"} : Names{}) || ms.nCategories() != 2) ++wrong;
      }
      read.arrive_and_wait();
    }
  };
  std::vector<std::jthread> threads;
  for (int i = 0; i < readers; ++i) threads.emplace_back(reader);
  for (int change = 0; change < changes; ++change) {
    grown.add({{change, 0, 0}});
    // Asked before the barrier opens, while no reader can yet have rebuilt the categories.
    EXPECT_FALSE(ms.is_categorized());
    changed.arrive_and_wait();
    read.arrive_and_wait();
  }
  // Destroying a jthread joins it, so all counts are in before the total is read.
  threads.clear();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(ms.is_categorized());
}

}  // namespace
}  // namespace zem
