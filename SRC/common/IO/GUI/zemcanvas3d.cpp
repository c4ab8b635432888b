#include "common/IO/GUI/zemcanvas3d.h"

#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <vtkRenderWindow.h>

#include "common/IO/GUI/gobjectapi.h"
#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/lock.h"
#include "common/runtime/reachedholds.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

// Filled by the first canvas whose imports succeed.
const GObjectApi* gobjectApi = nullptr;
void* gtkApi = nullptr;  // never called: that "gtk" has one is a condition of the canvas

/// The pointer of a PyCObject attribute that carries `tag`, or null. Only a table of ours is used,
/// since a foreign one would be called with a layout it does not have.
void* taggedTable(PyObject* object, const char* tag) {
  if (!object || !PyCObject_Check(object)) return nullptr;
  const char* description = static_cast<const char*>(PyCObject_GetDesc(object));
  if (!description || std::string(description) != tag) return nullptr;
  return PyCObject_AsVoidPtr(object);
}

void importGObject() {
  const PyRef module = PyRef::steal(PyImport_ImportModule("gobject"));
  if (!module) {
    if (!PyErr_Occurred())
      throwPythonError(PyExc_ImportError, "could not import gobject (no error given)");
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    const PyRef fetched[] = {PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback)};
    const PyRef repr = PyRef::steal(value ? PyObject_Repr(value) : nullptr);
    const char* const text = repr ? PyString_AsString(repr.get()) : nullptr;
    const std::string message =
        concat("could not import gobject (error was: ", text ? text : "<unprintable>", ")");
    PyErr_Clear();
    throwPythonError(PyExc_ImportError, message);
  }
  const PyRef table = PyRef::steal(PyObject_GetAttrString(module.get(), "_PyGObject_API"));
  PyErr_Clear();
  void* const api = taggedTable(table.get(), gobjectApiTag);
  if (!api)
    throwPythonError(PyExc_ImportError,
                     "could not import gobject (could not find _PyGObject_API object)");
  gobjectApi = static_cast<const GObjectApi*>(api);
}

void importGtk() {
  const PyRef module = PyRef::steal(PyImport_ImportModule("gtk"));
  if (!module) {
    PyErr_Clear();
    throwPythonError(PyExc_ImportError, "could not import gtk");
  }
  // What an import gives need not be a module: whatever stands in sys.modules comes back.
  PyObject* const table = PyModule_Check(module.get())
                              ? PyDict_GetItemString(PyModule_GetDict(module.get()), "_PyGtk_API")
                              : nullptr;
  if (!table || !PyCObject_Check(table))
    throwPythonError(PyExc_RuntimeError, "could not find _PyGtk_API object");
  gtkApi = PyCObject_AsVoidPtr(table);
}

/// Finds both tables on the first call that succeeds; until then every call tries anew.
void importInterfaces() {
  if (GhostZEMCanvas::initialized) return;
  const PyLock lock;
  importGObject();
  importGtk();
  GhostZEMCanvas::initialized = true;
}

/// What the table of events gives the callable for each kind of event.
struct EventCall {
  const char* name;
  double x = 0, y = 0;
  int button = 0, shift = 0, ctrl = 0;
};

/// Calls `callable`, if there is one, with the event. Python's errors are printed, not raised.
void send(const PyRef& callable, const EventCall& call) {
  if (!callable) return;
  const PyRef arguments = PyRef::steal(
      Py_BuildValue("sddiii", call.name, call.x, call.y, call.button, call.shift, call.ctrl));
  if (arguments && !PyRef::steal(PyObject_CallObject(callable.get(), arguments.get()))) {
    PyErr_Print();
  }
}

bool isShift(guint key) { return key == GDK_KEY_Shift_L || key == GDK_KEY_Shift_R; }
bool isControl(guint key) { return key == GDK_KEY_Control_L || key == GDK_KEY_Control_R; }

}  // namespace

ZEMCanvas3D::ZEMCanvas3D(bool fixCanvasScale)
    : mouse_(*this), scale_(fixCanvasScale ? 2 : 1), area_(nullptr) {
  importInterfaces();
  area_ = gtk_drawing_area_new();
  g_object_ref_sink(area_);
  connect("realize", G_CALLBACK(gtk_realize));
  connect("unrealize", G_CALLBACK(gtk_unrealize));
  connect("expose_event", G_CALLBACK(gtk_expose));
  connect("configure_event", G_CALLBACK(gtk_configure));
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                                   GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
  show();
}

