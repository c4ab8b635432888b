// Saves killed at each of their system calls, by strace, each followed by a save into the same
// folder: what the kill left is the old file or the new one, whole, and the next save leaves
// nothing else, with /proc and without it, as root and as another user, and as root over another
// user's files. And root's saves over another user's files, whose folder that user swaps for a
// link to a private folder of root's just after each of their system calls once the files are
// open: root's files there are left as they were.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/runtime/printing.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

/// Runs the program with these arguments and returns its exit code, or 128 and the signal that
/// ended it.
int run(const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.data()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Whether a tracer has attached to the process.
bool traced(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("TracerPid:")) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

/// Runs savesteps with these arguments and "stopped", and, once it has stopped itself, ready to
/// save, the tracer with these arguments and -p and its process id, and lets the save go on once
/// the tracer has attached: the tracer then counts only the calls of the save, which are the same
/// in each run, where those of the library's load are not. Returns what run() does of savesteps.
int runTraced(const std::vector<std::string>& tracer, std::vector<std::string> save) {
  save.push_back("stopped");
  const pid_t saver = ::fork();
  if (saver == 0) {
    std::vector<char*> argv;
    for (std::string& argument : save) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(saver, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::vector<std::string> tracing = tracer;
  tracing.insert(tracing.end(), {"-p", std::to_string(saver)});
  const pid_t tracerProcess = ::fork();
  if (tracerProcess == 0) {
    std::vector<char*> argv;
    for (std::string& argument : tracing) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  while (!traced(saver)) {
    if (::waitpid(tracerProcess, &status, WNOHANG) == tracerProcess) {
      ADD_FAILURE() << "the tracer ended before it attached";
      ::kill(saver, SIGKILL);
      ::waitpid(saver, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(saver, SIGCONT);
  ::waitpid(saver, &status, 0);
  int traceStatus = 0;
  ::waitpid(tracerProcess, &traceStatus, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// A system call of a trace, and which of the calls of that name it was, from 1.
struct Call {
  std::string name;
  int nth;
  bool operator==(const Call&) const = default;
};

/// Calls that change nothing that a kill leaves: a kill at the call after one of them leaves what a
/// kill at that one leaves.
const std::set<std::string> lookingCalls{
    "access",     "brk",      "capget",     "faccessat",  "faccessat2", "fcntl",     "fgetxattr",
    "flistxattr", "fstat",    "futex",      "getdents64", "getegid",    "geteuid",   "getgid",
    "getgroups",  "getpid",   "getrandom",  "getuid",     "getxattr",   "listxattr", "lseek",
    "lstat",      "mmap",     "mprotect",   "munmap",     "newfstatat", "pread64",   "prlimit64",
    "read",       "readlink", "readlinkat", "stat",       "statx"};

/// Whether a call of a trace changes nothing that a kill leaves: one of lookingCalls, a close or a
/// lock, which the kill undoes as well, an open that makes and cuts nothing, or a call that failed.
bool changesNothing(const std::string& name, const std::string& call) {
  if (lookingCalls.contains(name) || name == "close" || name == "flock") return true;
  if (call.find(") = -1 E") != std::string::npos) return true;
  if (name == "openat" || name == "open") {
    return call.find("O_CREAT") == std::string::npos && call.find("O_TRUNC") == std::string::npos &&
           call.find("O_TMPFILE") == std::string::npos && call.find(") = ") != std::string::npos;
  }
  return false;
}

/// The calls of the saving thread that a kill at each of them shows all that a kill may leave, in
/// a trace of savesteps written with -f -o: the first of those between its writes of "save" and
/// "done" to no descriptor, and each one after a call that changes something.
std::vector<Call> callsOfTheSave(const std::string& trace) {
  std::ifstream in(trace);
  std::map<std::string, std::map<std::string, int>> counts;  // by thread, then by call
  std::vector<Call> calls;
  std::string saver;
  bool afterAChange = true;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid, call;
    words >> pid;
    std::getline(words >> std::ws, call);
    const std::size_t paren = call.find('(');
    if (paren == std::string::npos || paren == 0) continue;
    const std::string name = call.substr(0, paren);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    const int nth = ++counts[pid][name];
    if (call.starts_with("write(-1, \"save\"")) {
      saver = pid;
    } else if (pid != saver) {
      continue;
    } else if (call.starts_with("write(-1, \"done\"")) {
      break;
    } else {
      // How often a thread waits for another differs from run to run.
      if (name == "futex" || name == "sched_yield") continue;
      if (afterAChange) calls.push_back({name, nth});
      afterAChange = !changesNothing(name, call);
    }
  }
  return calls;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// The names of the extended attributes of the file, all that root may see.
std::set<std::string> attributeNames(const fs::path& path) {
  std::string names(4096, '\0');
  const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
  std::set<std::string> found;
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
    found.emplace(names.c_str() + at);
    at += std::strlen(names.c_str() + at) + 1;
  }
  return found;
}

struct Kind {
  const char* name;
  std::vector<std::string> files;
};

const Kind kinds[] = {{"scratch", {"slice.png"}}, {"parked", {"a.pnm", "b.pnm", "c.pnm"}}};
const Kind text{"text", {"notes.txt"}};

/// Whose files are saved, in whose folder, and by whom.
enum class Saver {
  user,           ///< the user's own
  nobody,         ///< nobody's, by nobody
  rootOverNobody  ///< nobody's, by root, which gives the new files to nobody
};

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

/// What nobody's files hold of the names that a scratch file of a save may be given.
enum class Planted {
  nothing,
  scratchNames,  ///< every one in its target's folder
  everyName      ///< those, and every name of a folder of the saver's own in the temporary folder
};

/// Kills the save of this kind into the folder at each of its steps, and saves again after each
/// kill. Where something is `planted`, the folder and the temporary folder are ones where all may
/// write, and nobody's files there are left as they are. Returns how many kills there were, or -1
/// if the save cannot be had here.
int killAtEachStep(const Kind& kind, bool withProc, Saver saver, const fs::path& folder,
                   Planted planted = Planted::nothing) {
  // A temporary folder of the case's own, where all may write as in /tmp, and a home of its own.
  const fs::path temporary = folder.string() + ".tmp", home = folder.string() + ".home";
  std::vector<std::string> save{SAVE_STEPS, folder.string(), kind.name,
                                "tmpdir=" + temporary.string(), "home=" + home.string()};
  if (!withProc) save.push_back("noproc");
  if (saver == Saver::nobody) save.push_back("nobody");
  // The same folders before each save, so that each makes the same calls.
  std::set<std::string> expected(kind.files.begin(), kind.files.end()), expectedTemporary;
  const auto makeFolder = [&] {
    for (const fs::path& each : {folder, temporary, home}) {
      fs::remove_all(each);
      fs::create_directory(each);
      ::chmod(each.c_str(), 01777);
    }
    ::chmod(home.c_str(), 0700);
    if (planted == Planted::nothing) ::chmod(folder.c_str(), 0755);
    for (const std::string& name : kind.files) std::ofstream(folder / name) << "old";
    if (saver != Saver::user) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0);
      }
      EXPECT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    }
    if (planted != Planted::nothing) {
      std::vector<std::string> plant{SAVE_STEPS, folder.string(), "plant",
                                     "tmpdir=" + temporary.string()};
      if (planted == Planted::everyName) plant.push_back("everyname");
      EXPECT_EQ(run(plant), 0);
      expected = namesIn(folder);
      EXPECT_GT(expected.size(), kind.files.size() + 2);
      expectedTemporary = namesIn(temporary);
      EXPECT_EQ(expectedTemporary.size() > 2, planted == Planted::everyName);
    }
  };
  makeFolder();
  // What a plain write leaves, as a security label may be.
  const fs::path plain = folder.string() + ".plain";
  std::ofstream(plain) << "new";
  const std::set<std::string> plainAttributes = attributeNames(plain);
  const std::string trace = folder.string() + ".trace";
  const int traceRan = runTraced({"strace", "-f", "-qq", "-o", trace}, save);
  if (traceRan == 3) return -1;
  EXPECT_EQ(traceRan, 0);
  const std::vector<Call> calls = callsOfTheSave(trace);
  EXPECT_GT(calls.size(), 5u);
  for (const Call& call : calls) {
    SCOPED_TRACE(zem::concat("killed at ", call.name, " ", call.nth));
    makeFolder();
    const std::vector<std::string> killing{
        "strace",
        "-f",
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call.name,
        "-e",
        zem::concat("inject=", call.name, ":signal=KILL:when=", call.nth)};
    EXPECT_EQ(runTraced(killing, save), 128 + SIGKILL);
    for (const std::string& name : kind.files) {
      const std::string now = contents(folder / name);
      EXPECT_TRUE(now == "old" || now == "new") << name << ": " << now;
    }
    EXPECT_EQ(run(save), 0);
    EXPECT_EQ(namesIn(folder), expected);
    // What the save left there, and nobody's files that it took.
    const std::set<std::string> now = namesIn(temporary);
    std::set<std::string> left, taken;
    std::ranges::set_difference(now, expectedTemporary, std::inserter(left, left.end()));
    std::ranges::set_difference(expectedTemporary, now, std::inserter(taken, taken.end()));
    EXPECT_EQ(left, std::set<std::string>());
    EXPECT_EQ(taken, std::set<std::string>());
    EXPECT_EQ(namesIn(home), std::set<std::string>());
    for (const std::string& name : kind.files) {
      EXPECT_EQ(contents(folder / name), "new");
      struct stat status {};
      EXPECT_EQ(::stat((folder / name).c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, saver == Saver::user ? ::geteuid() : nobody) << name;
      EXPECT_EQ(attributeNames(folder / name), plainAttributes) << name;
    }
  }
  return static_cast<int>(calls.size());
}

/// For saves that a tracer follows, which LeakSanitizer, unable to work under a tracer, fails.
struct NoLeakChecks {
  NoLeakChecks() : sanitizing(std::getenv("ASAN_OPTIONS") != nullptr) {
    if (sanitizing) before = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (before.empty() ? "" : before + ":").append("detect_leaks=0").c_str(),
             1);
  }
  ~NoLeakChecks() {
    sanitizing ? ::setenv("ASAN_OPTIONS", before.c_str(), 1) : ::unsetenv("ASAN_OPTIONS");
  }
  bool sanitizing;
  std::string before;
};

/// A folder of the test's own in the test's temporary folder, which all may look into, removed
/// with what it holds when the test ends.
struct TestFolder {
  explicit TestFolder(const std::string& name)
      : path(fs::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0755);
  }
  ~TestFolder() { fs::remove_all(path); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  fs::path path;
};

TEST(KilledSaves, LeaveTheOldFileOrTheNewOneAndNothingThatTheNextSaveLeaves) {
  if (run({"strace", "-o", "/dev/null", "true"}) != 0) GTEST_SKIP() << "no strace here";
  // A leak checker cannot look at a traced process, nor at one without /proc.
  const NoLeakChecks noLeakChecks;
  const TestFolder testFolder("killedsaves");
  const fs::path& top = testFolder.path;
  struct Case {
    const Kind* kind;
    bool withProc;
    Saver saver;
    Planted planted = Planted::nothing;
    int kills = 0;
  };
  std::vector<Case> cases;
  // Root's scratch file, which nobody's files leave no name for beside its target, in a folder of
  // its own in the temporary folder, or, where they hold every name of those too, in its home:
  // first, as its saves make the most calls.
  if (::geteuid() == 0) {
    for (const Planted planted : {Planted::everyName, Planted::scratchNames}) {
      cases.push_back({&kinds[0], true, Saver::user, planted});
    }
  }
  for (const Kind& kind : kinds) {
    for (const bool withProc : {true, false}) {
      for (const Saver saver : {Saver::user, Saver::nobody, Saver::rootOverNobody}) {
        if (saver == Saver::user || ::geteuid() == 0) cases.push_back({&kind, withProc, saver});
      }
    }
  }
  // Three at a time, each in a folder of its own.
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t at; (at = next++) < cases.size();) {
      Case& c = cases[at];
      constexpr const char* savers[] = {", as the user", ", as nobody", ", as root over nobody's"};
      SCOPED_TRACE(zem::concat(c.kind->name, c.withProc ? ", with /proc" : ", without /proc",
                               savers[static_cast<int>(c.saver)],
                               c.planted == Planted::nothing ? ""
                               : c.planted == Planted::scratchNames
                                   ? ", every scratch name nobody's"
                                   : ", every name nobody's"));
      c.kills = killAtEachStep(*c.kind, c.withProc, c.saver, top / std::to_string(at), c.planted);
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  int kills = 0;
  for (const Case& c : cases) {
    if (c.kills < 0) GTEST_SKIP() << "no mount namespace or no other user here";
    kills += c.kills;
  }
  std::cout << kills << " kills\n";
}

/// Every call of the saving thread, in a trace of savesteps written with -f -o, from the last
/// open of one of the files to be saved in the folder, as a plain write opens it, to its write of
/// "done" to no descriptor.
std::vector<Call> callsAfterTheOpen(const std::string& trace, const fs::path& folder) {
  std::ifstream in(trace);
  std::map<std::string, std::map<std::string, int>> counts;  // by thread, then by call
  std::vector<Call> calls;
  std::string saver;
  const std::string open = "openat(AT_FDCWD, \"" + folder.string() + "/";
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid, call;
    words >> pid;
    std::getline(words >> std::ws, call);
    const std::size_t paren = call.find('(');
    if (paren == std::string::npos || paren == 0) continue;
    const std::string name = call.substr(0, paren);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    const int nth = ++counts[pid][name];
    if (call.starts_with("write(-1, \"save\"")) {
      saver = pid;
    } else if (pid != saver) {
      continue;
    } else if (call.starts_with("write(-1, \"done\"")) {
      break;
    } else if (call.starts_with(open) && call.find("O_CREAT") != std::string::npos) {
      calls.clear();
    } else if (name != "futex" && name != "sched_yield") {
      calls.push_back({name, nth});
    }
  }
  return calls;
}

/// Root's save of this kind over nobody's files in nobody's folder, which is swapped for a link to
/// a private folder of root's with files of the same names just after each call of the save from
/// the open of its files on. Returns how many swaps there were, or -1 if the save cannot be had
/// here.
int swapAtEachStep(const Kind& kind, bool withProc, const fs::path& folder) {
  const fs::path away = folder.string() + ".away", other = folder.string() + ".root";
  std::vector<std::string> save{SAVE_STEPS, folder.string(), kind.name, "swap=" + other.string()};
  if (!withProc) save.push_back("noproc");
  const auto makeFolders = [&] {
    for (const fs::path& each : {folder, away, other}) fs::remove_all(each);
    fs::create_directory(folder);
    for (const std::string& name : kind.files) {
      std::ofstream(folder / name) << "old";
      EXPECT_EQ(::chown((folder / name).c_str(), nobody, nobody), 0);
    }
    EXPECT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    fs::create_directory(other);
    ::chmod(other.c_str(), 0700);
    for (const std::string& name : kind.files) {
      std::ofstream(other / name) << "root's";
      ::chmod((other / name).c_str(), 0600);
    }
  };
  // The calls to swap after, from a trace that the next one repeats: under load a tracer can
  // take a call's entry for its exit ("ptrace_syscall_info.op == 2") and log calls that no run
  // makes, so that no swap after them happened in any of three runs of one case of a CI run.
  const std::string trace = folder.string() + ".trace";
  std::vector<Call> calls;
  for (int tries = 0; tries < 4; ++tries) {
    makeFolders();
    const int traceRan = runTraced({"strace", "-f", "-qq", "-o", trace}, save);
    if (traceRan == 3) return -1;
    EXPECT_EQ(traceRan, 0);
    std::vector<Call> now = callsAfterTheOpen(trace, folder);
    if (now == calls) break;
    calls = std::move(now);
  }
  EXPECT_GT(calls.size(), 10u);
  const std::set<std::string> files(kind.files.begin(), kind.files.end());
  for (const Call& call : calls) {
    SCOPED_TRACE(zem::concat("swapped after ", call.name, " ", call.nth));
    const std::vector<std::string> swapping{
        "strace",
        "-f",
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "trace=" + call.name,
        "-e",
        zem::concat("inject=", call.name, ":signal=USR1:when=", call.nth)};
    // A run need not make every call that the traced one made: under load, 3 of 543 runs of the
    // sanitized build had no such call at that count (a flock, an unlinkat, a close) and were not
    // swapped. Such a run is made again.
    int ran = -1;
    for (int run = 0; run < 3; ++run) {
      makeFolders();
      ran = runTraced(swapping, save);
      EXPECT_TRUE(ran == 0 || ran == 1) << ran;
      if (fs::is_symlink(folder)) break;
    }
    EXPECT_TRUE(fs::is_symlink(folder)) << "not swapped";
    if (!fs::is_directory(away)) continue;
    // Root's files as they were, and nothing of the save's beside them.
    EXPECT_EQ(namesIn(other), files);
    for (const std::string& name : kind.files) {
      struct stat status {};
      EXPECT_EQ(::lstat((other / name).c_str(), &status), 0);
      EXPECT_EQ(contents(other / name), "root's") << name;
      EXPECT_EQ(status.st_uid, 0u) << name;
      EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
      EXPECT_EQ(attributeNames(other / name), std::set<std::string>()) << name;
    }
    // The save's in the folder that it opened, which its owner moved away.
    EXPECT_EQ(namesIn(away), files);
    for (const std::string& name : kind.files) {
      const std::string now = contents(away / name);
      EXPECT_TRUE(now == "old" || (ran == 0 && now == "new")) << name << ": " << now;
      struct stat status {};
      EXPECT_EQ(::stat((away / name).c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, nobody) << name;
    }
  }
  return static_cast<int>(calls.size());
}

TEST(SwappedFolders, RootsSaveStaysInTheFolderThatItOpenedAndGivesNothingElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save another user's files";
  if (run({"strace", "-o", "/dev/null", "true"}) != 0) GTEST_SKIP() << "no strace here";
  const NoLeakChecks noLeakChecks;
  const TestFolder testFolder("swappedsaves");
  const fs::path& top = testFolder.path;
  struct Case {
    const Kind* kind;
    bool withProc;
    int swaps = 0;
  };
  std::vector<Case> cases;
  for (const Kind* kind : {&text, &kinds[0], &kinds[1]}) {
    for (const bool withProc : {true, false}) cases.push_back({kind, withProc});
  }
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t at; (at = next++) < cases.size();) {
      Case& c = cases[at];
      SCOPED_TRACE(zem::concat(c.kind->name, c.withProc ? ", with /proc" : ", without /proc"));
      c.swaps = swapAtEachStep(*c.kind, c.withProc, top / std::to_string(at));
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  int swaps = 0;
  for (const Case& c : cases) {
    if (c.swaps < 0) GTEST_SKIP() << "no mount namespace here";
    swaps += c.swaps;
  }
  std::cout << swaps << " swaps\n";
}

TEST(SwappedFolders, RootsSaveOfANewFileInAFolderSwappedAsItLooksTheNameUpKeepsRootsFileThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save into another user's folder";
  if (run({"strace", "-o", "/dev/null", "true"}) != 0) GTEST_SKIP() << "no strace here";
  const NoLeakChecks noLeakChecks;
  const TestFolder testFolder("swappednew");
  const fs::path& top = testFolder.path;
  const fs::path folder = top / "folder", other = top / "root", file = other / "notes.txt";
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
  fs::create_directory(other);
  ::chmod(other.c_str(), 0700);
  std::ofstream(file) << "root's";
  ::chmod(file.c_str(), 0600);
  // The folder's owner swaps it just after the save finds no file of that name there, and before
  // the save opens the folder: the path then leads to root's folder, which has one.
  const int ran = runTraced(
      {"strace", "-f", "-qq", "-o", "/dev/null", "-P", (folder / "notes.txt").string(), "-e",
       "trace=newfstatat,lstat", "-e", "inject=newfstatat,lstat:signal=USR1:when=1"},
      {SAVE_STEPS, folder.string(), "text", "swap=" + other.string()});
  ASSERT_EQ(ran, 0);
  ASSERT_TRUE(fs::is_symlink(folder)) << "not swapped";
  // Saved as a file that was there, as a plain write through the swapped path writes it: its mode
  // and owner kept, not those of a new file.
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(folder.string() + ".away"));
}

}  // namespace
