/*
 * Builds errors from a table and compares both texts of each, the message and the Python call,
 * with exact literals, so even a changed space after a comma fails.
 */
#include "engine/zemerror.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

TEST(EngineErrors, MessagesArePlainAndPythonTextsAreEscaped) {
  const struct {
    // Brace initialisation binds each temporary straight to this reference, which keeps it alive
    // as long as the table; a member held by value would keep only the base part.
    const ErrError& error;
    // An empty message is still compared: summary() must then return no text.
    std::string_view message, python;
  } cases[] = {
      {ErrNoSuchField("a'\""), "No such field: a'\"", R"(ErrNoSuchField("a'\""))"},
      {ErrDuplicateField("a'", "new", "old"),
       "New field a' of type new conflicts with old field of type old",
       R"(ErrDuplicateField('a\'','new','old'))"},
      {ErrNoSuchProperty("m'", "t"), R"(Material "m'" has no property of type "t".)",
       R"(ErrNoSuchProperty('m\'', 't'))"},
      {ErrPropertyMissing("m", "p", "c\\"),
       R"(Property "p" in Material "m" requires a Property of class "c\")",
       R"(ErrPropertyMissing('m','p','c\\'))"},
      {ErrBadMaterial("m'"), R"(Material "m'" is badly formed.)", R"(ErrBadMaterial('m\''))"},
      {ErrRedundantProperty("t"), "", "ErrRedundantProperty('t')"},
      {ErrConvergenceFailure("GMRES", 200), "GMRES failed to converge in 200 steps",
       "ErrConvergenceFailure('GMRES',200)"},
      {ErrTimeStepTooSmall(1e-5), "Timestep 1e-05 is too small.", "ErrTimeStepTooSmall(1e-05)"},
      {ErrInvalidDestination(), "", "ErrInvalidDestination()"},
      {ErrInstabilityError("a\nb"), "a\nb", R"(ErrInstabilityError('a\nb'))"},
      {ErrHomogeneityNotCalculable(), "", "ErrHomogeneityNotCalculable()"},
  };
  for (const auto& [error, message, python] : cases) {
    EXPECT_EQ(error.summary(), message);
    // ErrNoSuchField puts its argument in double quotes, so a'" has only the " escaped; the other
    // string arguments take single quotes, so m' becomes m\'.
    EXPECT_EQ(error.pythonequiv(), python);
  }
}

}  // namespace
}  // namespace zem
