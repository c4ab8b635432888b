// Random changes of groups and named areas, against a model that keeps a plain set for each.

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "common/voxels/activearea.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelgroup.h"

namespace zem {
namespace {

using Voxels = std::vector<ICoord3D>;
using VoxelSet = std::set<ICoord3D>;

// Holds the real microstructure and the model side by side. Each change method applies one random
// operation to both, and the check methods compare everything that can be asked. A change that
// touches only one side shows up at the next check.
class RandomChanges : public testing::Test {
protected:
  struct Group {
    // Not owned: the microstructure owns the group, so this entry must go when the group is
    // removed or destroyed.
    PixelGroup* real;
    VoxelSet voxels;
  };
  struct Area {
    std::unique_ptr<ActiveArea> real;
    // The voxels whose area lists name this area. This is kept apart from what the area selects,
    // because inverting the area changes the selection but not the lists.
    VoxelSet listedBy;
  };

  // Both objects exist by now, since members are constructed before the body runs.
  RandomChanges() { ms.setCurrentActiveArea(&current); }

  // n must not be 0, so callers check for an empty list before they draw from it.
  int below(std::size_t n) { return static_cast<int>(random() % n); }
  std::string someName() { return {static_cast<char>('a' + below(4))}; }  // few, so they clash
  Voxels someVoxels() {
    // Up to nine voxels, unsorted and possibly repeated, so the real code meets duplicates as
    // well.
    Voxels voxels(below(10));
    for (ICoord3D& v : voxels) v = {below(3), below(2), below(2)};
    return voxels;
  }
  // Renaming can give several groups one name. The list runs from oldest to newest, so the first
  // match is the oldest, the one that a lookup by name must find.
  auto oldestNamed(const std::string& name) {
    return std::ranges::find(groups, name, [](const Group& g) { return g.real->name(); });
  }

  void changeGroupList() {
    const std::string name = someName();
    // Looked up before the microstructure changes, because the search reads names through pointers
    // that removal leaves dangling.
    const auto known = oldestNamed(name);
    if (below(50) == 0) {
      ms.destroy();
      groups.clear();
    } else if (below(4) == 0) {
      ms.removeGroup(name);
      if (known != groups.end()) groups.erase(known);
    } else if (known == groups.end()) {
      groups.push_back({&ms.getGroup(name).first, {}});
    } else {
      ASSERT_EQ(&ms.getGroup(name).first, known->real);
    }
  }

  void changeGroup(Group& group) {
    const Voxels given = someVoxels();
    // What a checked operation may touch: the given voxels without those the current area selects,
    // unless that area is overridden.
    Voxels active = given;
    std::erase_if(active,
                  [&](ICoord3D v) { return !current.getOverride() && current.isSelected(v); });
    const auto add = [&](const Voxels& voxels) {
      group.voxels.insert(voxels.begin(), voxels.end());
    };
    const auto remove = [&](const Voxels& voxels) {
      for (const ICoord3D& v : voxels) group.voxels.erase(v);
    };
    PixelGroup& real = *group.real;
    BitmapOverlay bitmap(ms.size(), ms.sizeInPixels());
    bitmap.set(given);
    // Checked operations update the model with the active voxels, unchecked ones with all that
    // were given. Setting from a bitmap adds to the members and does not replace them, and
    // clearing ignores the current area.
    switch (below(9)) {
      case 0: return real.add(given), add(active);
      case 1: return real.addWithoutCheck(given), add(given);
      case 2: return real.setFromBitmap(bitmap), add(given);
      case 3: return real.remove(given), remove(active);
      case 4: return real.removeWithoutCheck(given), remove(given);
      case 5: return real.clear(), group.voxels.clear();
      case 6: return real.rename(someName());
      // The model stores no flag of its own, as signature() asks the real group; only the
      // categories have to be made anew.
      case 7: return real.set_meshable(below(2)), ms.recategorize();
      default:
        // Shrinking to two voxels along x drops the members with x = 2, and growing back must not
        // bring them in again.
        real.resize({2, 2, 2});
        real.resize(ms.sizeInPixels());
        std::erase_if(group.voxels, [](ICoord3D v) { return v[0] == 2; });
    }
  }

  void changeCurrentArea() {
    current.clearWithoutCheck();
    current.add_pixels(someVoxels());
    current.override(below(4) == 0);
    if (below(2) == 0) return;
    areas.push_back({current.named_clone(someName()), {}});
    // The clone is listed by the voxels selected at this moment; later changes of the current area
    // do not affect it.
    areas.back().listedBy.insert(current.members().begin(), current.members().end());
  }

