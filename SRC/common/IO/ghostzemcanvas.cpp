// The canvas's window, layers and views.
#include "common/IO/ghostzemcanvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <pthread.h>
#include <vtkAxesActor.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLState.h>
#include <vtkPlanes.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSSAAPass.h>
#include <vtkScalarBarActor.h>
#include <vtk_glew.h>

#include "common/IO/drawingroom.h"
#include "common/IO/gridsourcebase.h"
#include "common/IO/guardedwindow.h"
#include "common/IO/imageformat.h"
#include "common/IO/layers/canvaslayer.h"
#include "common/IO/vtkutils.h"
#include "common/runtime/parallel.h"
#include "common/runtime/zemcerr.h"

namespace zem {

namespace {

/// Held over the windows of saves as they are lent and given back, while Mesa makes a screen, and
/// over every draw in a canvas's own window.
SLock drawingLock;

/// Held by each draw that lays out text (a caption, a label of the axes, a colour bar): FreeType's
/// caches, which VTK keeps one of for the process, take no lock, and two threads that drew text in
/// two windows at once broke them. Other draws go on beside it.
std::mutex textLock;

/// Whether the renderer's props, as they stand, lay out text when they are drawn.
bool drawsText(vtkRenderer& renderer) {
  vtkCollectionSimpleIterator at;
  vtkPropCollection& props = *renderer.GetViewProps();
  props.InitTraversal(at);
  while (vtkProp* prop = props.GetNextProp(at)) {
    if (!prop->GetVisibility()) continue;
    if (prop->IsA("vtkActor2D")) return true;  // text, captions and colour bars
    if (auto* axes = vtkAxesActor::SafeDownCast(prop); axes && axes->GetAxisLabels()) return true;
  }
  return false;
}

/// The text lock, where the renderer's draw lays out text.
std::unique_lock<std::mutex> textLockFor(vtkRenderer& renderer) {
  return drawsText(renderer) ? std::unique_lock(textLock) : std::unique_lock<std::mutex>();
}

/// A viewport keeps the window size and viewport of its last aspect, and works it out again only
/// when they change; a new renderer's are whatever its memory held before. A renderer freed at the
/// same address, in a window of the same size, left the next one's aspect at 1, and so the camera
/// that the first reset of the view placed framed the scene as if the window were square. The
/// aspect is worked out once, for a viewport that is never drawn, so that the next one is anew.
void forgetLastAspect(vtkRenderer& renderer) {
  double viewport[4];
  renderer.GetViewport(viewport);
  renderer.SetViewport(0, 0, 0.5, 0.25);
  renderer.ComputeAspect();
  renderer.SetViewport(viewport);
}

/// Held shared by each save over its draw in a window of saves, which takes no drawing lock, and
/// alone, with the drawing lock, while a window, a context or a connection is made or closed:
/// Mesa and Xlib making or ending a screen while another thread drew in a context of its own
/// corrupted the heap. Writers go first, or saves on many threads would keep a window from closing.
class ScreenLock {
public:
  ScreenLock() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
  }
  ScreenLock(const ScreenLock&) = delete;
  ScreenLock& operator=(const ScreenLock&) = delete;

  void draw() { pthread_rwlock_rdlock(&lock_); }
  void drawn() { pthread_rwlock_unlock(&lock_); }

  /// For a `ScreenChange`: a change within a change holds nothing more.
  void change() {
    if (changing_++ == 0) pthread_rwlock_wrlock(&lock_);
  }
  void changed() {
    if (--changing_ == 0) pthread_rwlock_unlock(&lock_);
  }

private:
  pthread_rwlock_t lock_;
  static thread_local int changing_;
};

thread_local int ScreenLock::changing_ = 0;

ScreenLock& screenLock = *new ScreenLock;  // outlives every canvas

/// Under the drawing lock, for a window, context or connection that is made or closed.
class ScreenChange {
public:
  ScreenChange() { screenLock.change(); }
  ~ScreenChange() { screenLock.changed(); }
  ScreenChange(const ScreenChange&) = delete;
  ScreenChange& operator=(const ScreenChange&) = delete;
};

}  // namespace