ZEMCanvas3D::~ZEMCanvas3D() {
  for (const gulong handler : handlers_) {
    // A destroyed widget has dropped its handlers already.
    if (g_signal_handler_is_connected(area_, handler)) g_signal_handler_disconnect(area_, handler);
  }
  if (pendingRedraw_) g_source_remove(pendingRedraw_);
  if (filtering_) gdk_window_remove_filter(nullptr, exposeFilter, this);
  unrealize();
  g_object_unref(area_);
}

void ZEMCanvas3D::connect(const char* signal, GCallback handler) {
  handlers_.push_back(g_signal_connect(area_, signal, handler, this));
}

void ZEMCanvas3D::show() { gtk_widget_show_all(area_); }

PyRef ZEMCanvas3D::widget() {
  const PyLock lock;
  return checked(gobjectApi->wrap(G_OBJECT(area_)));
}

void ZEMCanvas3D::set_mouse_callback(PyRef callable) {
  const PyLock lock;
  if (!callable_) connect("event", G_CALLBACK(mouse_event));
  callable_ = std::move(callable);
}

void ZEMCanvas3D::realize() {
  if (realized_) return;
  gtk_widget_realize(area_);
  GdkWindow* const parent = gtk_widget_get_parent_window(area_);
  const KeyHolder key(renderLock());
  vtkRenderWindow& window = renderWindow();
  // A window that has drawn off-screen holds X resources that do not match the new parent.
  releaseContext();
  window.OffScreenRenderingOff();
  // On GDK's own connection, so that the filter below sees the Expose of VTK's child window.
  window.SetDisplayId(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(parent)));
  // VTK takes the X window's number as a pointer.
  window.SetParentId(
      reinterpret_cast<void*>(GDK_WINDOW_XID(parent)));  // NOLINT(performance-no-int-to-ptr)
  // Makes VTK's child window now, so that the filter and the input shape can know it. Mesa makes
  // its screen for GDK's connection with the first.
  static bool screenMade = false;
  makeContext(!screenMade);
  screenMade = true;
  // Pointer events pass through VTK's window to the drawing area under it.
  const auto display = static_cast<Display*>(window.GetGenericDisplayId());
  const auto child = reinterpret_cast<Window>(window.GetGenericWindowId());
  XShapeCombineRectangles(display, child, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  if (!filtering_) gdk_window_add_filter(nullptr, exposeFilter, this);
  filtering_ = true;
  realized_ = true;
}

void ZEMCanvas3D::unrealize() {
  if (!realized_) return;
  const KeyHolder key(renderLock());
  vtkRenderWindow& window = renderWindow();
  releaseContext();
  window.SetParentId(nullptr);
  window.OffScreenRenderingOn();
  realized_ = false;
}

void ZEMCanvas3D::expose() {
  setExposed();
  queueRedraw();
}

void ZEMCanvas3D::configure(int /*x*/, int /*y*/, int width, int height) {
  renderWindow().SetSize(scale_ * width, scale_ * height);
  repositionRenderWindow();
}

void ZEMCanvas3D::repositionRenderWindow() {
  GtkAllocation allocation;
  gtk_widget_get_allocation(area_, &allocation);
  renderWindow().SetPosition(scale_ * allocation.x, scale_ * allocation.y);
}

void ZEMCanvas3D::setFixCanvasScaleBug(bool fix) {
  scale_ = fix ? 2 : 1;
  GtkAllocation allocation;
  gtk_widget_get_allocation(area_, &allocation);
  renderWindow().SetSize(scale_ * allocation.width, scale_ * allocation.height);
  repositionRenderWindow();
}

void ZEMCanvas3D::queueRedraw() {
  if (!pendingRedraw_) pendingRedraw_ = g_idle_add(gtk_redrawIdle, this);
}

void ZEMCanvas3D::redrawIdle() {
  // The main loop draws without a call of the bindings, and so takes here what such a call takes:
  // the holds of what the layers draw, all at once, before the scene lock, with the interpreter
  // lock let go, so that a thread whose call keeps one of them can end that call.
  const PyUnlock unlocked;
  for (;;) {
    ReachedHolds reached;
    readHolds(reached);
    boost::container::small_vector<HoldRequest, 4> requests;
    for (const ReachedHold& each : reached) {
      if (each.hold) requests.push_back({each.hold.get(), each.whole, Hold::meshes});
    }
    const HeldTogether held({requests.data(), requests.size()}, [] {});
    const ReadingKey scene(*sceneLock());
    // A layer added or given other objects before the scene lock was had: take the holds anew.
    ReachedHolds now;
    readHolds(now);
    try {
      requireHeld(now);
    } catch (const HoldsMoved&) {
      continue;
    }
    render();
    return;
  }
}

