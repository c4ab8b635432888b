// A native error becomes a Python one even where memory has run out, which takes the process's
// own operator new to show: here it fails every allocation while a thread is starved.
#include <Python.h>

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "SWIG3D/frame/function.h"
#include "common/python/pythonlock.h"
#include "common/runtime/zemerror.h"
#include "support/embeddedpython.h"
#include "support/expecterror.h"

namespace {
thread_local bool starved = false;
}  // namespace

void* operator new(std::size_t size) {
  if (starved) throw std::bad_alloc();
  if (void* const block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// GCC takes the replacement's own free() for a mismatch with its malloc().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace zem {
namespace {

/// The class name and the text of the exception that translating what `fail` throws leaves
/// pending, with no memory for C++ while it translates if `starve`.
template <class Fail>
std::pair<std::string, std::string> translated(const Fail& fail, std::string_view doing,
                                               bool starve) {
  const PyLock lock;
  try {
    fail();
  } catch (...) {
    starved = starve;
    translateCurrentException(doing);
    starved = false;
  }
  return pendingException();
}

const auto outOfMemory = [] { throw std::bad_alloc(); };

TEST(Translation, MemoryThatRanOutIsAShortageInTheNameOfWhatWasDone) {
  const std::string shortage = "ErrResourceShortage";
  const std::string longName(400, 'n');
  const struct {
    std::string_view doing;
    std::string message;
  } cases[] = {
      {"new_DoubleVec", "Not enough memory for new_DoubleVec"},
      {"", "Not enough memory"},
      {"it's a \\", "Not enough memory for it's a \\"},
      // Cut where the text has no more room.
      {longName, "Not enough memory for " + std::string(209, 'n')},
  };
  for (const auto& [doing, message] : cases) {
    EXPECT_EQ(translated(outOfMemory, doing, false), std::pair(shortage, message)) << doing;
  }
}

TEST(Translation, WithNoMemoryLeftAtAllEveryErrorIsPythonsMemoryError) {
  // The Python errors hold native ones, which cannot be made either.
  const std::pair<std::string, std::string> memoryError("exceptions.MemoryError", "");
  EXPECT_EQ(translated(outOfMemory, "f", true), memoryError);
  EXPECT_EQ(translated([] { throw ErrSetupError("not now"); }, "f", true), memoryError);
  EXPECT_EQ(translated([] { throw 5; }, "f", true), memoryError);
  EXPECT_EQ(translated([] { throw 5; }, "f", false),
            std::pair(std::string("ErrPyProgrammingError"),
                      std::string("Caught an unexpected C++ exception!")));
}

}  // namespace
}  // namespace zem