/// An off-screen window in which canvases without a display of their own are saved: one X
/// connection, one GL context and one screen of Mesa's threads. A save makes it, the next ones keep
/// it, so that a save costs its draw only and maps no more memory. A canvas's renderer stays in it
/// from its first save there, with what it holds in the context, and is drawn only while its canvas
/// is saved; it leaves, freeing that, when the canvas goes, or draws in a window of its own, or the
/// window goes. It changes under the drawing lock, and draws without it while it is lent to a save,
/// but not while any window, context or connection is made or closed (`ScreenChange`).
class GhostZEMCanvas::SharedWindow {
public:
  /// Puts the canvas's renderer into the window, which takes the canvas's size and settings, with
  /// the context made where it was not and current on this thread. Throws ErrResourceShortage, and
  /// makes nothing, where the context cannot be had.
  void enter(GhostZEMCanvas& canvas) {
    if (lost()) drop();
    const ICoord3D size = canvas.get_size();
    if (window_ && (size[0] != width_ || size[1] != height_)) {
      // Frame buffers of another size; where they do not fit, the context goes, and the
      // renderers' memory with it.
      try {
        const DrawingRoom room(size[0], size[1], false);
      } catch (const ErrResourceShortage&) {
        release();
      }
    }
    if (!window_) make(size[0], size[1]);
    window_->MakeCurrent();
    if (!hosts(canvas)) {
      canvas.renderWindow_->RemoveRenderer(canvas.renderer_);
      window_->AddRenderer(canvas.renderer_);
      guests_.push_back(&canvas);
    }
    canvas.renderer_->DrawOn();
    window_->SetSize(size[0], size[1]);
    window_->SetMultiSamples(canvas.renderWindow_->GetMultiSamples());
    width_ = size[0];
    height_ = size[1];
  }

  vtkRenderWindow& window() const { return *window_; }
  bool hosts(const GhostZEMCanvas& canvas) const {
    return std::ranges::find(guests_, &canvas) != guests_.end();
  }
  bool made() const { return window_ != nullptr; }
  /// Whether the X server of the window's connection has gone.
  bool lost() const { return window_ && lostDisplay(display_.get()); }

  /// The context is current on no thread after a draw, so that any thread may draw next.
  void pause(GhostZEMCanvas& canvas) {
    if (!window_) return;
    // Each guest is drawn only during its own save, and only its saver switches it.
    canvas.renderer_->DrawOff();
    window_->ReleaseCurrent();
  }
  /// Whether, made, it left the process fewer threads than Mesa's that it holds.
  bool scarce() const { return window_ && scarce_; }

  /// A save of the canvas waits to take its renderer elsewhere: the save that has the window now
  /// gives it back to the canvas as it ends.
  void evict(GhostZEMCanvas& canvas) {
    if (std::ranges::find(evicted_, &canvas) == evicted_.end()) evicted_.push_back(&canvas);
  }
  /// By the save that has the window, with its context current, as it gives the window back.
  void leaveEvicted() {
    while (!evicted_.empty()) leave(*evicted_.back());
  }

  /// Gives the canvas's renderer, if it is here, back to the canvas's own window.
  void leave(GhostZEMCanvas& leaving) {
    std::erase(evicted_, &leaving);
    const auto guest = std::ranges::find(guests_, &leaving);
    if (guest == guests_.end()) return;
    if (lost()) return drop();
    guests_.erase(guest);
    window_->MakeCurrent();
    window_->RemoveRenderer(leaving.renderer_);
    // Hidden annotations keep what they drew with here; freed later, they would make this context
    // current on their thread, or find the window closing.
    leaving.axes_->ReleaseGraphicsResources(window_);
    leaving.contourMap_->ReleaseGraphicsResources(window_);
    leaving.renderer_->DrawOn();
    leaving.renderWindow_->AddRenderer(leaving.renderer_);
    // The supersampling pass would keep a program of this context, and fail to draw in the next.
    // The old one frees the rest of what it drew with here while this context is current.
    if (leaving.antiAliased_) leaving.renewPass();
    window_->ReleaseCurrent();
  }

  /// Gives every renderer back.
  void empty() {
    while (!guests_.empty()) leave(*guests_.back());
  }

  /// Closes the window, its context and its connection, and so ends Mesa's threads for them.
  void release() {
    if (!window_) return;
    if (lost()) return drop();
    const ScreenChange change;
    empty();
    window_->Finalize();
    window_ = nullptr;
    display_.reset();
    DrawingRoom::closed(threads_);
  }

