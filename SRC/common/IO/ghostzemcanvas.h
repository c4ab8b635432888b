// The 3-D canvas: a render window with its camera, axes, colour bar, clipping and layers.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "common/IO/displayconnection.h"
#include "common/IO/view.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/lock.h"
#include "common/runtime/reachedholds.h"
#include "common/runtime/weakref.h"
#include "common/values/ccolor.h"
#include "common/values/geometry.h"

class vtkActor;
class vtkActorCollection;
class vtkAxesActor;
class vtkCell;
class vtkIdList;
class vtkRenderer;
class vtkRenderWindow;
class vtkScalarBarActor;
class vtkScalarsToColors;
class vtkUnstructuredGrid;

namespace zem {

class GridSource;
class ImageFormat;
class ZEMCanvasLayer;

/// What a click hit of a layer's pickable data set.
struct CellPick {
  vtkSmartPointer<vtkCell> cell;  ///< a copy, with the data set's point ids
  Coord3D position;               ///< the point of the cell nearest to the hit
  vtkIdType cellId;
  int subId;

  /// The cell's parametric centre, in world coordinates.
  Coord3D center() const;
};

/// A canvas without a window system of its own: it draws off-screen, when it is saved. The canvas
/// and its layers may be freed in any order.
///
/// Drawing and picking actors need an X display, and throw ErrResourceShortage without one, and
/// where the process cannot have the threads or the memory of Mesa's renderer. The canvases of the
/// process save in off-screen windows that they share, each with one X connection, one GL context
/// and one set of Mesa's threads, which a save makes and the next ones keep: one for saves made one
/// at a time, and one more for each save that runs beside the others, while its threads and memory
/// can be had. They go with the last canvas, or when another drawing is short of the room that
/// they hold. A canvas that has picked an actor holds a window and a context of its own, and saves
/// in them; such draws run one at a time.
class GhostZEMCanvas : public WeakTarget {
public:
  /// 1000 by 1000 pixels.
  GhostZEMCanvas();
  virtual ~GhostZEMCanvas();
  GhostZEMCanvas(const GhostZEMCanvas&) = delete;

  /// Whether a canvas in a window has found the Python interfaces of its window system.
  static inline bool initialized = false;

  // The window.

  /// Does nothing until a window system has exposed the canvas.
  void render();
  /// Draws, exposed or not. Throws ErrUserError if it cannot write the file, or, writing nothing,
  /// if the canvas is larger than the renderer draws, which it names; and ErrResourceShortage,
  /// writing nothing, if VTK reports the draw as failed.
  void save_canvas(const std::string& filename, const ImageFormat& format);
  /// Width, height and 0.
  ICoord3D get_size() const;
  /// Throws ErrUserError unless both are from 1 to 32767.
  void set_size(int width, int height);
  void set_bgColor(const CColor& color);
  /// Waits for a save of another canvas in the window of saves where this one's renderer is.
  void setAntiAlias(bool on);
  /// For a canvas in a window: whether a pixel of the window system is two of its own.
  virtual void setFixCanvasScaleBug(bool) {}
  const vtkSmartPointer<vtkRenderer>& get_renderer() const { return renderer_; }
  /// The canvas's camera in a renderer that draws nothing, of the canvas's own window and the
  /// viewport of its renderer: what VTK works out there from the window's size (the aspect, display
  /// points, a reset of the camera) is the canvas's, wherever its renderer is. A save leaves that
  /// in a window of saves, which takes the size of whichever canvas another thread saves in it.
  /// Under the scene lock.
  vtkRenderer& viewRenderer() const;
  /// Lists the renderer's props on zemcerr.
  void dumpProps() const;

  // The axes, which never count in the bounds of the scene.

  void toggleAxes(bool shown);
  void setAxisOffset(const Coord3D& offset);
  void setAxisLength(const Coord3D& lengths);
  void showAxisLabels(bool shown);
  void setAxisLabelColor(const CColor& color);
  void setAxisLabelFontSize(int size);

  // The colour bar. It is drawn while it is wanted and a layer has given it a table.

  void setContourMap(const ZEMCanvasLayer& layer, vtkScalarsToColors* table);
  /// Does nothing unless the bar is this layer's.
  void updateContourMap(const ZEMCanvasLayer& layer, vtkScalarsToColors* table);
  void noContourMap() { contourMapLayer_ = nullptr; }
  void showContourMap(bool wanted) { contourMapShown_ = wanted; }
  void setContourMapTextColor(const CColor& color);
  /// Has no effect: the background stays a translucent grey.
  void setContourMapBGColor(const CColor&, float /*opacity*/) {}
  /// These two are in fractions of the window.
  void setContourMapPosition(float x, float y);
  void setContourMapSize(float width, float height);

  // The layers and their clipping.

