/*
 * Tests how a mesh stores its values at successive times and shows earlier ones again,
 * interpolating between stored times, with the history in memory or in files. The helpers drive
 * one cycle: set values and time, store, restore, release. Restored values stay on show after the
 * release, and several tests rely on that. A long random run is compared with a simple model,
 * while shorter tests cover threads, the layout of a file, damaged files and failed writes.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <random>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "common/runtime/scopeexit.h"
#include "engine/mesh/diskdatacache.h"
#include "support/expecterror.h"
#include "support/meshfixtures.h"

namespace zem {
namespace {

namespace fs = std::filesystem;

struct HistoryTest : JitteredGrid, testing::Test {
  HistoryTest() {
    // mkdtemp writes the final name over the X's, so the pattern has to be a string that can be
    // changed.
    std::string pattern = fs::temp_directory_path() / "history-XXXXXX";
    folder = mkdtemp(pattern.data());
    setenv("ZEMTMP", folder.c_str(), true);
  }
  ~HistoryTest() override {
    unsetenv("ZEMTMP");
    fs::remove_all(folder);
  }

  std::vector<fs::path> files() const {
    return {fs::directory_iterator(folder), fs::directory_iterator()};
  }
  DoubleVec shown() const { return {mesh->dofvalues().begin(), mesh->dofvalues().end()}; }
  void record(double time, const DoubleVec& values) {
    while (mesh->ndof() < std::ssize(values)) mesh->createDoF(0);
    std::ranges::copy(values, mesh->dofvalues().begin());
    mesh->setCurrentTime(time);
    mesh->cacheCurrentData();
  }
  DoubleVec valuesAt(double time) {
    mesh->restoreCachedData(time);
    // The release runs after the return value has been copied. If the restore throws, this object
    // is never made, so nothing is released that was not held.
    const ScopeExit release([this] { mesh->releaseCachedData(); });
    return shown();
  }
  void showLive() {
    mesh->restoreLatestData();
    mesh->releaseCachedData();
  }

  fs::path folder;
  std::unique_ptr<FEMesh> mesh = std::make_unique<FEMesh>(*skeleton);
};

/// What a mesh should show, by plain copying.
struct Model {
  void showLive() { restored.reset(); }
  double time() const { return restored ? restored->first : liveTime; }
  DoubleVec values() const { return restored ? restored->second : live; }

  void restore(double t) {
    // The live time means the live values, even if a snapshot of that time is stored. Once they
    // are shown, t equals time() and the function returns below.
    if (restored && t == liveTime) showLive();
    // Before the first stored time or past the last nothing changes. An exact hit uses one
    // snapshot twice with u = 0, which avoids 0 / 0. Otherwise the neighbours are blended: between
    // times 1 and 2, t = 1.25 gives u = 0.25 and 0.75 * v0 + 0.25 * v1.
    const auto after = stored.lower_bound(t);
    if (t == time() || after == stored.end()) return;
    if (after->first != t && after == stored.begin()) return;
    auto [t0, v0] = *(after->first == t ? after : std::prev(after));
    auto [t1, v1] = *after;
    // A snapshot older than some degrees of freedom is shorter than the live values, and the
    // missing ones count as 0.
    v0.resize(live.size());
    v1.resize(live.size());
    const double u = t0 == t1 ? 0 : (t - t0) / (t1 - t0);
    restored = {t, (1 - u) * v0 + u * v1};
  }

  DoubleVec live;
  double liveTime = 0;
  std::map<double, DoubleVec> stored;
  std::optional<std::pair<double, DoubleVec>> restored;
};

// Values are integers and times multiples of a quarter, so all the arithmetic is exact.
TEST_F(HistoryTest, FollowsAPlainModel) {
  std::mt19937 random(2);
  const auto newCache = [&]() -> std::unique_ptr<MeshDataCache> {
    if (random() % 2) return std::make_unique<DiskDataCache>();
    return std::make_unique<MemoryDataCache>();
  };
  auto cache = newCache();
  mesh->setDataCache(*cache);
  Model model;
  std::vector<DegreeOfFreedom*> dofs;

  for (int step = 0; step < 5000; ++step) {
    const unsigned action = random() % 40;
    if (action < 3) {
      dofs.push_back(&mesh->createDoF(step));
      model.showLive();
      model.live.push_back(step);
    } else if (action < 11) {
      showLive();
      model.showLive();
      for (double& value : model.live) value = random() % 100;
      // One time in four the time stands still, so the new values replace the snapshot last
      // stored.
      if (model.stored.empty() || random() % 4) ++model.liveTime;
      record(model.liveTime, model.live);
      model.stored[model.liveTime] = model.live;
    } else if (action < 34) {
      // Runs in quarters from 0.5 after the live time to 5.25 before it, so it falls on snapshots,
      // between them and outside them.
      const double time = model.liveTime + 0.5 - (random() % 24) / 4.0;
      model.restore(time);
      valuesAt(time);
    } else if (action < 37) {
      auto next = newCache();
      mesh->replaceDataCache(*next);
      next->transfer(*next);
      cache = std::move(next);
    } else {
      if (action == 37) {
        mesh->clearDataCache();
      } else {
        // The old cache is destroyed while the mesh still uses it, which the mesh has to survive.
        cache.reset();
        mesh->setDataCache(*(cache = newCache()));
      }
      model.showLive();
      model.stored.clear();
      // Values are removed only once the history is empty, because housekeeping does not shorten
      // the snapshots. Those left keep their order, so the model erases at the same place.
      if (!dofs.empty()) {
        const int victim = random() % dofs.size();
        mesh->removeDoF(*dofs[victim]);
        mesh->housekeeping();
        dofs.erase(dofs.begin() + victim);
        model.live.erase(model.live.begin() + victim);
      }
    }

    ASSERT_EQ(shown(), model.values()) << "step " << step;
    ASSERT_EQ(mesh->getCurrentTime(), model.time());
    ASSERT_EQ(mesh->atLatest(), !model.restored);
    ASSERT_EQ(mesh->latestTime(), model.liveTime);
    ASSERT_TRUE(std::ranges::equal(mesh->cachedTimes(), std::views::keys(model.stored)));
    ASSERT_EQ(files().size(), dynamic_cast<DiskDataCache*>(cache.get()) ? model.stored.size() : 0);
  }
  valuesAt(model.liveTime - 1);
  mesh.reset();  // before its cache
}

TEST_F(HistoryTest, CompactionMovesTheLiveValuesAndNotTheRestoredOnes) {
  MemoryDataCache cache;
  mesh->setDataCache(cache);
  DegreeOfFreedom& first = mesh->createDoF(0);
  record(0, {1, 2});
  record(1, {3, 4});
  valuesAt(0);
  mesh->removeDoF(first);
  mesh->housekeeping();
  EXPECT_EQ(shown(), DoubleVec{4});
  EXPECT_EQ(mesh->getCurrentTime(), 1);
  EXPECT_ERROR(valuesAt(0), ErrProgrammingError,
               "Attempt to set wrong number of values: expected 1, got 2");

  // With a second value the old snapshot fits again, which shows that it was left as it was
  // stored.
  mesh->createDoF(0);
  EXPECT_EQ(valuesAt(0), (DoubleVec{1, 2}));
}

TEST_F(HistoryTest, RefusesWhatItCannotDo) {
  EXPECT_THROW(mesh->cacheCurrentData(), ErrProgrammingError);
  EXPECT_THROW(mesh->restoreCachedData(0), ErrProgrammingError);
  EXPECT_THROW(mesh->releaseCachedData(), ErrProgrammingError);

  DiskDataCache cache;
  EXPECT_THROW(cache.transfer(cache), ErrProgrammingError);
  mesh->setDataCache(cache);
  record(2, {1});
  // NaN compares false with every number, so a plain test for a time before the last would let it
  // through.
  for (double time : {1.0, std::nan("")}) {
    EXPECT_ERROR(record(time, {1}), ErrProgrammingError, "Non-sequential times in MeshDataCache!");
  }
  EXPECT_EQ(mesh->cachedTimes(), std::vector{2.0});
  EXPECT_EQ(files().size(), 1);
}

TEST_F(HistoryTest, ReadersHoldTheirValues) {
  using namespace std::chrono_literals;
  MemoryDataCache cache;
  mesh->setDataCache(cache);
  for (double time : {0, 1, 2}) record(time, {10 + time});

  // Two restores by one thread need two releases. After the first, the other thread must still
  // wait, since showing time 1 would change the values being read.
  mesh->restoreCachedData(0);
  mesh->restoreCachedData(0);
  auto other = std::async(std::launch::async, [this] { return valuesAt(1); });
  mesh->releaseCachedData();
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(shown(), DoubleVec{10});
  mesh->releaseCachedData();
  EXPECT_EQ(other.get(), DoubleVec{11});

  mesh->restoreCachedData(0);
  // Clearing shows the live values at once, but the memory behind a span taken earlier has to last
  // until the release.
  const std::span<const double> held = mesh->dofvalues();
  mesh->clearDataCache();
  EXPECT_EQ(shown(), DoubleVec{12});
  EXPECT_EQ(held[0], 10);
  mesh->releaseCachedData();
}

TEST_F(HistoryTest, AFileIsACountAndTheValues) {
  DiskDataCache cache;
  mesh->setDataCache(cache);
  record(0, {1.5, 2, 3});
  const fs::path path = files().at(0);
  EXPECT_TRUE(path.filename().string().starts_with("zem2-cache"));
  EXPECT_EQ(fs::file_size(path), 4 + 8 * 3);
  std::uint32_t count = 0;
  double first = 0;
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(&count), sizeof count)
      .read(reinterpret_cast<char*>(&first), sizeof first);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(first, 1.5);

  mesh->clearDataCache();
  EXPECT_TRUE(files().empty());
}

TEST_F(HistoryTest, ADamagedFileIsRefusedAndChangesNothing) {
  DiskDataCache cache;
  mesh->setDataCache(cache);
  record(0, {1.5, 2, 3});
  const fs::path path = files().at(0);
  const std::string sound = [&] {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator(file), {});
  }();
  record(1, {4, 5, 6});
  record(2, {7, 8, 9});
  // Time 1 is shown while time 2 is live, so a failed restore that fell back to the live values
  // would be noticed.
  valuesAt(1);

  const std::string eof = "Unexpected EOF in file " + path.string();
  const auto count = [](std::uint32_t n) { return std::string(reinterpret_cast<char*>(&n), 4); };
  // A sound file has 4 + 3 * 8 = 28 bytes. Cut at 20, it keeps two whole values. The count
  // 0xffffffff would need some 34 GB, yet the error must be the end of the file and not a failed
  // allocation. The last case is complete in itself but holds four values for a mesh of three.
  const struct {
    const char* damage;
    std::string contents;
    std::string message;
  } cases[] = {
      {"empty", "", "Can't read size of cache file!"},
      {"cut in its count", sound.substr(0, 2), "Can't read size of cache file!"},
      {"cut in its values", sound.substr(0, 20), eof},
      {"a count far beyond its end", count(0xffffffff) + sound.substr(4), eof},
      {"garbage", std::string(sound.size(), '\xa5'), eof},
      {"more values than the mesh has", count(4) + sound.substr(4) + sound.substr(4, 8),
       "Attempt to set wrong number of values"},
  };
  for (const auto& [damage, contents, message] : cases) {
    SCOPED_TRACE(damage);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    EXPECT_ERROR(valuesAt(0), ErrProgrammingError, message);
    EXPECT_EQ(shown(), (DoubleVec{4, 5, 6}));  // still time 1
    EXPECT_EQ(mesh->cachedTimes(), (std::vector{0.0, 1.0, 2.0}));
    EXPECT_EQ(valuesAt(1), (DoubleVec{4, 5, 6}));
  }
  fs::remove(path);
  EXPECT_ERROR(valuesAt(0), ErrProgrammingError, "No such file or directory");
  std::ofstream(path, std::ios::binary) << sound;
  EXPECT_EQ(valuesAt(0.5), (DoubleVec{2.75, 3.5, 4.5}));
}

TEST_F(HistoryTest, AFailedWriteLosesNothing) {
  DiskDataCache cache, next;
  mesh->setDataCache(cache);
  record(0, {1, 2});
  {
    // A limit on the size of files stands in for a full disk.
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    // Two values need 4 + 2 * 8 = 20 bytes, so 10 stop the write midway. The signal has to be
    // ignored first, since by default it ends the process. The hard limit stays as it was, which
    // allows the soft one to be raised again.
    const rlimit tiny{10, usual.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    const ScopeExit lift([&] {
      setrlimit(RLIMIT_FSIZE, &usual);
      std::signal(SIGXFSZ, handler);
    });
    EXPECT_ERROR(record(0, {3, 4}), ErrProgrammingError, "Error writing cache file!");
    EXPECT_ERROR(record(1, {3, 4}), ErrProgrammingError, "Error writing cache file!");
    EXPECT_THROW(mesh->replaceDataCache(next), ErrProgrammingError);
  }
  // Neither the failed writes nor the failed change of cache may leave a partial file, and the
  // snapshot of time 0 must outlast the attempt to replace it.
  ASSERT_EQ(files().size(), 1);
  setenv("ZEMTMP", files()[0].c_str(), true);  // writable, but no directory
  EXPECT_THROW(record(1, {3, 4}), ErrResourceShortage);

  EXPECT_EQ(mesh->cachedTimes(), std::vector{0.0});
  EXPECT_EQ(valuesAt(0), (DoubleVec{1, 2}));
}

}  // namespace
}  // namespace zem
