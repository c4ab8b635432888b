// The canvas's axes and colour bar.
#include <algorithm>
#include <array>

#include <vtkAxesActor.h>
#include <vtkCaptionActor2D.h>
#include <vtkNew.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>

#include "common/IO/ghostzemcanvas.h"

namespace zem {
namespace {

// Builds and adjusts the two decorations of the scene, the coordinate axes and the colour bar.
// makeAxes and makeContourMap create the props that the other functions change, so each must run
// before the setters of its prop. Creating a prop does not show it: toggleAxes and placeContourMap
// add it to the renderer or take it out. Nothing here renders, so a change is seen at the next
// drawing.
std::array<vtkCaptionActor2D*, 3> captions(vtkAxesActor& axes) {
  return {axes.GetXAxisCaptionActor2D(), axes.GetYAxisCaptionActor2D(),
          axes.GetZAxisCaptionActor2D()};
}

void setPresence(vtkRenderer& renderer, vtkProp& prop, bool present) {
  present ? renderer.AddViewProp(&prop) : renderer.RemoveViewProp(&prop);  // both may be repeated
}

}  // namespace

void GhostZEMCanvas::makeAxes() {
  axes_ = vtkSmartPointer<vtkAxesActor>::New();
  // Leaves the axes out of the visible bounds, so the camera's resets and fills fit the rest of
  // the scene.
  axes_->UseBoundsOff();
  axes_->PickableOff();
  for (vtkCaptionActor2D* caption : captions(*axes_)) {
    caption->GetCaptionTextProperty()->ShadowOff();
    // The labels are drawn behind the geometry, which may hide them and is not hidden by them.
    caption->GetProperty()->SetDisplayLocationToBackground();
  }
}

void GhostZEMCanvas::toggleAxes(bool shown) {
  // makeAxes leaves the tips at VTK's proportions, so they are worked out here even if no length
  // was ever set.
  if (shown) setAxisProperties();
  setPresence(*renderer_, *axes_, shown);
}

// Each tip is 5 % of the mean length of the axes, but at most 90 % of its own.
void GhostZEMCanvas::setAxisProperties() {
  const double* lengths = axes_->GetTotalLength();
  const double tip = 0.05 * (lengths[0] + lengths[1] + lengths[2]) / 3;
  // VTK wants each tip as a fraction of its own axis. Lengths 100, 100 and 1 give a tip of 3.35,
  // so the fractions are 0.0335 and 0.0335, and the short axis is held at 0.9.
  const Coord3D tips = Coord3D::generate([&](int i) { return std::min(0.9, tip / lengths[i]); });
  axes_->SetNormalizedTipLength(tips[0], tips[1], tips[2]);
  axes_->SetNormalizedShaftLength(1 - tips[0], 1 - tips[1], 1 - tips[2]);
}

void GhostZEMCanvas::setAxisOffset(const Coord3D& offset) {
  vtkNew<vtkTransform> shift;
  // The transform starts as the identity, so each offset replaces the one before and does not add
  // to it.
  shift->Translate(offset.data());
  axes_->SetUserTransform(shift);
}

void GhostZEMCanvas::setAxisLength(const Coord3D& lengths) {
  axes_->SetTotalLength(lengths[0], lengths[1], lengths[2]);
  // Every tip depends on the mean of all three lengths, so a change of one axis alters the
  // fractions of the others.
  setAxisProperties();
}

void GhostZEMCanvas::showAxisLabels(bool shown) { axes_->SetAxisLabels(shown); }

void GhostZEMCanvas::setAxisLabelColor(const CColor& color) {
  for (vtkCaptionActor2D* caption : captions(*axes_)) {
    caption->GetCaptionTextProperty()->SetColor(color.rgb().data());
  }
}

void GhostZEMCanvas::setAxisLabelFontSize(int size) {
  for (vtkCaptionActor2D* caption : captions(*axes_)) {
    // Otherwise VTK scales the text to the caption's box, and the font size has no effect.
    caption->GetTextActor()->SetTextScaleModeToNone();
    caption->GetCaptionTextProperty()->SetFontSize(size);
  }
}

void GhostZEMCanvas::makeContourMap() {
  contourMap_ = vtkSmartPointer<vtkScalarBarActor>::New();
  contourMap_->DrawBackgroundOn();
  contourMap_->GetBackgroundProperty()->SetColor(0.5, 0.5, 0.5);
  contourMap_->GetBackgroundProperty()->SetOpacity(0.5);
  contourMap_->DrawFrameOn();
  contourMap_->GetFrameProperty()->SetColor(0, 0, 0);
  vtkTextProperty& labels = *contourMap_->GetLabelTextProperty();
  labels.ItalicOff();
  labels.ShadowOff();
  labels.SetColor(0, 0, 0);
}

void GhostZEMCanvas::placeContourMap() {
  // The bar is in the renderer only while it is wanted, a layer has been chosen and there is a
  // table to show. The functions that set the table do not call this, so it must run after them
  // for the presence to follow.
  setPresence(*renderer_, *contourMap_,
              contourMapShown_ && contourMapLayer_ && contourMap_->GetLookupTable());
}

void GhostZEMCanvas::setContourMap(const ZEMCanvasLayer& layer, vtkScalarsToColors* table) {
  contourMapLayer_ = &layer;
  contourMap_->SetLookupTable(table);
}

void GhostZEMCanvas::updateContourMap(const ZEMCanvasLayer& layer, vtkScalarsToColors* table) {
  // Updates from layers other than the chosen one are ignored, so the bar keeps the table of its
  // own layer.
  if (contourMapLayer_ == &layer) contourMap_->SetLookupTable(table);
}

void GhostZEMCanvas::setContourMapTextColor(const CColor& color) {
  contourMap_->GetLabelTextProperty()->SetColor(color.rgb().data());
}

void GhostZEMCanvas::setContourMapPosition(float x, float y) { contourMap_->SetPosition(x, y); }

void GhostZEMCanvas::setContourMapSize(float width, float height) {
  contourMap_->SetWidth(width);
  contourMap_->SetHeight(height);
}

}  // namespace zem