  /// In a child of fork, once every renderer has gone back: the window, its context and its
  /// connection are the parent's, never to be used here, nor closed, which would speak to the
  /// server on the parent's socket.
  void forsake() {
    if (!window_) return;
    window_->Register(nullptr);  // never finalized here
    window_ = nullptr;
    display_.reset();  // closes only the descriptor
  }

  /// Once the X server has gone: the renderers go back to their canvases, and the window and its
  /// context are left as they are, never to be finalized, which would make the context current and
  /// ask the server for the window's size. The connection's closing ends Mesa's screen for it and
  /// the screen's threads: while no save draws, as Mesa ends a screen.
  void drop() {
    if (!window_) return;
    const ScreenChange change;
    // Where it is current on this thread; Mesa lets go of a direct context without a word to the
    // server. What the renderers hold in it is then freed in no context, which does nothing.
    window_->ReleaseCurrent();
    for (GhostZEMCanvas* guest : guests_) {
      window_->RemoveRenderer(guest->renderer_);
      guest->renderer_->DrawOn();
      guest->renderWindow_->AddRenderer(guest->renderer_);
      if (guest->antiAliased_) guest->renewPass();
    }
    guests_.clear();
    evicted_.clear();
    window_->Register(nullptr);  // never finalized
    forsakeWindow(*window_);
    window_ = nullptr;
    display_.reset();
    DrawingRoom::closed(threads_);
  }

  bool lent = false;  // to a save, which draws in it

private:
  void make(int width, int height) {
    const ScreenChange change;
    display_ = openDisplay();
    auto window = newRenderWindow();
    window->OffScreenRenderingOn();
    window->SetDisplayId(display_.get());
    window->SetSize(width, height);
    try {
      const DrawingRoom room(width, height, true);
      threads_ = room.threads();
      fetchConfigurations(display_.get());
      const DrawingComplaints complaints;
      static_cast<vtkOpenGLRenderWindow&>(*window).Initialize();
      try {
        complaints.check();
        room.confirmRasterizers();  // which drew nothing, and so waits for none
      } catch (...) {
        if (!lostDisplay(display_.get())) window->Finalize();
        throw;
      }
      room.made();
    } catch (...) {
      // One whose server went as it was made is left as it is, as drop() leaves one.
      if (lostDisplay(display_.get())) {
        window->Register(nullptr);
        forsakeWindow(*window);
      }
      window = nullptr;
      display_.reset();
      throw;
    }
    window_ = window;
    width_ = width;
    height_ = height;
    scarce_ = startableThreads(threads_ + 1) <= threads_;
  }

  DisplayConnection display_;  // outlives the window
  vtkSmartPointer<vtkRenderWindow> window_;
  std::vector<GhostZEMCanvas*> guests_;   // whose renderers are in the window
  std::vector<GhostZEMCanvas*> evicted_;  // guests to be given back when the save in it ends
  int width_ = 0, height_ = 0;
  int threads_ = 0;  // Mesa's, for the window's screen
  bool scarce_ = false;
};

/// The windows of saves of the process. A save borrows the window that holds its canvas's
/// renderer, or else one that no save has, or else, while Mesa's threads and memory for it can be
/// had, a new one: saves on several threads draw at once, each in a context and on a screen of its
/// own. Where another save has the window that holds the renderer, the save waits only for that
/// one's draw to end, which gives the renderer back, and takes it into another window, or into that
/// one where no other can be had. A save waits for any window where no new one can be had. All
/// under the drawing lock.
///
/// A child of fork has none of Mesa's threads for the windows' contexts, and shares the sockets of
/// their connections with the parent, where Xlib speaks for the parent alone: the child leaves them
/// to the parent, and makes windows of its own at its saves.
class GhostZEMCanvas::SharedWindows {
public:
  /// Never destroyed: the windows' X connections and contexts would end after VTK's own objects.
  /// Made by the first canvas, after the locks that forks take, so that its handlers of forks run
  /// before the fork takes them; and under no lock, which a fork before those handlers would leave
  /// held in the child. By a once and not as a static of this function: a fork during the making,
  /// which the fork cannot wait for, as it registers the handlers, left the child waiting for ever
  /// for it, where the child's once makes it again, or registers the handlers that it lacks.
  static SharedWindows& instance() {
    static std::once_flag once;
    std::call_once(once, [] {
      if (!made_) {
        new SharedWindows;
      } else if (!registered_) {
        registerForForks();
      }
    });
    return *made_;
  }

