#include "common/IO/drawingroom.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include "common/runtime/memorycaps.h"
#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Address space, as Debian 12's Mesa 22.3 and VTK 9.1 took it under a cap on it. A first save of
// 300 by 240 pixels drew under every cap above the process's size from 325 MiB up with no thread of
// the renderer's (LP_NUM_THREADS=0), from 490 with one of each kind, 620 with two and 890 with
// four; under caps some 100 to 400 MiB below those, it ended the process in Mesa's shader compiler
// or its allocator, or drew, by turns. Each thread takes its stack, and at its first allocation a
// heap of glibc's own, for which glibc reserves 64 MiB; the heap of a thread that has ended goes to
// the next new one. A context takes about 85 bytes a pixel, for its frame buffers, the image read
// back and the picture. Each figure here holds a margin over those.
constexpr std::size_t rendererSpace = 272 * MiB, contextSpace = 32 * MiB, pixelSpace = 96,
                      threadSpace = 8 * MiB, heapSpace = 64 * MiB;

/// The threads of the renderer's screens that live, and the most that have lived at once: glibc
/// keeps the heaps of those that have ended for the next new threads.
struct ScreenThreads {
  std::mutex lock;
  int live = 0, most = 0;
};

ScreenThreads& screenThreads() {
  static ScreenThreads threads;
  return threads;
}

/// The screens of Mesa's that live, which Mesa's exit handler joins the threads of.
std::atomic<int> liveScreens = 0;
/// Set in a child of fork where the parent had a screen.
std::atomic<bool> forkedBesideScreens = false;

/// Registered after Mesa's exit handler, and so run before it, as the process ends by exit: in a
/// child of a parent with screens, ends the process there, as os._exit would, once the interpreter
/// and the handlers registered since have run and the C streams are flushed.
void leaveBeforeMesa(int status, void*) {
  if (!forkedBesideScreens.load()) return;
  std::fflush(nullptr);
  _exit(status);
}

/// The most threads of each kind that Mesa starts for a screen, whatever LP_NUM_THREADS asks.
constexpr unsigned mostRendererThreads = 32;

/// The CPUs that the process may run on, which Mesa counts by default.
int usableCpus() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
    return static_cast<int>(std::thread::hardware_concurrency());
  }
  return CPU_COUNT(&cpus);
}

/// The stack that a thread gets when its creator names none, as Mesa's are.
std::size_t defaultStack() {
  pthread_attr_t attributes;
  std::size_t size = 8 * MiB;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

/// The file of Mesa's renderer, where a screen that the process made has loaded it.
std::optional<std::string> mappedRenderer() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t path = line.find('/');
    if (path != std::string::npos && line.find("/dri/", path) != std::string::npos &&
        line.ends_with("_dri.so")) {
      return line.substr(path);
    }
  }
  return std::nullopt;
}

/// Whether `bytes` of address space could be mapped now: the room that caps on the process's
/// address space and data leave. Nothing is touched, so it takes no memory.
bool mappable(std::size_t bytes) {
  void* const room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

/// The first line of a file, or nothing.
std::optional<std::string> firstLine(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  return line;
}

/// A number of bytes or microseconds, or nothing for "max" or what is no number.
std::optional<std::size_t> bytesIn(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::size_t value;
  const char* const end = text->data() + text->size();
  const auto [last, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || last == text->data()) return std::nullopt;
  return value;
}

/// The value of `key` in a cgroup's memory.stat, or 0.
std::size_t statistic(const std::filesystem::path& stat, std::string_view key) {
  std::ifstream file(stat);
  std::string name;
  std::size_t value;
  while (file >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

/// The folder of the process's cgroup of the `controller` and the folder of the hierarchy's root,
/// where it is mounted: cgroup v2's unified hierarchy, or v1's hierarchy of that controller.
/// Nothing where neither is mounted, or /proc is not.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> cgroupOf(
    std::string_view controller, bool v2) {
  // Each line of /proc/self/cgroup is "id:controllers:path"; v2's has id 0 and no controllers.
  std::ifstream groups("/proc/self/cgroup");
  std::string line, path;
  bool found = false;
  while (!found && std::getline(groups, line)) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    bool listed = false;
    for (std::size_t at = 0; at <= controllers.size() && !listed;) {
      const std::size_t comma = std::min(controllers.find(',', at), controllers.size());
      listed = controllers.substr(at, comma - at) == controller;
      at = comma + 1;
    }
    found = v2 ? line.starts_with("0::") : listed;
    if (found) path = line.substr(second + 1);
  }
  if (!found) return std::nullopt;
  // Each line of mountinfo: id, parent, device, root, mount point, options, optional fields, "-",
  // file system type, source, super options. The root is the cgroup that the mount shows, which a
  // cgroup namespace makes the process's own.
  std::ifstream mounts("/proc/self/mountinfo");
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, field, type, source, options;
    fields >> id >> parent >> device >> root >> point;
    while (fields >> field && field != "-") {
    }
    fields >> type >> source >> options;
    const std::string named = concat(",", controller, ",");
    const bool wanted =
        v2 ? type == "cgroup2"
           : type == "cgroup" && ("," + options + ",").find(named) != std::string::npos;
    if (!wanted) continue;
    std::string_view inside = path;
    if (root != "/") {
      if (!inside.starts_with(root)) continue;
      inside.remove_prefix(root.size());
    }
    const std::filesystem::path top(point);
    return std::pair(top / std::filesystem::path(inside).relative_path(), top);
  }
  return std::nullopt;
}

