// The canvas inside a GTK 2 drawing area: it follows the area, and hands its pointer, button, key,
// enter and scroll events to a Python callable.
#pragma once

#include <vector>

#include <gtk/gtk.h>

#include "common/IO/ghostzemcanvas.h"
#include "common/IO/mousecamera.h"
#include "common/python/pyref.h"

namespace zem {

/// Made and used on the GUI thread. The modules "gobject" and "gtk" must be importable; the first
/// canvas imports them, and if that fails it throws PythonError with the ImportError or
/// RuntimeError standing, and the next canvas tries again.
///
/// The window that holds the drawing area and the canvas may be destroyed in either order.
class ZEMCanvas3D : public GhostZEMCanvas {
public:
  /// With the flag, a pixel of GTK is two of the render window in each direction.
  explicit ZEMCanvas3D(bool fixCanvasScale);
  ~ZEMCanvas3D() override;

  void show();
  /// The Python object of the drawing area, for packing into a window; a new reference.
  PyRef widget();
  /// Replaces the callable that the events are handed to, as (name, x, y, button, shift, ctrl).
  void set_mouse_callback(PyRef callable);

  // Camera moves from the positions that the events gave, in render-window pixels.
  void mouse_tumble(double x, double y) { mouse_.tumble(x, y); }
  void mouse_track(double x, double y) { mouse_.track(x, y); }
  void mouse_dolly(double x, double y) { mouse_.dolly(x, y); }

  void repositionRenderWindow() override;
  void setFixCanvasScaleBug(bool fix) override;
  int scale() const { return scale_; }

  // What the drawing area's signals do.

  /// Puts the render window into the drawing area's window, once.
  void realize();
  /// Takes it out again, before the X window that holds it goes.
  void unrealize();
  /// From now on the canvas draws, and a redraw is queued.
  void expose();
  /// Width and height in GTK pixels; the position comes from the area's allocation.
  void configure(int x, int y, int width, int height);
  /// Draws now, if the area has been exposed, holding what a call of the canvas holds (readHolds).
  void redrawIdle();
  bool realized() const { return realized_; }

private:
  static gboolean gtk_realize(GtkWidget*, void* canvas);
  static void gtk_unrealize(GtkWidget*, void* canvas);
  static gboolean gtk_expose(GtkWidget*, GdkEventExpose*, void* canvas);
  static gboolean gtk_configure(GtkWidget*, GdkEventConfigure* event, void* canvas);
  static gboolean mouse_event(GtkWidget*, GdkEvent* event, void* canvas);
  static gboolean gtk_redrawIdle(void* canvas);
  static GdkFilterReturn exposeFilter(GdkXEvent* xevent, GdkEvent*, void* canvas);

  void mouse_eventCB(GdkEvent* event);
  void connect(const char* signal, GCallback handler);
  /// Queues one redraw, unless one is pending.
  void queueRedraw();

  MouseCamera mouse_;
  PyRef callable_;
  int scale_;
  std::vector<gulong> handlers_;
  GtkWidget* area_;  ///< one reference of ours; a container that holds it has its own
  guint pendingRedraw_ = 0;
  bool realized_ = false, filtering_ = false;
};

}  // namespace zem
