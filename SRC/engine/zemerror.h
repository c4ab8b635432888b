// The errors that the engine adds to the common ones. All are caused by a user's request.
#pragma once

#include <optional>
#include <string>

#include "common/runtime/zemerror.h"

namespace zem {

/// The base of the engine's errors, which spell their Python text when they are made.
template <class Self>
class ErrEngineErrorBase : public ErrUserErrorBase<Self> {
public:
  std::string pythonequiv() const override { return pythonText_; }

protected:
  ErrEngineErrorBase(std::string message, std::string pythonText)
      : ErrUserErrorBase<Self>(std::move(message)), pythonText_(std::move(pythonText)) {}

private:
  std::string pythonText_;
};

/// A field or an equation was asked for where it is not defined.
class ErrNoSuchField : public ErrEngineErrorBase<ErrNoSuchField> {
public:
  explicit ErrNoSuchField(const std::string& name);
};

/// A field was made under the name of a field of another type.
class ErrDuplicateField : public ErrEngineErrorBase<ErrDuplicateField> {
public:
  ErrDuplicateField(const std::string& name, const std::string& newType,
                    const std::string& oldType);
};

/// A material was asked for a type of property that it lacks.
class ErrNoSuchProperty : public ErrEngineErrorBase<ErrNoSuchProperty> {
public:
  ErrNoSuchProperty(const std::string& material, const std::string& propertyType);
};

/// A property needs another in the same material.
class ErrPropertyMissing : public ErrEngineErrorBase<ErrPropertyMissing> {
public:
  ErrPropertyMissing(const std::string& material, const std::string& property,
                     const std::string& missingClass);
};

/// A material whose properties are not consistent with each other was used.
class ErrBadMaterial : public ErrEngineErrorBase<ErrBadMaterial> {
public:
  explicit ErrBadMaterial(const std::string& material);
  const std::string& materialName() const { return material_; }

private:
  std::string material_;
};

/// A material was given a second property of the type that `tag` names.
class ErrRedundantProperty : public ErrEngineErrorBase<ErrRedundantProperty> {
public:
  explicit ErrRedundantProperty(const std::string& tag);
  const std::string& get_tag() const { return tag_; }

private:
  std::string tag_;
};

/// An iterative method gave up after that many steps: at the limit, or, where it gives `reached`,
/// because the true relative residual came no lower than that.
class ErrConvergenceFailure : public ErrEngineErrorBase<ErrConvergenceFailure> {
public:
  ErrConvergenceFailure(const std::string& method, int steps,
                        std::optional<double> reached = std::nullopt);
};

/// Adaptive time stepping needs a step below its limit. Only the application layer raises it.
class ErrTimeStepTooSmall : public ErrEngineErrorBase<ErrTimeStepTooSmall> {
public:
  explicit ErrTimeStepTooSmall(double timestep);
};

/// An output cannot go where it was sent. Only the application layer raises it.
class ErrInvalidDestination : public ErrEngineErrorBase<ErrInvalidDestination> {
public:
  ErrInvalidDestination();
};

/// A computation met numbers that are not finite.
class ErrInstabilityError : public ErrEngineErrorBase<ErrInstabilityError> {
public:
  explicit ErrInstabilityError(const std::string& message);
};

/// The homogeneity of a skeleton cannot be computed.
class ErrHomogeneityNotCalculable : public ErrEngineErrorBase<ErrHomogeneityNotCalculable> {
public:
  ErrHomogeneityNotCalculable();
};

}  // namespace zem
