// Text saves into folders that hold many files: what a save costs should not grow with what its
// folder holds, nor a run of saves into one folder with the square of their number. Uses only
// writeTextFile, so that the same program can be built against older libraries to compare.

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "common/runtime/writefile.h"

namespace zem {
namespace {

namespace fs = std::filesystem;

/// Folders of the disk's temporary folder and of the memory's (tmpfs).
const char* const places[] = {"/tmp", "/dev/shm"};

fs::path freshFolder(int place, const char* what) {
  const fs::path folder = fs::path(places[place]) / concat("zem-", what, '-', ::getpid());
  fs::remove_all(folder);
  fs::create_directory(folder);
  return folder;
}

/// A small text saved over and over into a folder of `others` other files.
void saveIntoCrowdedFolder(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0));
  const auto others = state.range(1);
  const fs::path folder = freshFolder(place, "crowded");
  for (int64_t i = 0; i < others; ++i) std::ofstream(folder / concat("other", i, ".txt"));
  const std::string path = folder / "notes.txt";
  writeTextFile(path, "old");
  for ([[maybe_unused]] auto iteration : state) writeTextFile(path, "a line of notes\n");
  state.SetLabel(places[place]);
  fs::remove_all(folder);
}
BENCHMARK(saveIntoCrowdedFolder)
    ->ArgNames({"place", "others"})
    ->ArgsProduct({{0, 1}, {0, 100000}})
    ->Unit(benchmark::kMicrosecond);

/// `count` saves one by one into one folder, each to a name of its own, so that the folder grows
/// by one file a save.
void manySavesIntoOneFolder(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0));
  const auto count = state.range(1);
  for ([[maybe_unused]] auto iteration : state) {
    state.PauseTiming();
    const fs::path folder = freshFolder(place, "many");
    state.ResumeTiming();
    for (int64_t i = 0; i < count; ++i) {
      writeTextFile(folder / concat("notes", i, ".txt"), "a line of notes\n");
    }
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetLabel(places[place]);
}
BENCHMARK(manySavesIntoOneFolder)
    ->ArgNames({"place", "saves"})
    ->ArgsProduct({{0, 1}, {20000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zem
