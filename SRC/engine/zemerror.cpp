/*
 * Builds two texts for each engine error and hands them to the common base: a message, which some
 * errors leave empty, and a Python call that names the error with its arguments. The call comes
 * from pythonCall, or is pieced together with literal() where its punctuation differs.
 */
#include "engine/zemerror.h"

namespace zem {
namespace {

/// `text` as a Python string literal. For the texts that pythonCall cannot write: those with no
/// blank after a comma, or with double quotes.
std::string literal(std::string_view text, char quote = '\'') {
  // The quote also goes to escapostrophe, since the escaping has to suit the delimiter around the
  // text.
  return concat(quote, escapostrophe(text, quote), quote);
}

}  // namespace

ErrNoSuchField::ErrNoSuchField(const std::string& name)
    : ErrEngineErrorBase(concat("No such field: ", name),
                         concat("ErrNoSuchField(", literal(name, '"'), ')')) {}

// All three parameters are strings, so swapping the types would still compile but reverse the
// meaning. The new type comes before the old one in both texts.
ErrDuplicateField::ErrDuplicateField(const std::string& name, const std::string& newType,
                                     const std::string& oldType)
    : ErrEngineErrorBase(concat("New field ", name, " of type ", newType,
                                " conflicts with old field of type ", oldType),
                         concat("ErrDuplicateField(", literal(name), ',', literal(newType), ',',
                                literal(oldType), ')')) {}

ErrNoSuchProperty::ErrNoSuchProperty(const std::string& material, const std::string& propertyType)
    : ErrEngineErrorBase(
          concat("Material \"", material, "\" has no property of type \"", propertyType, "\"."),
          pythonCall("ErrNoSuchProperty", material, propertyType)) {}

// The message names the property first, but the Python call keeps the constructor's order, with
// the material first.
ErrPropertyMissing::ErrPropertyMissing(const std::string& material, const std::string& property,
                                       const std::string& missingClass)
    : ErrEngineErrorBase(concat("Property \"", property, "\" in Material \"", material,
                                "\" requires a Property of class \"", missingClass, '"'),
                         concat("ErrPropertyMissing(", literal(material), ',', literal(property),
                                ',', literal(missingClass), ')')) {}

ErrBadMaterial::ErrBadMaterial(const std::string& material)
    : ErrEngineErrorBase(concat("Material \"", material, "\" is badly formed."),
                         pythonCall("ErrBadMaterial", material)),
      material_(material) {}

// With an empty message, the tag is found only in the Python call and in tag_.
ErrRedundantProperty::ErrRedundantProperty(const std::string& tag)
    : ErrEngineErrorBase("", pythonCall("ErrRedundantProperty", tag)), tag_(tag) {}

// Tests whether a residual was given, not its value, so a residual of 0 is still reported. Without
// one, method M after 20 steps gives "M failed to converge in 20 steps" and a call with two
// arguments; with one, both texts gain it at the end.
ErrConvergenceFailure::ErrConvergenceFailure(const std::string& method, int steps,
                                             std::optional<double> reached)
    : ErrEngineErrorBase(
          concat(method, " failed to converge in ", steps, " steps",
                 reached ? concat("; the least residual that it reached was ", *reached) : ""),
          concat("ErrConvergenceFailure(", literal(method), ',', steps,
                 reached ? concat(',', *reached) : "", ')')) {}

ErrTimeStepTooSmall::ErrTimeStepTooSmall(double timestep)
    : ErrEngineErrorBase(concat("Timestep ", timestep, " is too small."),
                         pythonCall("ErrTimeStepTooSmall", timestep)) {}

ErrInvalidDestination::ErrInvalidDestination()
    : ErrEngineErrorBase("", pythonCall("ErrInvalidDestination")) {}

// The caller's text serves both as the message and as the call's one argument.
ErrInstabilityError::ErrInstabilityError(const std::string& message)
    : ErrEngineErrorBase(message, pythonCall("ErrInstabilityError", message)) {}

ErrHomogeneityNotCalculable::ErrHomogeneityNotCalculable()
    : ErrEngineErrorBase("", pythonCall("ErrHomogeneityNotCalculable")) {}

}  // namespace zem
