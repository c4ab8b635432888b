// One save into a folder, for a test that kills it at each of its system calls: the save's calls
// lie between a write of "save" and one of "done" to no descriptor, which a trace shows.
//
// usage: savesteps FOLDER text|scratch|parked|plant [noproc] [nobody] [swap=OTHER] [tmpdir=TEMP]
//                  [home=HOME] [everyname] [stopped]
//   text     a text, notes.txt;
//   scratch  an image, slice.png, that a writer writes into a scratch file made by name;
//   parked   three images, a.pnm, b.pnm and c.pnm, parked before they are put in place, as a stack
//            save that runs short of descriptors parks its slices;
//   plant    no save: as the user nobody, takes every name that a scratch file by name of
//            slice.png may be given in FOLDER, as killed saves of nobody's leave them, and with
//            everyname every name of the folder of its own that holds it in the temporary folder
//            too.
// With noproc, the save runs where /proc is hidden; with nobody, as the user nobody. Exits with 3
// if either cannot be had. With swap, SIGUSR1 swaps FOLDER for a link to the folder OTHER, as its
// owner may while the save goes on: FOLDER becomes FOLDER.away. With stopped, it stops itself
// once it is ready to save, for a tracer to attach to it there and count only the calls of the
// save: those of the library's load differ from run to run, as it waits for the threads that it
// tried to be released. With tmpdir, TEMP is the temporary folder; with home, HOME the home.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "common/runtime/writefile.h"

namespace {

void mark(const char* what) {
  [[maybe_unused]] const ssize_t none = ::write(-1, what, std::strlen(what));
}

// The paths of a swap, made before the save, for the handler of the signal.
std::string swapped, away, other;

void swapFolder(int) {
  if (::rename(swapped.c_str(), away.c_str()) != 0 ||
      ::symlink(other.c_str(), swapped.c_str()) != 0) {
    mark("no swap");
  }
}

/// Makes scratch files of slice.png until one is made elsewhere than in the folder, or, with
/// `everyName`, than in the folders of its own in the temporary folder that a later save works out,
/// which goes, and leaves the others as a kill leaves them.
int plant(const std::string& folder, bool everyName) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
  zem::makeScratchFilesByNameForTests([](const std::string&) {});
  const char* const temporary = std::getenv("TMPDIR");
  const std::string own = std::string(temporary ? temporary : "/tmp") + "/.slice.";
  const auto planted = [&](const std::string& path) {
    return path.starts_with(folder + "/") ||
           (everyName && path.starts_with(own) && path.ends_with(".private/scratch"));
  };
  std::vector<std::unique_ptr<zem::ScratchFile>> scratches;
  try {
    do {
      scratches.push_back(std::make_unique<zem::ScratchFile>(folder + "/slice.png"));
    } while (planted(scratches.back()->path()));
    scratches.pop_back();
  } catch (const zem::ErrError&) {
    // Nobody may have no folder of its own left to turn to.
    if (!everyName || scratches.empty()) ::_exit(1);
  }
  ::_exit(0);
}

void save(const std::string& folder, const std::string& kind) {
  if (kind == "text") {
    zem::writeTextFile(folder + "/notes.txt", "new");
  } else if (kind == "scratch") {
    zem::makeScratchFilesByNameForTests([](const std::string&) {});
    zem::ReplacementFile file(folder + "/slice.png");
    zem::ScratchFile scratch(folder + "/slice.png");
    if (::pwrite(scratch.descriptor(), "new", 3, 0) != 3) scratch.fail();
    scratch.checkWhole();
    file.copyFrom(scratch.descriptor());
    file.commit();
  } else {
    zem::ParkingGroup group;
    std::vector<std::unique_ptr<zem::ReplacementFile>> files;
    for (const char* name : {"a.pnm", "b.pnm", "c.pnm"}) {
      files.push_back(std::make_unique<zem::ReplacementFile>(folder + "/" + name));
      if (::write(files.back()->descriptor(), "new", 3) != 3) files.back()->fail(errno);
    }
    for (const auto& file : files) file->park(group);
    for (const auto& file : files) file->commit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::vector<std::string> options(argv + 3, argv + argc);
  for (const std::string& option : options) {
    if (option.starts_with("swap=")) {
      swapped = argv[1];
      away = swapped + ".away";
      other = option.substr(5);
      std::signal(SIGUSR1, swapFolder);
    }
    if (option == "noproc" && (::unshare(CLONE_NEWNS) != 0 ||
                               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                               ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)) {
      return 3;
    }
    if (option.starts_with("tmpdir=")) ::setenv("TMPDIR", option.c_str() + 7, 1);
    if (option.starts_with("home=")) ::setenv("HOME", option.c_str() + 5, 1);
    if (option == "nobody" &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return 3;
    }
  }
  if (std::string_view(argv[2]) == "plant") {
    return plant(argv[1], std::find(options.begin(), options.end(), "everyname") != options.end());
  }
  if (std::find(options.begin(), options.end(), "stopped") != options.end()) ::raise(SIGSTOP);
  mark("save");
  try {
    save(argv[1], argv[2]);
  } catch (const zem::ErrError&) {
    mark("failed");
    return 1;
  }
  mark("done");
  return 0;
}
