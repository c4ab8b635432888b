#include "common/IO/guardedwindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

// GLEW's header before any other of GL's.
#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkRect.h>
#include <vtkXOpenGLRenderWindow.h>
#include <vtk_glew.h>
// After GLEW's, which stands in for GL's own header.
#include <GL/glx.h>

#include "common/IO/displayconnection.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

class GuardedRenderWindow : public vtkXOpenGLRenderWindow {
public:
  static GuardedRenderWindow* New();
  vtkTypeMacro(GuardedRenderWindow, vtkXOpenGLRenderWindow);

  /// A draw on a lost connection draws nothing, and Mesa would ask the server for the drawable's
  /// size as it begins.
  void Render() override {
    if (!lost()) vtkXOpenGLRenderWindow::Render();
  }

  /// Never made current again, nor speaking to its connection, which may close. Its context goes,
  /// with its memory, at once: current nowhere, it is freed without a word to the server.
  void forsake() {
    if (forsaken_) return;
    if (vtkXOpenGLRenderWindow::IsCurrent()) loseCurrent();
    forsaken_ = true;
    auto* const display = static_cast<Display*>(GetGenericDisplayId());
    if (auto* const context = static_cast<GLXContext>(GetGenericContext()); display && context) {
      glXDestroyContext(display, context);
    }
  }

  void MakeCurrent() override {
    if (forsaken_) return loseCurrent();
    vtkXOpenGLRenderWindow::MakeCurrent();
  }
  bool IsCurrent() override { return !forsaken_ && vtkXOpenGLRenderWindow::IsCurrent(); }
  void ReleaseCurrent() override {
    if (!forsaken_) vtkXOpenGLRenderWindow::ReleaseCurrent();
  }
  void PushContext() override {
    if (!forsaken_) return vtkXOpenGLRenderWindow::PushContext();
    pushed_.push_back({glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentContext()});
    loseCurrent();
  }
  void PopContext() override {
    if (!forsaken_) return vtkXOpenGLRenderWindow::PopContext();
    if (pushed_.empty()) return;
    const Current before = pushed_.back();
    pushed_.pop_back();
    if (before.context) glXMakeCurrent(before.display, before.drawable, before.context);
  }

  using vtkXOpenGLRenderWindow::GetZbufferData;
  int GetZbufferData(int x1, int y1, int x2, int y2, float* depths) override {
    if (!lost()) return vtkXOpenGLRenderWindow::GetZbufferData(x1, y1, x2, y2, depths);
    const std::size_t count = static_cast<std::size_t>(std::abs(x2 - x1) + 1) *
                              static_cast<std::size_t>(std::abs(y2 - y1) + 1);
    std::fill_n(depths, count, 1.0f);
    return VTK_ERROR;
  }

protected:
  GuardedRenderWindow() { AddObserver(vtkCommand::ExitEvent, this, &GuardedRenderWindow::refuse); }

  /// A window whose server went as it was made is not made current: Mesa would then read the
  /// replies that a broken connection never gave as though they had come, and end the process.
  void CreateAWindow() override {
    vtkXOpenGLRenderWindow::CreateAWindow();
    checkDisplay(GetGenericDisplayId());
  }

  int ReadPixels(const vtkRecti& rect, int front, int format, int type, void* data,
                 int right) override {
    if (!lost()) return vtkXOpenGLRenderWindow::ReadPixels(rect, front, format, type, data, right);
    const std::size_t components = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
    const std::size_t bytes = type == GL_FLOAT ? sizeof(float) : 1;
    const std::size_t count =
        static_cast<std::size_t>(rect.GetWidth()) * static_cast<std::size_t>(rect.GetHeight());
    if (format == GL_DEPTH_COMPONENT && type == GL_FLOAT) {
      std::fill_n(static_cast<float*>(data), count, 1.0f);
    } else {
      std::memset(data, 0, count * components * bytes);
    }
    return VTK_ERROR;
  }

private:
  struct Current {
    Display* display;
    GLXDrawable drawable;
    GLXContext context;
  };

  bool lost() { return lostDisplay(GetGenericDisplayId()); }

  /// Leaves no context current on the thread, whichever window's it was.
  static void loseCurrent() {
    if (glXGetCurrentContext()) glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
  }

  /// VTK raises ExitEvent where it would end the process: as it makes the window, when the
  /// connection answers no query for GLX, which is how one whose server went then answers. It
  /// unwinds through VTK's own code alone, back to the making of the window.
  void refuse() {
    checkDisplay(GetGenericDisplayId());  // throws where the server has gone
    throw ErrResourceShortage("Drawing needs an X display with the GLX extension");
  }

  bool forsaken_ = false;
  std::vector<Current> pushed_;  // the thread's contexts before each PushContext()
};

vtkStandardNewMacro(GuardedRenderWindow);

}  // namespace

vtkSmartPointer<vtkRenderWindow> newRenderWindow() {
  return vtkSmartPointer<GuardedRenderWindow>::New();
}

void forsakeWindow(vtkRenderWindow& window) {
  if (auto* const guarded = GuardedRenderWindow::SafeDownCast(&window)) guarded->forsake();
}

}  // namespace zem