  /// Held by each save, draw, pick and change of view, and by every call of the canvas and of its
  /// layers that Python makes, any of which may run while another thread saves the canvas: a
  /// layer is added, changed and destroyed, and the camera moved, between two draws, never during
  /// one. A call that the holder makes back into the canvas or its layers takes it again. It
  /// outlives the canvas, for its layers.
  const std::shared_ptr<RecursiveLock>& sceneLock() const { return sceneLock_; }
  /// Only for a layer's own constructor and destructor.
  void newLayer(ZEMCanvasLayer& layer) { layers_.push_back(&layer); }
  void removeLayer(const ZEMCanvasLayer& layer);
  /// Adds the holds of what its layers draw, and the props that freed layers left, for a call of
  /// the canvas to hold shared. Takes the scene lock.
  void readHolds(ReachedHolds& holds) const;
  /// Only for a layer's destructor: the sources of props that it leaves in the renderer.
  void keepDrawing(std::span<const vtkSmartPointer<GridSource>> sources);
  /// Whether some plane is enabled, and clipping is not suppressed.
  bool clipping() const;
  bool invertedClip() const { return invertedClip_; }
  /// The enabled planes: one object for the canvas's life, which follows the views.
  vtkPlanes& planes() const;

  // The camera. Angles are in degrees.

  /// Moves the camera and its focal point alike.
  void track(double dx, double dy, double dz);
  void dolly(double factor);
  void zoom(double factor);
  void roll(double angle);
  void pitch(double angle);
  void yaw(double angle);
  void azimuth(double angle);
  void elevation(double angle);
  void orthogonalize_view_up();
  /// Fits the near and far planes to the scene; no camera move does that by itself.
  void recalculate_clipping();

  /// These four do nothing to an empty scene.
  void reset();
  /// Tracks to half of the scene's upper bounds: its centre if it starts at the origin.
  void recenter();
  /// Fit the scene and a margin to the window, by the distance or by the view angle.
  void dolly_fill();
  void zoom_fill();
  /// As a fraction; 0.1 at first.
  void set_margin(double margin) { margin_ = margin; }

  Coord3D get_camera_position() const;
  Coord3D get_camera_focal_point() const;
  Coord3D get_camera_view_up() const;
  Coord3D get_camera_direction_of_projection() const;
  double get_camera_distance() const;
  double get_camera_view_angle() const;
  void set_camera_position(double x, double y, double z);
  void set_camera_focal_point(double x, double y, double z);

  /// What a mouse drag turns the camera around; nothing stands for the focal point.
  const std::optional<Coord3D>& tumbleCenter() const { return tumbleCenter_; }
  void setTumbleCenter(const Coord3D& center) { tumbleCenter_ = center; }
  void setTumbleAroundFocalPoint() { tumbleCenter_.reset(); }

  // Views.

  View get_view() const;
  /// Takes the view's camera, and with `clip` its clipping, but never its size. Gives the former
  /// view, or null if that was equal. Waits for a pick in another thread.
  std::unique_ptr<View> set_view(const View& view, bool clip);

  // Picking. A click is a world point on the ray through its pixel, with the view that the user
  // saw. That view holds during the pick only. A miss throws ErrClickError, and so does a layer
  // that lacks the hooks for that kind of pick.

  /// The point of the near plane under a pixel, whose y counts from the top.
  Coord3D display2Physical(const View& view, double x, double y);
  /// Under the present camera; y counts from the bottom.
  Coord2D physical2Display(const Coord3D& point) const;
  /// The unit vector from the camera towards the point.
  Coord3D findRayThroughPoint(const Coord3D& point) const;

  vtkSmartPointer<vtkActor> findClickedActor(const Coord3D& point, const View& view,
                                             ZEMCanvasLayer& layer);
  /// Hidden behind one another or not.
  vtkSmartPointer<vtkActorCollection> findClickedActors(const Coord3D& point, const View& view,
                                                        ZEMCanvasLayer& layer);
  Coord3D findClickedPositionOnActor(const Coord3D& point, const View& view, ZEMCanvasLayer& layer);

  CellPick findClickedCell_(const Coord3D& point, const View& view, ZEMCanvasLayer& layer);
  /// The hit nearest to the camera, and the index of its layer; the last one of equals.
  std::pair<CellPick, int> findClickedCellMulti_(const Coord3D& point, const View& view,
                                                 std::span<ZEMCanvasLayer* const> layers);
  /// The point ids of the face; null if the cell has no faces, as a triangle has not.
  vtkSmartPointer<vtkIdList> findClickedFace(const Coord3D& point, const View& view,
                                             ZEMCanvasLayer& layer);