  /// A window with the canvas's renderer in it, current on this thread, lent to this save until it
  /// is given back. Lets the drawing lock go while it waits. Throws ErrResourceShortage, and lends
  /// none, where none can be had.
  SharedWindow& lend(GhostZEMCanvas& canvas) {
    const SharedWindow* left = nullptr;  // which the renderer left for another
    for (;;) {
      SharedWindow* chosen = home(canvas);
      if (chosen && chosen->lent) {
        // The save that draws there gives the renderer back as it ends, and this one draws in
        // another window: saves that met in one window, as a thread drew all canvases first, draw
        // side by side from then on.
        chosen->evict(canvas);
        left = chosen;
        returned_.wait();
        continue;
      }
      if (!chosen) chosen = free(left);
      if (!chosen || !chosen->lent) {
        const bool added = !chosen;
        if (added) chosen = windows_.emplace_back(std::make_unique<SharedWindow>()).get();
        try {
          chosen->enter(canvas);
          chosen->lent = true;
          return *chosen;
        } catch (const ErrResourceShortage&) {
          prune();
          // Where no new window can be had, the one that the renderer left will do.
          const bool fallBack = added && left && holds(left);
          left = nullptr;
          if (fallBack) continue;
          if (!added || !lentAny()) {
            releaseScarce(1);
            throw;
          }
        }
      }
      returned_.wait();
    }
  }

  /// Ends a save's loan. The window closes after a draw that ran short: it gives back the room
  /// that it holds.
  void giveBack(SharedWindow& window, GhostZEMCanvas& canvas, bool failed) {
    if (failed || window.lost()) {
      window.release();
    } else {
      window.leaveEvicted();
      window.pause(canvas);
    }
    window.lent = false;
    releaseScarce(0);
    prune();
    returned_.broadcast();
  }

  /// Gives the canvas's renderer back to the canvas's own window, once its window of saves is not
  /// lent.
  void leave(GhostZEMCanvas& canvas) {
    while (SharedWindow* window = home(canvas)) {
      if (!window->lent) return window->leave(canvas);
      returned_.wait();
    }
  }

  /// Closes the windows that no save has, and so ends their threads and gives back their memory.
  void release() {
    for (const auto& window : windows_) {
      if (!window->lent) window->release();
    }
    prune();
  }

  std::vector<GhostZEMCanvas*> canvases;  // that live

  /// Counts a save, while it lives, among those on their way to a loan: waiting for the lock or
  /// for a window.
  class Seeking {
  public:
    Seeking() { ++instance().seeking_; }
    ~Seeking() { --instance().seeking_; }
    Seeking(const Seeking&) = delete;
    Seeking& operator=(const Seeking&) = delete;
  };

private:
  SharedWindows() {
    made_ = this;
    registerForForks();
  }