/// The memory that the memory cgroups of the process, its own and those above it, leave it: the
/// least of each one's limit less its use. The use leaves out the inactive file pages, which the
/// kernel drops before it kills anything. Nothing where no cgroup limits memory.
std::optional<std::size_t> cgroupRoom() {
  std::optional<std::size_t> least;
  for (const bool v2 : {true, false}) {
    const auto group = cgroupOf("memory", v2);
    if (!group) continue;
    const auto& [folder, top] = *group;
    for (std::filesystem::path at = folder;; at = at.parent_path()) {
      const auto limit = bytesIn(firstLine(at / (v2 ? "memory.max" : "memory.limit_in_bytes")));
      const auto use = bytesIn(firstLine(at / (v2 ? "memory.current" : "memory.usage_in_bytes")));
      // v1 says "no limit" with the largest multiple of the page size.
      if (limit && use && *limit < (std::size_t{1} << 62)) {
        const std::size_t cache = std::min(
            *use, statistic(at / "memory.stat", v2 ? "inactive_file" : "total_inactive_file"));
        const std::size_t room = *limit - std::min(*limit, *use - cache);
        least = std::min(least.value_or(room), room);
      }
      if (at == top || !at.has_relative_path()) break;
    }
  }
  return least;
}

/// The CPU time that the cgroups of the process, its own and those above it, allow it, in cores,
/// a share of one counted as a whole one: the least of each one's quota over its period (v2's
/// cpu.max, "max" for none; v1's cpu.cfs_quota_us, -1 for none, over cpu.cfs_period_us). Nothing
/// where no cgroup holds the process to a quota.
std::optional<int> cgroupCores() {
  std::optional<int> least;
  for (const bool v2 : {true, false}) {
    const auto group = cgroupOf("cpu", v2);
    if (!group) continue;
    const auto& [folder, top] = *group;
    for (std::filesystem::path at = folder;; at = at.parent_path()) {
      std::optional<std::size_t> quota, period;
      if (v2) {
        std::istringstream max(firstLine(at / "cpu.max").value_or(""));
        std::string first, second;
        max >> first >> second;
        quota = bytesIn(first);
        period = bytesIn(second);
      } else {
        quota = bytesIn(firstLine(at / "cpu.cfs_quota_us"));  // -1 reads as no number
        period = bytesIn(firstLine(at / "cpu.cfs_period_us"));
      }
      if (quota && period && *period > 0) {
        const std::size_t whole = *quota / *period + (*quota % *period != 0);
        const int cores = static_cast<int>(std::clamp<std::size_t>(whole, 1, 1 << 20));
        least = std::min(least.value_or(cores), cores);
      }
      if (at == top || !at.has_relative_path()) break;
    }
  }
  return least;
}

/// The cores that the process may use: the CPUs that it may run on, and no more than its cgroups'
/// quotas of CPU time allow.
int usableCores() {
  const int cpus = usableCpus();
  const std::optional<int> quota = cgroupCores();
  return quota ? std::min(cpus, *quota) : cpus;
}

/// The ids of the process's threads, sorted; nothing without /proc.
std::vector<int> taskIds() {
  std::vector<int> ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string name = entry.path().filename().string();
    int id = 0;
    const auto [last, failed] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (failed == std::errc() && last == name.data() + name.size()) ids.push_back(id);
  }
  std::ranges::sort(ids);
  return ids;
}

