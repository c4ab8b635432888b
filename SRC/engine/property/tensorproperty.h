// Properties whose coefficient is a tensor: the base of every isotropic and anisotropic pair.
#pragma once

#include <string>
#include <utility>

#include "engine/material/propertylink.h"
#include "engine/property/orientation/orientation.h"

namespace zem {

/// The axes along which a tensor is given. The crystal's are turned by the material's orientation.
enum class Axes { lab, crystal };

/// Adds a tensor to Base, whose constructor takes the registration and the name. A Tensor has a
/// transform(const Matrix3&), and is zero by default.
template <class Tensor, class Base = FluxProperty>
class TensorProperty : public Base {
public:
  TensorProperty(PyRef registration, std::string name, const Tensor& tensor, Axes axes)
      : Base(std::move(registration), std::move(name)), given_(tensor), axes_(axes) {}

  void cross_reference(Material& material) override {
    Base::cross_reference(material);
    if (axes_ == Axes::crystal) orientation_.link(material);
  }

  void precompute(FEMesh& mesh) override {
    Base::precompute(mesh);
    if (axes_ == Axes::lab) {
      lab_ = given_;
    } else if (orientation_.get() && !tensorVaries()) {
      lab_ = given_.transform(orientation_->rotation());
    }
  }

  const Tensor& givenTensor() const { return given_; }
  /// As the last precompute left it: zero before the first, and where the tensor varies.
  const Tensor& labTensor() const { return lab_; }
  /// Whether it differs from point to point. This and tensor() throw ErrPropertyMissing if they
  /// need an orientation and have none.
  bool tensorVaries() const { return axes_ == Axes::crystal && !orientation_->constant_in_space(); }
  /// Along the lab axes. Unless it varies, it is zero until precompute.
  Tensor tensor(const ElementEvaluator& at) const {
    return tensorVaries() ? given_.transform(orientation_->orientation(at).rotation()) : lab_;
  }

private:
  Tensor given_, lab_;
  Axes axes_;
  PropertyLink<OrientationPropBase> orientation_{*this};
};

}  // namespace zem
