// The canvas's window, layers and views.
#include "common/IO/ghostzemcanvas.h"

#include <algorithm>

#include <vtkNew.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkPlanes.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSSAAPass.h>

#include "common/IO/drawingroom.h"
#include "common/IO/imageformat.h"
#include "common/IO/layers/canvaslayer.h"
#include "common/IO/vtkutils.h"
#include "common/runtime/zemcerr.h"

namespace zem {

SLock& GhostZEMCanvas::Drawing::drawingLock() {
  static SLock lock;
  return lock;
}

GhostZEMCanvas::Drawing::Drawing(GhostZEMCanvas& canvas, bool keep)
    : canvas_(canvas), key_(drawingLock()) {
  const bool newScreen = !canvas.renderWindow_->GetGenericDisplayId();
  if (newScreen) {
    canvas.display_ = openDisplay();
    canvas.renderWindow_->SetDisplayId(canvas.display_.get());
    opened_ = !keep;
  }
  try {
    canvas.makeContext(newScreen);
  } catch (...) {
    close();
    throw;
  }
}

GhostZEMCanvas::Drawing::~Drawing() { close(); }

void GhostZEMCanvas::Drawing::close() {
  if (!opened_) return;
  canvas_.releaseContext();
  canvas_.renderWindow_->SetDisplayId(static_cast<void*>(nullptr));
  canvas_.display_.reset();
}

GhostZEMCanvas::GhostZEMCanvas() {
  initialize_vtk();  // or the objects below would be unable to draw
  renderer_ = vtkSmartPointer<vtkRenderer>::New();
  renderWindow_ = vtkSmartPointer<vtkRenderWindow>::New();
  renderWindow_->OffScreenRenderingOn();
  renderWindow_->AddRenderer(renderer_);
  renderWindow_->SetSize(1000, 1000);
  planes_ = vtkSmartPointer<vtkPlanes>::New();
  makeAxes();
  makeContourMap();
}

GhostZEMCanvas::~GhostZEMCanvas() {
  const NoCancellation noCancellation;  // closing the window waits for the X server
  renderWindow_ = nullptr;
  display_.reset();
}

vtkRenderWindow& GhostZEMCanvas::renderWindow() const { return *renderWindow_; }

void GhostZEMCanvas::makeContext(bool newScreen) {
  if (hasContext_) return;
  const ICoord3D size = get_size();
  requireDrawingRoom(size[0], size[1], newScreen);
  const DrawingComplaints complaints;
  static_cast<vtkOpenGLRenderWindow&>(*renderWindow_).Initialize();
  hasContext_ = true;
  try {
    complaints.check();
  } catch (...) {
    releaseContext();
    throw;
  }
}

void GhostZEMCanvas::releaseContext() {
  renderWindow_->Finalize();
  hasContext_ = false;
  // The supersampling pass would keep a program of the old context, and fail to draw in the next.
  if (antiAliased_) setAntiAlias(true);
}

void GhostZEMCanvas::render() {
  if (!exposed_) return;
  const NoCancellation noCancellation;
  const KeyHolder key(renderLock_);
  const Drawing drawing(*this, true);
  placeContourMap();
  renderWindow_->Render();
}

void GhostZEMCanvas::save_canvas(const std::string& filename, const ImageFormat& format) {
  const NoCancellation noCancellation;
  const KeyHolder key(renderLock_);
  const Drawing drawing(*this, false);
  placeContourMap();
  format.saveCanvas(*renderWindow_, filename);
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
  if (vtkRenderPass* old = renderer_->GetPass()) old->ReleaseGraphicsResources(renderWindow_);
  antiAliased_ = on;
  vtkNew<vtkRenderStepsPass> steps;
  if (on) {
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