  static void registerForForks() {
    pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild);
    registered_ = true;
  }

  // Set by the making, between whose steps a fork may come: see instance().
  static inline std::atomic<SharedWindows*> made_ = nullptr;
  static inline std::atomic<bool> registered_ = false;

  /// No save draws across a fork, and the renderers go back to their canvases first, with what
  /// they held in the contexts: in the child, freeing or drawing them would make those current.
  static void beforeFork() {
    drawingLock.acquire();
    SharedWindows& shared = *made_;
    shared.returned_.waitUntil([&] { return !shared.lentAny(); });
    for (const auto& window : shared.windows_) window->empty();
    lockConnections();
  }
  static void afterForkInParent() {
    unlockConnections();
    drawingLock.release();
  }
  /// A draw that another thread holds a canvas for across the fork waits for the drawing lock or
  /// for a window, or has not begun or has given its window back, and reads the scene only: in the
  /// child, where that thread is not, the canvas is whole, and draws again. A call that held the
  /// scene to change it may have been half way through.
  static void afterForkInChild() {
    registered_ = true;  // as these handlers are, though the fork came before the making said so
    DrawingRoom::afterForkInChild();
    unlockConnections();
    SharedWindows& shared = *made_;
    for (const auto& window : shared.windows_) window->forsake();
    shared.windows_.clear();
    shared.seeking_ = 0;  // the parent's threads that sought a window are not here
    for (GhostZEMCanvas* canvas : shared.canvases) {
      if (canvas->renderLock_.tryAcquire()) {
        canvas->renderLock_.release();
      } else {
        std::construct_at(&canvas->renderLock_);
      }
      if (canvas->sceneLock_->renewAfterFork()) canvas->sceneLock_->refuseAfterFork("The canvas");
    }
    drawingLock.release();
  }

  SharedWindow* home(const GhostZEMCanvas& canvas) const {
    const auto found =
        std::ranges::find_if(windows_, [&](const auto& w) { return w->hosts(canvas); });
    return found == windows_.end() ? nullptr : found->get();
  }
  /// One that no save has, but `left`, made before if there is one.
  SharedWindow* free(const SharedWindow* left) const {
    SharedWindow* found = nullptr;
    for (const auto& window : windows_) {
      if (window.get() != left && !window->lent && (!found || (window->made() && !found->made()))) {
        found = window.get();
      }
    }
    return found;
  }
  bool holds(const SharedWindow* window) const {
    return std::ranges::any_of(windows_, [&](const auto& w) { return w.get() == window; });
  }
  bool lentAny() const {
    return std::ranges::any_of(windows_, [](const auto& window) { return window->lent; });
  }
  /// Windows that left the process short of threads go once no save has a window or seeks one,
  /// but the `failing` one that is on its way out: the application's next operation needs those
  /// threads more. Until then the next saves take them as they are, for closing one and making
  /// another waits for every draw.
  void releaseScarce(int failing) {
    if (lentAny() || seeking_.load() != failing) return;
    if (std::ranges::none_of(windows_, [](const auto& window) { return window->scarce(); })) return;
    const ScreenChange change;  // one for them all, which no draw holds off
    for (const auto& window : windows_) {
      if (window->scarce()) window->release();
    }
    prune();
  }
  void prune() {
    std::erase_if(windows_, [](const auto& window) { return !window->lent && !window->made(); });
  }

  SCondition returned_{drawingLock};  // a window that a save had
  std::vector<std::unique_ptr<SharedWindow>> windows_;
  std::atomic<int> seeking_ = 0;
};

GhostZEMCanvas::Drawing::Drawing(GhostZEMCanvas& canvas, bool own)
    : canvas_(canvas), window_(canvas.renderWindow_) {
  SharedWindows& shared = SharedWindows::instance();
  if (canvas.display_ && openedHere(canvas.display_) && lostDisplay(canvas.display_.get())) {
    const KeyHolder key(drawingLock);
    canvas.forgetLostWindow();
    window_ = canvas.renderWindow_;
  }
  const bool newScreen = !canvas.renderWindow_->GetGenericDisplayId();
  if (!own && newScreen) {
    {
      const SharedWindows::Seeking seeking;
      const KeyHolder key(drawingLock);
      shared_ = &shared.lend(canvas);
      window_ = &shared_->window();
    }
    screenLock.draw();
    return;
  }
  key_.emplace(drawingLock);
  if (canvas.display_ && !openedHere(canvas.display_)) {
    throw ErrResourceShortage(
        "A canvas that has drawn in a window of its own in the process that forked this one cannot "
        "draw in this one");
  }
  shared.leave(canvas);
  if (newScreen) {
    const ScreenChange change;
    canvas.display_ = openDisplay();
    canvas.renderWindow_->SetDisplayId(canvas.display_.get());
  }
  try {
    try {
      canvas.makeOwnContext(newScreen);
    } catch (const ErrResourceShortage&) {
      if (lostDisplay(canvas.renderWindow_->GetGenericDisplayId())) throw;
      // The windows of saves give their room, and the context is tried once more.
      shared.release();
      canvas.makeOwnContext(newScreen);
    }
  } catch (...) {
    if (lostDisplay(canvas.renderWindow_->GetGenericDisplayId())) {
      // Its server went as the window was made: the next draw makes a new one.
      canvas.forgetLostWindow();
    } else if (newScreen) {
      // A screen that Mesa has not made must be counted when it is tried again.
      canvas.renderWindow_->SetDisplayId(static_cast<void*>(nullptr));
      canvas.display_.reset();
    }
    throw;
  }
}

GhostZEMCanvas::Drawing::~Drawing() {
  if (!shared_) return;
  screenLock.drawn();
  const KeyHolder key(drawingLock);
  SharedWindows::instance().giveBack(*shared_, canvas_, failed_);
}

