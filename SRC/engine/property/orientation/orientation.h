// A material's crystal orientation, by which its anisotropic properties turn their tensors.
#pragma once

#include <memory>

#include "common/values/corientation.h"
#include "engine/material/property.h"

namespace zem {

/// The orientations that it returns stay its own.
class OrientationPropBase : public AuxiliaryProperty {
public:
  static constexpr std::string_view type = "Orientation";

  /// These two are asked only if it is constant_in_space().
  virtual const COrientation& orientation() const = 0;
  virtual Matrix3 rotation() const { return orientation().rotation(); }

  virtual const COrientation& orientation(const ElementEvaluator& at) const = 0;
  virtual const COrientation& orientation(const CMicrostructure& microstructure,
                                          const ICoord3D& voxel) const = 0;

protected:
  using AuxiliaryProperty::AuxiliaryProperty;
};

/// One orientation for the whole material.
class OrientationProp final : public OrientationPropBase {
public:
  OrientationProp(PyRef registration, std::string name,
                  std::shared_ptr<const COrientation> orientation)
      : OrientationPropBase(std::move(registration), std::move(name)),
        orientation_(std::move(orientation)),
        rotation_(orientation_->rotation()) {}

  /// A copy, which is good even if Python has deleted the orientation by its pointer string.
  Matrix3 rotation() const override { return rotation_; }
  const COrientation& orientation() const override { return *orientation_; }
  const COrientation& orientation(const ElementEvaluator&) const override { return *orientation_; }
  const COrientation& orientation(const CMicrostructure&, const ICoord3D&) const override {
    return *orientation_;
  }

private:
  std::shared_ptr<const COrientation> orientation_;
  Matrix3 rotation_;
};

}  // namespace zem