gboolean ZEMCanvas3D::gtk_realize(GtkWidget*, void* canvas) {
  static_cast<ZEMCanvas3D*>(canvas)->realize();
  return FALSE;
}

void ZEMCanvas3D::gtk_unrealize(GtkWidget*, void* canvas) {
  static_cast<ZEMCanvas3D*>(canvas)->unrealize();
}

gboolean ZEMCanvas3D::gtk_expose(GtkWidget*, GdkEventExpose*, void* canvas) {
  static_cast<ZEMCanvas3D*>(canvas)->expose();
  return FALSE;
}

gboolean ZEMCanvas3D::gtk_configure(GtkWidget*, GdkEventConfigure* event, void* canvas) {
  static_cast<ZEMCanvas3D*>(canvas)->configure(event->x, event->y, event->width, event->height);
  return FALSE;
}

gboolean ZEMCanvas3D::gtk_redrawIdle(void* data) {
  auto& canvas = *static_cast<ZEMCanvas3D*>(data);
  canvas.pendingRedraw_ = 0;
  try {
    canvas.redrawIdle();
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
    // Nothing may unwind into the main loop; the next expose tries again.
  }
  return FALSE;
}

GdkFilterReturn ZEMCanvas3D::exposeFilter(GdkXEvent* xevent, GdkEvent*, void* data) {
  auto& canvas = *static_cast<ZEMCanvas3D*>(data);
  const auto& event = *static_cast<XEvent*>(xevent);
  if (canvas.realized_ && event.type == Expose && event.xexpose.count == 0 &&
      event.xexpose.window ==
          reinterpret_cast<Window>(canvas.renderWindow().GetGenericWindowId())) {
    canvas.queueRedraw();
  }
  return GDK_FILTER_CONTINUE;
}

gboolean ZEMCanvas3D::mouse_event(GtkWidget*, GdkEvent* event, void* canvas) {
  static_cast<ZEMCanvas3D*>(canvas)->mouse_eventCB(event);
  return FALSE;
}

void ZEMCanvas3D::mouse_eventCB(GdkEvent* event) {
  guint state = 0;
  gdk_event_get_state(event, reinterpret_cast<GdkModifierType*>(&state));
  EventCall call{nullptr};
  call.shift = (state & GDK_SHIFT_MASK) ? 1 : 0;
  call.ctrl = (state & GDK_CONTROL_MASK) ? 1 : 0;
  const auto at = [&](double x, double y) {
    call.x = x * scale_;
    call.y = y * scale_;
  };
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      call.name = "move";
      at(event->motion.x, event->motion.y);
      call.button = event->motion.is_hint;
      break;
    case GDK_BUTTON_PRESS:
      call.name = "down";
      at(event->button.x, event->button.y);
      call.button = static_cast<int>(event->button.button);
      mouse_.press(call.x, call.y);
      break;
    case GDK_BUTTON_RELEASE:
      call.name = "up";
      at(event->button.x, event->button.y);
      call.button = static_cast<int>(event->button.button);
      break;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: {
      // The state is that before the key, so the key's own modifier comes from the kind of event.
      const int pressed = event->type == GDK_KEY_PRESS;
      if (isShift(event->key.keyval)) {
        call.shift = pressed;
      } else if (isControl(event->key.keyval)) {
        call.ctrl = pressed;
      } else {
        return;
      }
      call.name = "modkeys";
      break;
    }
    case GDK_ENTER_NOTIFY:
      call.name = "modkeys";
      gtk_widget_grab_focus(area_);
      break;
    case GDK_SCROLL:
      call.name = "scroll";
      at(event->scroll.x, event->scroll.y);
      call.button = event->scroll.direction;
      break;
    default: return;
  }

  const PyGILState_STATE interpreter = gobjectApi->ensure();
  // A copy, since the callable may replace itself while it runs.
  send(PyRef(callable_), call);
  PyErr_Clear();
  gobjectApi->release(interpreter);
}

}  // namespace zem