GhostZEMCanvas::GhostZEMCanvas() {
  initialize_vtk();  // or the objects below would be unable to draw
  renderer_ = vtkSmartPointer<vtkRenderer>::New();
  renderWindow_ = newRenderWindow();
  renderWindow_->OffScreenRenderingOn();
  renderWindow_->AddRenderer(renderer_);
  renderWindow_->SetSize(1000, 1000);
  forgetLastAspect(*renderer_);
  viewRenderer_ = vtkSmartPointer<vtkRenderer>::New();
  viewRenderer_->SetRenderWindow(renderWindow_);
  forgetLastAspect(*viewRenderer_);
  planes_ = vtkSmartPointer<vtkPlanes>::New();
  makeAxes();
  makeContourMap();
  SharedWindows& shared = SharedWindows::instance();  // not under the drawing lock: see instance()
  const KeyHolder key(drawingLock);
  shared.canvases.push_back(this);
}

GhostZEMCanvas::~GhostZEMCanvas() {
  const NoCancellation noCancellation;  // closing the window waits for the X server
  std::optional<KeyHolder> key(std::in_place, drawingLock);
  SharedWindows& shared = SharedWindows::instance();
  shared.leave(*this);
  std::erase(shared.canvases, this);
  if (shared.canvases.empty()) shared.release();
  // A window of the process that forked this one is its own, with its context and its connection.
  if (display_ && (!openedHere(display_) || lostDisplay(display_.get()))) {
    renderWindow_->Register(nullptr);
    if (openedHere(display_)) forsakeWindow(*renderWindow_);  // whose screen ends
  }
  // A context or connection of its own goes while no save draws. Without them, the renderer and
  // its props, which hold nothing in any window of saves once they have left it, need no lock:
  // freeing them under it held off every save's loan and return.
  std::optional<ScreenChange> change;
  if (display_ || hasContext_) {
    change.emplace();
  } else {
    key.reset();
  }
  axes_ = nullptr;
  contourMap_ = nullptr;
  viewRenderer_ = nullptr;  // before the window that it points to
  renderer_ = nullptr;
  renderWindow_ = nullptr;
  display_.reset();
}

vtkRenderWindow& GhostZEMCanvas::renderWindow() const { return *renderWindow_; }

vtkRenderer& GhostZEMCanvas::viewRenderer() const {
  viewRenderer_->SetRenderWindow(renderWindow_);  // which a lost X server replaces
  viewRenderer_->SetViewport(renderer_->GetViewport());
  viewRenderer_->SetActiveCamera(&camera());
  return *viewRenderer_;
}

void GhostZEMCanvas::makeContext(bool newScreen) {
  const KeyHolder key(drawingLock);
  SharedWindows::instance().leave(*this);
  try {
    makeOwnContext(newScreen);
  } catch (const ErrResourceShortage&) {
    SharedWindows::instance().release();
    makeOwnContext(newScreen);
  }
}

void GhostZEMCanvas::makeOwnContext(bool newScreen) {
  if (hasContext_) return;
  const ICoord3D size = get_size();
  const DrawingRoom room(size[0], size[1], newScreen);
  const DrawingComplaints complaints;
  const ScreenChange change;
  if (newScreen) fetchConfigurations(renderWindow_->GetGenericDisplayId());
  static_cast<vtkOpenGLRenderWindow&>(*renderWindow_).Initialize();
  hasContext_ = true;
  try {
    complaints.check();
    if (newScreen) room.confirmRasterizers();
  } catch (...) {
    if (!lostDisplay(renderWindow_->GetGenericDisplayId())) releaseOwnContext();
    throw;
  }
  room.made();
}

void GhostZEMCanvas::forgetLostWindow() {
  // Mesa's screen for the connection ends.
  const ScreenChange change;
  const int* const size = renderWindow_->GetActualSize();  // asks the server nothing
  auto window = newRenderWindow();
  window->OffScreenRenderingOn();
  window->SetSize(size[0], size[1]);
  window->SetMultiSamples(renderWindow_->GetMultiSamples());
  renderWindow_->ReleaseCurrent();
  renderWindow_->RemoveRenderer(renderer_);
  window->AddRenderer(renderer_);
  renderWindow_->Register(nullptr);  // as a window of saves on a lost connection is
  forsakeWindow(*renderWindow_);
  renderWindow_ = window;
  display_.reset();
  hasContext_ = false;
  if (antiAliased_) renewPass();
}

void GhostZEMCanvas::releaseContext() {
  const KeyHolder key(drawingLock);
  SharedWindows::instance().leave(*this);
  releaseOwnContext();
}