/// Whether the thread is one of the rasterizers of Mesa's renderer, which names them llvmpipe-N
/// as they start.
bool isRasterizer(int task) {
  return firstLine(concat("/proc/self/task/", task, "/comm")).value_or("").starts_with("llvmpipe-");
}

/// The complaints that gather this thread's errors, if any do.
thread_local std::string* gathering = nullptr;

/// Prints as the window before it, and gives each error to the complaints of its thread.
class ComplaintsWindow : public vtkOutputWindow {
public:
  static ComplaintsWindow* New();
  vtkTypeMacro(ComplaintsWindow, vtkOutputWindow);

  void DisplayText(const char* text) override { printer_->DisplayText(text); }
  void DisplayErrorText(const char* text) override {
    if (gathering && gathering->empty()) *gathering = text;
    printer_->DisplayErrorText(text);
  }
  void DisplayWarningText(const char* text) override { printer_->DisplayWarningText(text); }
  void DisplayGenericWarningText(const char* text) override {
    printer_->DisplayGenericWarningText(text);
  }
  void DisplayDebugText(const char* text) override { printer_->DisplayDebugText(text); }

  vtkSmartPointer<vtkOutputWindow> printer_;
};

vtkStandardNewMacro(ComplaintsWindow);

/// VTK's words, without the file, line and object that it puts before them.
std::string_view withoutPlace(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  text = text.substr(std::min(text.size(), text.rfind('\n') + 1));
  const std::size_t object = text.find("): ");
  return object == std::string_view::npos ? text : text.substr(object + 3);
}

}  // namespace

int preferredRendererThreads() {
  // A rasterizer a core, as Mesa's own default, and none where there is one core, where the draw
  // runs on the thread that draws.
  const int cores = usableCores();
  return cores > 1 ? std::min(cores, static_cast<int>(mostRendererThreads)) : 0;
}

int rendererThreads(const char* chosen) {
  const int cpus = usableCpus();
  long threads = cpus > 1 ? cpus : 0;
  if (chosen) {
    char* end = nullptr;
    const long read = std::strtol(chosen, &end, 0);
    if (end != chosen) threads = read;
  }
  // Mesa keeps it as an unsigned int, so that -1 is the most that it starts.
  return static_cast<int>(std::min(static_cast<unsigned>(threads), mostRendererThreads));
}

DrawingRoom::DrawingRoom(int width, int height, bool newScreen) {
  const bool mapped = !newScreen || mappedRenderer();
  // A screen's threads, its shader cache's one among them, start with its first context; the
  // contexts after it share them.
  // Where malloc is held to a few arenas, the threads share those that there are.
  const int arenas = allocatorArenas();
  const auto [live, most] = [] {
    ScreenThreads& threads = screenThreads();
    const std::lock_guard hold(threads.lock);
    return std::pair(threads.live, threads.most);
  }();
  const auto space = [&](int threads) {
    const int started = newScreen ? threads + 1 : 0;
    const int unheld = started - (most - live);
    const int heaps = arenas > 0 ? std::min(unheld, arenas - 1 - most) : unheld;
    return (mapped ? 0 : rendererSpace) + contextSpace +
           pixelSpace * static_cast<std::size_t>(width) * height +
           (defaultStack() + threadSpace) * started + heapSpace * std::max(0, heaps);
  };
  // The kernel charges a memory cgroup for the pages that the threads touch, not for the stacks
  // and arenas that they reserve.
  const std::optional<std::size_t> room = cgroupRoom();
  const auto fits = [&](int threads) {
    return mappable(space(threads)) && (!room || space(0) <= *room);
  };
  const char* const chosen = std::getenv("LP_NUM_THREADS");
  // Mesa's renderer, for each thread that it cannot start, waits for ever for it; its shader cache
  // does without its own. One thread that can be started is left for the application's next
  // operation. Of the memory that can be had, the threads take no more than leaves room to draw.
  int threads = 0;
  if (newScreen && !chosen) {
    const int wanted = preferredRendererThreads();
    const int startable = startableThreads(2 * wanted + 1);
    int each = std::clamp((startable - 1) / 2, 0, wanted);
    while (each > 0 && !fits(2 * each)) --each;
    setenv("LP_NUM_THREADS", std::to_string(each).c_str(), 1);
    setThreads_ = true;
    threads = 2 * each;
  } else if (newScreen) {
    threads = 2 * rendererThreads(chosen);
  }
  try {
    // A thread that cannot be started for want of address space for its stack is memory that ran
    // short, which the check after this one tells. Threads chosen here were counted as they were.
    if (chosen && threads > 0 && mappable(space(threads))) {
      const int startable = startableThreads(threads + 1);
      if (startable <= threads) {
        const std::string read = std::to_string(threads / 2), given = chosen ? chosen : read;
        throw ErrResourceShortage(
            concat("Drawing needs ", threads + 1, " threads (", threads,
                   " of them Mesa's, LP_NUM_THREADS=", given,
                   given == read ? "" : concat(", which Mesa reads as ", read), "), and only ",
                   startable, " can be started"));
      }
    }
    if (!mappable(space(threads))) {
      throw ErrResourceShortage(concat("Not enough memory to draw a picture of ", width, " by ",
                                       height, " pixels, which takes about ", space(threads) / MiB,
                                       " MiB of address space, more than the process has free"));
    }
    if (room && space(0) > *room) {
      throw ErrResourceShortage(concat("Not enough memory to draw a picture of ", width, " by ",
                                       height, " pixels, which takes about ", space(0) / MiB,
                                       " MiB, where the memory cgroup leaves ", *room / MiB,
                                       " MiB"));
    }
  } catch (...) {
    if (setThreads_) unsetenv("LP_NUM_THREADS");
    throw;
  }
  threads_ = newScreen ? threads + 1 : 0;
  rasterizers_ = threads / 2;
  if (rasterizers_ > 0) tasksBefore_ = taskIds();
}