  void changeNamedArea(int which) {
    Area& area = areas[which];
    switch (below(4)) {
      case 0: return area.real->rename(someName());
      case 1: return area.real->invertWithoutCheck();
      case 2:
        // The model asks the area only after it was cleared, so the order of these two statements
        // matters.
        area.real->clear();
        std::erase_if(area.listedBy, [&](ICoord3D v) { return area.real->isSelected(v); });
        return;
      // Erasing the entry destroys the area, after which no voxel may list its name.
      default: areas.erase(areas.begin() + which);
    }
  }

  /// Which of the meshable groups hold the voxel; or which of all the groups and areas.
  std::vector<bool> signature(const ICoord3D& v, bool all) const {
    std::vector<bool> in;
    in.reserve(groups.size() + areas.size());
    for (const Group& g : groups)
      in.push_back((all || g.real->is_meshable()) && g.voxels.contains(v));
    // Areas take up a place even when they do not count, so two signatures made with the same flag
    // have equal length and compare position by position.
    for (const Area& a : areas) in.push_back(all && a.listedBy.contains(v));
    return in;
  }

  void checkMembership() const {
    std::vector<std::string> groupNames;
    for (const Group& g : groups) {
      groupNames.push_back(g.real->name());
      // A std::set iterates in sorted order, so members() must be sorted and free of duplicates to
      // match.
      ASSERT_TRUE(std::ranges::equal(g.real->members(), g.voxels));
    }
    ASSERT_EQ(ms.groupNames(), groupNames);
    for (const ICoord3D v : ms.voxels()) {
      std::vector<std::string> areaNames;
      for (const Area& a : areas) {
        if (a.listedBy.contains(v)) areaNames.push_back(a.real->name());
      }
      ASSERT_EQ(areaListFromPixel(ms, v)->names(), areaNames);
      for (const Group& g : groups) ASSERT_EQ(g.real->pixelInGroup(v), g.voxels.contains(v));
    }
  }

  void checkCategories() const {
    const Array<int> fine = ms.getCategoryMapRO();
    std::map<int, int> counts;
    for (const ICoord3D v : ms.voxels()) {
      ++counts[ms.category(v)];
      for (const ICoord3D w : ms.voxels()) {
        // Only the division into categories is compared, not the numbers: two voxels share one
        // exactly if the same meshable groups hold them. The fine map also tells apart the groups
        // that are not meshable and the areas.
        ASSERT_EQ(ms.category(v) == ms.category(w), signature(v, false) == signature(w, false));
        ASSERT_EQ(fine[v] == fine[w], signature(v, true) == signature(w, true));
      }
      for (const Group& g : groups) {
        if (!g.real->is_meshable()) continue;
        ASSERT_EQ(pixelGroupQueryCategory(ms, ms.category(v), g.real), g.voxels.contains(v));
      }
    }
    ASSERT_EQ(ms.nCategories(), std::ssize(counts));
    // The volume is a count of voxels: the sample measures 1 by 1 by 1, yet the volumes of its
    // categories add up to 12.
    for (const auto& [category, count] : counts) ASSERT_EQ(ms.volumeOfCategory(category), count);
  }

  // The fixed seed makes every run take the same steps, so the step in a failure message can be
  // reached again.
  std::mt19937 random{1};
  // Declared before the area and the lists, which refer to it, and therefore destroyed after them.
  CMicrostructure ms{"sample", {3, 2, 2}, {1, 1, 1}};
  ActiveArea current{ms.sizeInPixels(), ms.size(), ms};
  std::vector<Group> groups;  // oldest first
  std::vector<Area> areas;
};

TEST_F(RandomChanges, KeepVoxelsGroupsAreasAndCategoriesInStep) {
  for (int step = 0; step < 5000; ++step) {
    const int choice = below(10);
    // Of ten choices two change the list of groups, five a group, one the current area and two a
    // named area. The tests for empty lists keep below() from being called with 0.
    if (choice < 2 || groups.empty()) {
      changeGroupList();
    } else if (choice < 7) {
      changeGroup(groups[below(groups.size())]);
    } else if (choice < 8 || areas.empty()) {
      changeCurrentArea();
    } else {
      changeNamedArea(below(areas.size()));
    }
    if (below(3) > 0) continue;  // so that changes also meet unweeded sets and stale categories
    // A fatal failure only leaves the helper it occurs in; the wrapper makes it end the loop too.
    ASSERT_NO_FATAL_FAILURE(checkMembership()) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(checkCategories()) << "step " << step;
  }
}

}  // namespace
}  // namespace zem