void GhostZEMCanvas::leaveWindowOfSaves() {
  const KeyHolder key(drawingLock);
  SharedWindows::instance().leave(*this);
}

void GhostZEMCanvas::releaseOwnContext() {
  const ScreenChange change;
  renderWindow_->Finalize();
  hasContext_ = false;
  // The supersampling pass would keep a program of the old context, and fail to draw in the next.
  if (antiAliased_) renewPass();
}

void GhostZEMCanvas::render() {
  if (!exposed_) return;
  const NoCancellation noCancellation;
  const ReadingKey scene(*sceneLock_);
  const KeyHolder key(renderLock_);
  const Drawing drawing(*this, true);
  placeContourMap();
  const std::unique_lock text = textLockFor(*renderer_);
  renderWindow_->Render();
}

void GhostZEMCanvas::save_canvas(const std::string& filename, const ImageFormat& format) {
  const NoCancellation noCancellation;
  const ReadingKey scene(*sceneLock_);
  const KeyHolder key(renderLock_);
  refuseBeyondTheRenderer();
  Drawing drawing(*this, false);
  refuseBeyondTheContext(drawing.window());
  placeContourMap();
  const std::unique_lock text = textLockFor(*renderer_);
  const vtkSmartPointer<vtkImageData> picture = [&] {
    try {
      return format.drawCanvas(drawing.window());
    } catch (const ErrResourceShortage&) {
      drawing.failed();
      throw;
    }
  }();
  // A file that the process has no descriptor or memory for is no fault of the window, which is
  // kept.
  format.writePicture(*picture, filename);
}

namespace {

/// The supersampling pass draws into frame buffers this many times as wide and as tall as the
/// window, cut to whole pixels.
const double supersampling = std::sqrt(5.0);

/// The largest frame buffer, texture or viewport that a context of the renderer has told, or 0
/// before any has: the windows' contexts are all of the one renderer of the process's display.
std::atomic<int> toldBuffer = 0;

/// The most pixels a side of a frame buffer, texture or viewport that the window's context, current
/// on this thread, draws: beyond that a draw reads back none of the scene, and VTK says nothing of
/// it.
int largestBuffer(vtkRenderWindow& window) {
  vtkOpenGLState& state = *static_cast<vtkOpenGLRenderWindow&>(window).GetState();
  GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
  state.vtkglGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  state.vtkglGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  state.vtkglGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  return std::min({renderbuffer, texture, viewport[0], viewport[1]});
}

/// The most pixels a side of a picture where the buffers are at most `buffer` a side: fewer when
/// the picture is anti-aliased.
int largestSide(int buffer, bool antiAliased) {
  if (!antiAliased) return buffer;
  int side = static_cast<int>(buffer / supersampling);
  while (static_cast<int>((side + 1) * supersampling) <= buffer) ++side;
  while (side > 0 && static_cast<int>(side * supersampling) > buffer) --side;
  return side;
}

}  // namespace

void GhostZEMCanvas::refuseBeyondTheContext(vtkRenderWindow& window) const {
  window.MakeCurrent();
  const int buffer = largestBuffer(window);
  if (buffer <= 0) return;  // a context that is not current tells nothing
  toldBuffer.store(buffer, std::memory_order_relaxed);
  refuseBeyond(buffer);
}

void GhostZEMCanvas::refuseBeyondTheRenderer() const {
  if (const int buffer = toldBuffer.load(std::memory_order_relaxed)) refuseBeyond(buffer);
}

void GhostZEMCanvas::refuseBeyond(int buffer) const {
  const int largest = largestSide(buffer, antiAliased_);
  const ICoord3D size = get_size();
  if (std::max(size[0], size[1]) <= largest) return;
  throw ErrUserError(concat("Cannot draw a picture of ", size[0], " by ", size[1],
                            " pixels: the largest", antiAliased_ ? " anti-aliased" : "",
                            " picture that the renderer draws is ", largest, " by ", largest));
}

ICoord3D GhostZEMCanvas::get_size() const {
  const int* size = renderWindow_->GetSize();
  return {size[0], size[1], 0};
}

void GhostZEMCanvas::set_size(int width, int height) {
  // The X server answers a size beyond these by ending the process.
  if (std::min(width, height) < 1 || std::max(width, height) > 32767) {
    throw ErrUserError(concat("A canvas cannot be ", width, " by ", height, " pixels"));
  }
  renderWindow_->SetSize(width, height);
}