void DrawingRoom::confirmRasterizers() const {
  if (rasterizers_ == 0 || tasksBefore_.empty()) return;  // none asked, or no /proc to count them
  // Screens are made and closed one at a time, so a new rasterizer is this screen's. Each names
  // itself as it starts, a moment after Mesa started it; one that never started never will.
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int started = 0;
  for (;;) {
    std::vector<int> added;
    std::ranges::set_difference(taskIds(), tasksBefore_, std::back_inserter(added));
    started = static_cast<int>(std::ranges::count_if(added, isRasterizer));
    if (started >= rasterizers_) return;
    // Too few new threads of any name: the rest never started.
    if (static_cast<int>(added.size()) < rasterizers_) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(200us);
  }
  throw ErrResourceShortage(concat("Drawing needs ", threads_, " threads (", threads_ - 1,
                                   " of them Mesa's, LP_NUM_THREADS=", rasterizers_, "), and only ",
                                   started, " of its ", rasterizers_,
                                   " rasterizers could be started"));
}

// It is in the environment only while a screen is made, which is rare, and glibc moves no other
// variable's memory to take it out: a thread that reads the environment meanwhile may miss a
// variable for that moment, and a child forked meanwhile by another thread inherits it.
DrawingRoom::~DrawingRoom() {
  if (setThreads_) unsetenv("LP_NUM_THREADS");
}

void DrawingRoom::made() const {
  {
    ScreenThreads& threads = screenThreads();
    const std::lock_guard hold(threads.lock);
    threads.live += threads_;
    threads.most = std::max(threads.most, threads.live);
  }
  if (threads_ > 0) {
    ++liveScreens;
    static std::once_flag once;
    std::call_once(once, [] { on_exit(&leaveBeforeMesa, nullptr); });
  }
  if (const auto path = mappedRenderer()) {
    dlopen(path->c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

void DrawingRoom::closed(int threads) {
  if (threads > 0) --liveScreens;
  ScreenThreads& counted = screenThreads();
  const std::lock_guard hold(counted.lock);
  counted.live -= threads;
}

void DrawingRoom::afterForkInChild() {
  if (liveScreens.load() > 0) forkedBesideScreens = true;
}

DrawingComplaints::DrawingComplaints() : outer_(gathering) {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto window = vtkSmartPointer<ComplaintsWindow>::New();
    window->printer_ = vtkOutputWindow::GetInstance();
    vtkOutputWindow::SetInstance(window);
  });
  gathering = &first_;
}

DrawingComplaints::~DrawingComplaints() { gathering = outer_; }

void DrawingComplaints::check() const {
  if (first_.empty()) return;
  throw ErrResourceShortage(concat("Cannot draw the picture: ", withoutPlace(first_)));
}

}  // namespace zem