  /// A corner, close to the ray, of the cells that the ray passes through.
  Coord3D findClickedPoint(const Coord3D& point, const View& view, ZEMCanvasLayer& layer);
  /// The two point ids of the edge of those cells that is nearest to the ray.
  vtkSmartPointer<vtkIdList> findClickedSegment(const Coord3D& point, const View& view,
                                                ZEMCanvasLayer& layer);

protected:
  /// Off-screen, until a subclass puts it into a window.
  vtkRenderWindow& renderWindow() const;
  vtkCamera& camera() const;
  virtual void repositionRenderWindow() {}
  /// Makes the window's GL context now, unless it has one, on a display whose screen Mesa has not
  /// made yet when `newScreen`. Throws ErrResourceShortage, and makes none, where the process lacks
  /// the threads or the memory, or VTK reports that it failed.
  void makeContext(bool newScreen);
  /// Frees the window's GL context, and Mesa's threads and memory for it. Takes the renderer back
  /// from the off-screen window of the process's saves, if it is there.
  void releaseContext();
  /// From now on render() draws.
  void setExposed() { exposed_ = true; }
  /// Held by every draw; a subclass holds it to change the window under one.
  SLock& renderLock() { return renderLock_; }

private:
  class SharedWindow;
  class SharedWindows;
  /// While it lives, a window can draw the canvas's renderer: it has a display, and a GL context
  /// that Mesa had room for, current on this thread. That is the canvas's own window for `own`, and
  /// for a save where the canvas has a display of its own already; the off-screen window of the
  /// process's saves otherwise, lent to this draw alone. The canvas's own window, given a display
  /// here, keeps it and its context, and draws while no other such window draws.
  class Drawing {
  public:
    Drawing(GhostZEMCanvas& canvas, bool own);
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    vtkRenderWindow& window() const { return *window_; }
    /// After a draw that ran short: the window of saves gives back the room that it holds.
    void failed() { failed_ = true; }

  private:
    const NoCancellation noCancellation_;  // closing a window waits for the X server
    std::optional<KeyHolder> key_;         // over a draw in the canvas's own window
    GhostZEMCanvas& canvas_;
    vtkRenderWindow* window_;
    SharedWindow* shared_ = nullptr;  // lent to this draw
    bool failed_ = false;
  };
  /// A new render pass, anti-aliased or plain as the canvas is, in place of one that may hold
  /// what it drew with in a context that is gone or that the renderer has left. Under the drawing
  /// lock.
  void renewPass();
  /// Throws ErrUserError where the canvas is larger than the window's context draws.
  void refuseBeyondTheContext(vtkRenderWindow& window) const;
  /// The same, before any window is had, where a context has told how large the renderer draws:
  /// the refusal then comes before a window, its threads and its memory are sought, whose lack
  /// would be told instead.
  void refuseBeyondTheRenderer() const;
  /// Throws ErrUserError where the canvas is larger than buffers of `buffer` pixels a side draw.
  void refuseBeyond(int buffer) const;
  /// These two under the drawing lock.
  void makeOwnContext(bool newScreen);
  void releaseOwnContext();
  /// Once the X server of the canvas's own connection has gone: the canvas takes a new window, off
  /// screen and without a display, which draws on the next one, and leaves the old one as it is.
  void forgetLostWindow();
  /// Takes the renderer back from the off-screen window of the process's saves, if it is there,
  /// once no save draws in that window: what works through the renderer then reads the canvas's
  /// own window, which no other thread's save draws in. Under the scene lock.
  void leaveWindowOfSaves();
  class ViewFrame;
  class PickableProps;
  void restore_view(const View& view, bool clip, bool resize);
  void makeAxes();
  void setAxisProperties();
  void makeContourMap();
  /// Puts the colour bar into the renderer, or takes it out.
  void placeContourMap();
  CRectangularPrism visibleBounds() const;

  void makeAllUnpickable() const;
  // These work under the present view, in display coordinates.
  std::optional<std::pair<vtkActor*, Coord3D>> pickActor(const Coord2D& pixel,
                                                         std::span<vtkActor* const> actors);
  std::optional<CellPick> pickCell(const Coord2D& pixel, ZEMCanvasLayer& layer);
  vtkSmartPointer<vtkUnstructuredGrid> getFrustumSubgrid(const Coord2D& pixel,
                                                         ZEMCanvasLayer& layer) const;

  DisplayConnection display_;  // outlives the window
  vtkSmartPointer<vtkRenderWindow> renderWindow_;
  vtkSmartPointer<vtkRenderer> renderer_;
  vtkSmartPointer<vtkRenderer> viewRenderer_;  // in no window's list, so never drawn
  bool exposed_ = false, hasContext_ = false, antiAliased_ = false;
  int plainMultiSamples_ = 0;  // of the window before it was anti-aliased

  vtkSmartPointer<vtkAxesActor> axes_;
  vtkSmartPointer<vtkScalarBarActor> contourMap_;
  bool contourMapShown_ = true;
  const ZEMCanvasLayer* contourMapLayer_ = nullptr;

  std::shared_ptr<RecursiveLock> sceneLock_ = std::make_shared<RecursiveLock>();
  std::vector<ZEMCanvasLayer*> layers_;
  std::vector<vtkSmartPointer<GridSource>> leftSources_;
  std::vector<ClippingPlane> clipPlanes_;
  bool invertedClip_ = false, suppressedClip_ = false;
  vtkSmartPointer<vtkPlanes> planes_;

  std::optional<Coord3D> tumbleCenter_;
  double margin_ = 0.1;

  SLock viewLock_, renderLock_;  // never held together; either after the scene lock, and before
                                 // the drawing lock
};

}  // namespace zem