void GhostZEMCanvas::set_bgColor(const CColor& color) {
  renderer_->SetBackground(color.rgb().data());
}

void GhostZEMCanvas::setAntiAlias(bool on) {
  // The pass that goes frees what it drew with, which makes the context that it drew in current on
  // this thread: the renderer first leaves the window of saves, once no other save draws there, and
  // the canvas's own window changes while none of its draws runs.
  const KeyHolder key(drawingLock);
  SharedWindows::instance().leave(*this);
  // The supersampling pass draws without multisampling; a plain pass draws with what it had.
  if (on && !antiAliased_) plainMultiSamples_ = renderWindow_->GetMultiSamples();
  if (!on && antiAliased_) renderWindow_->SetMultiSamples(plainMultiSamples_);
  antiAliased_ = on;
  renewPass();
}

void GhostZEMCanvas::renewPass() {
  if (vtkRenderPass* old = renderer_->GetPass()) old->ReleaseGraphicsResources(renderWindow_);
  vtkNew<vtkRenderStepsPass> steps;
  if (antiAliased_) {
    vtkNew<vtkSSAAPass> supersampling;
    supersampling->SetDelegatePass(steps);
    renderer_->SetPass(supersampling);
    renderWindow_->SetMultiSamples(0);
  } else {
    renderer_->SetPass(steps);
  }
}

void GhostZEMCanvas::dumpProps() const {
  constexpr const char* heading = "GhostZEMCanvas::dumpProps: ";
  vtkPropCollection& props = *renderer_->GetViewProps();
  zemcerr << heading << "n=" << props.GetNumberOfItems() << std::endl;
  props.InitTraversal();
  while (vtkProp* prop = props.GetNextProp()) {
    const ZEMcerrIndent indent;
    zemcerr << heading << prop << ' ' << prop->GetClassName() << std::endl;
  }
  zemcerr << heading << "done" << std::endl;
}

void GhostZEMCanvas::removeLayer(const ZEMCanvasLayer& layer) {
  if (std::erase(layers_, &layer) == 0) throw ErrProgrammingError("Layer not found!");
  if (contourMapLayer_ == &layer) noContourMap();
}

void GhostZEMCanvas::keepDrawing(std::span<const vtkSmartPointer<GridSource>> sources) {
  leftSources_.insert(leftSources_.end(), sources.begin(), sources.end());
}

void GhostZEMCanvas::readHolds(ReachedHolds& holds) const {
  const ReadingKey scene(*sceneLock_);
  for (const ZEMCanvasLayer* layer : layers_) layer->readHolds(holds);
  for (const vtkSmartPointer<GridSource>& source : leftSources_) source->drawingHolds(holds);
}

bool GhostZEMCanvas::clipping() const {
  return !suppressedClip_ && std::ranges::any_of(clipPlanes_, &ClippingPlane::enabled);
}

vtkPlanes& GhostZEMCanvas::planes() const { return *planes_; }

View GhostZEMCanvas::get_view() const {
  const ICoord3D size = get_size();
  View view(get_camera_position(), get_camera_focal_point(), get_camera_view_up(),
            get_camera_view_angle(), size[0], size[1]);
  for (const ClippingPlane& plane : clipPlanes_) view.addClipPlane(plane);
  if (invertedClip_) view.invertClipOn();
  if (suppressedClip_) view.suppressClipOn();
  return view;
}

std::unique_ptr<View> GhostZEMCanvas::set_view(const View& view, bool clip) {
  const KeyHolder scene(*sceneLock_);  // the layers are clipped anew
  const KeyHolder key(viewLock_);
  auto former = std::make_unique<View>(get_view());
  if (*former == view) return nullptr;
  restore_view(view, clip, false);
  return former;
}

void GhostZEMCanvas::restore_view(const View& view, bool clip, bool resize) {
  if (resize && view.size_x > 0 && view.size_y > 0) set_size(view.size_x, view.size_y);
  view.setCamera(camera());
  if (!clip) return;

  invertedClip_ = view.invertedClip();
  suppressedClip_ = view.suppressedClip();
  if (clipPlanes_ != view.clipPlanes()) {  // touching planes_ has every layer clipped anew
    clipPlanes_ = view.clipPlanes();
    view.rebuildVtkPlanes(*planes_);
  }
  for (ZEMCanvasLayer* layer : layers_) layer->set_clipping(clipping(), invertedClip_);
}

}  // namespace zem
