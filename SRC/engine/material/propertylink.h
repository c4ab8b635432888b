// How one property depends on another of its material.
#pragma once

#include <string>

#include "engine/material/material.h"

namespace zem {

/// A link to the material's property of the type Kind::type, to be made in cross_reference.
template <class Kind>
class PropertyLink {
public:
  explicit PropertyLink(const Property& owner) : owner_(owner) {}

  /// Throws ErrNoSuchProperty if the material has no property of that type, and ErrPropertyMissing
  /// if it is of another class. Either leaves no link.
  void link(const Material& material) {
    target_ = {};
    material_ = material.name();
    target_ = dynamic_cast<const Kind*>(&material.fetchProperty(Kind::type));
    require();
  }

  /// Null without a link, and once the other property has been freed.
  const Kind* get() const { return target_.get(); }
  /// Throws ErrPropertyMissing in those cases.
  const Kind* operator->() const { return &require(); }
  const Kind& operator*() const { return require(); }

private:
  const Kind& require() const {
    if (const Kind* const target = get()) return *target;
    throw ErrPropertyMissing(material_, owner_.name(), std::string(Kind::type));
  }

  const Property& owner_;
  WeakRef<const Kind> target_;
  std::string material_;
};

}  // namespace zem
