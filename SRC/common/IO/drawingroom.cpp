#include "common/IO/drawingroom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <pthread.h>
#include <sys/mman.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Address space, as Debian 12's Mesa 22.3 and VTK 9.1 took it under a cap of 4 GiB. A screen maps
// the renderer and its compiler, which go again with the screen's connection: a save of 900 by 700
// pixels, anti-aliased, on a screen of its own and without threads, took 323 MiB more at its peak.
// A context took 17 MiB at 80 by 60 pixels, 61 MiB at 900 by 700 and 299 MiB at 2000 by 2000:
// about 70 bytes a pixel, for its frame buffers, the image read back and the picture. Each of
// Mesa's threads took 16 MiB, its stack and its share of the allocator's room.
constexpr std::size_t rendererSpace = 256 * MiB, contextSpace = 24 * MiB, pixelSpace = 72,
                      threadSpace = 8 * MiB;

void setRendererThreads(int threads) {
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}

/// Whether the user chose LP_NUM_THREADS, read before this process sets it.
bool userChoseThreads() {
  static const bool chosen = std::getenv("LP_NUM_THREADS") != nullptr;
  return chosen;
}

// Set as the library loads, while no other thread is likely to read the environment: a variable
// added later would move the others, under the feet of a thread that reads one. Changing its value
// later moves nothing.
[[maybe_unused]] const bool chosenAtLoad = [] {
  if (!userChoseThreads()) setRendererThreads(preferredRendererThreads);
  return true;
}();

/// Mesa's threads for a screen and for each context, as Mesa reads LP_NUM_THREADS.
int rendererThreads() {
  const char* const chosen = std::getenv("LP_NUM_THREADS");
  return chosen ? std::max(0, std::atoi(chosen))
                : static_cast<int>(std::thread::hardware_concurrency());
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

/// Whether Mesa's renderer is mapped already, by a screen that the process made before.
bool rendererMapped() {
  std::FILE* const maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps)) {
    found = std::strstr(line, "/dri/") && std::strstr(line, "_dri.so");
  }
  std::fclose(maps);
  return found;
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

void requireDrawingRoom(int width, int height, bool newScreen) {
  const bool mapped = !newScreen || rendererMapped();
  const auto space = [&](int threads) {
    return (mapped ? 0 : rendererSpace) + contextSpace +
           pixelSpace * static_cast<std::size_t>(width) * height +
           (defaultStack() + threadSpace) * threads;
  };
  // Mesa's renderer, for each thread that it cannot start, waits for ever for it; its shader cache
  // does without its own. One thread that can be started is left for the application's next
  // operation. Of the memory that can be had, the threads take no more than leaves room to draw.
  if (newScreen && !userChoseThreads()) {
    const int startable = startableThreads(2 * preferredRendererThreads + 1);
    int threads = std::clamp((startable - 1) / 2, 0, preferredRendererThreads);
    while (threads > 0 && !mappable(space(2 * threads))) --threads;
    setRendererThreads(threads);
  }
  const int threads = rendererThreads() * (newScreen ? 2 : 1);
  if (threads > 0) {
    const int startable = startableThreads(threads + 1);
    if (startable <= threads) {
      throw ErrResourceShortage(concat("Drawing needs ", threads + 1, " threads (", threads,
                                       " of them Mesa's, LP_NUM_THREADS=", rendererThreads(),
                                       "), and only ", startable, " can be started"));
    }
  }
  if (!mappable(space(threads))) {
    throw ErrResourceShortage(concat("Not enough memory to draw a picture of ", width, " by ",
                                     height, " pixels, which takes about ", space(threads) / MiB,
                                     " MiB of address space"));
  }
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
