// The colour in which a material is drawn.
#pragma once

#include "common/values/ccolor.h"
#include "engine/material/property.h"

namespace zem {

// Holds one colour, which no member changes after construction. A grey of 0.5 becomes red, green
// and blue of 0.5 with alpha 1 unless another is given.
class ColorProp final : public AuxiliaryProperty {
public:
  static constexpr std::string_view type = "Color";

  ColorProp(PyRef registration, std::string name, const CColor& color)
      : AuxiliaryProperty(std::move(registration), std::move(name)), color_(color) {}
  /// A grey.
  ColorProp(PyRef registration, std::string name, double gray, double alpha = 1)
      : ColorProp(std::move(registration), std::move(name), gray, gray, gray, alpha) {}
  ColorProp(PyRef registration, std::string name, double red, double green, double blue,
            double alpha = 1)
      : AuxiliaryProperty(std::move(registration), std::move(name)), color_(red, green, blue) {
    // Set afterwards because the initialiser passes only the three channels.
    color_.setAlpha(alpha);
  }

  // The reference points into this property and must not outlive it.
  const CColor& color() const { return color_; }

private:
  CColor color_;
};

}  // namespace zem
