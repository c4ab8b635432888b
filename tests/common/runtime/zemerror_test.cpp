/*
 * Pins what callers see of the runtime's errors and printing: exact texts, classes, source
 * positions and digits. Expected strings are compared in full, so a change to escaping or line
 * breaks shows up here.
 */
#include "common/runtime/zemerror.h"

#include <numeric>

#include "support/expecterror.h"

namespace zem {
namespace {

TEST(Errors, PythonTextsEscapeEveryString) {
  EXPECT_EQ(ErrUserError("It's a \\ \"b\"\r\n").pythonequiv(),
            R"(ErrUserError('It\'s a \\ "b"\r\n'))");
  EXPECT_EQ(ErrProgrammingError("", "o'clock", -3).pythonequiv(),
            R"(ErrProgrammingError('', 'o\'clock', -3))");
  EXPECT_EQ(ErrBadIndex(8).pythonequiv(), "ErrBadIndex('')");
  EXPECT_EQ(ErrInterrupted().pythonequiv(), "ErrInterrupted()");
}

TEST(Errors, ProgrammingErrorsKnowTheirPlaceInTheProject) {
  const ErrProgrammingError error("bad");
  // The error must be built on the line directly above, because its recorded line is compared with
  // this one minus 1.
  EXPECT_EQ(error.lineno(), __LINE__ - 1);
  EXPECT_EQ(error.filename(), "tests/common/runtime/zemerror_test.cpp");
}

TEST(Errors, ThrowSelfKeepsTheClass) {
  const ErrSetupError error("no mesh");
  // The cast makes the call go through the base class, so a throw that copied only the base part
  // would fail.
  EXPECT_ERROR(static_cast<const ErrError&>(error).throw_self(), ErrSetupError, "no mesh");
}

TEST(Errors, CheckedIndexRefusesBothEnds) {
  EXPECT_EQ(checkedIndex(2, 3u), 2);
  EXPECT_ERROR(checkedIndex(3, 3u), ErrBadIndex, " Bad Index: 3");
  EXPECT_ERROR(checkedIndex(-1, 3u), ErrBadIndex, " Bad Index: -1");
}

TEST(Printing, VectorsBreakAfterEveryTenthIndexAndKeepAllDigits) {
  std::vector<int> numbers(12);
  std::iota(numbers.begin(), numbers.end(), 0);
  EXPECT_EQ(to_string(numbers), "0 1 2 3 4 5 6 7 8 9 10\n 11");
  EXPECT_EQ(concat(std::vector{0.1}, " ", 0.1), "0.10000000000000000555 0.1");
}

}  // namespace
}  // namespace zem
