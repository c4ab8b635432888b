// A native error becomes a Python one even where memory has run out, which takes the process's
// own operator new to show: here it fails every allocation while a thread is starved.
#include <Python.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "SWIG3D/frame/function.h"
#include "common/python/pythonlock.h"
#include "common/runtime/zemerror.h"
#include "support/embeddedpython.h"
#include "support/expecterror.h"

namespace {
// One flag for each thread, so starving the thread under test leaves the allocations of others
// alone.
thread_local bool starved = false;
}  // namespace

// malloc(0) may return null, which would look like a failure, while operator new has to return a
// real block even for size 0. Hence the request for at least one byte. The standard array form of
// new calls this one, so containers and strings are starved as well.
void* operator new(std::size_t size) {
  if (starved) throw std::bad_alloc();
  if (void* const block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// GCC takes the replacement's own free() for a mismatch with its malloc().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
// The compiler may call this sized form instead of the plain one, so it too has to free what
// malloc() gave.
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace zem {
namespace {

/// The class name and the text of the exception that translating what `fail` throws leaves
/// pending, with no memory for C++ while it translates if `starve`.
template <class Fail>
std::pair<std::string, std::string> translated(const Fail& fail, std::string_view doing,
                                               bool starve) {
  // Taken before the try block and held to the end, since the translation sets this thread's
  // pending Python exception and pendingException() then reads it.
  const PyLock lock;
  try {
    fail();
  } catch (...) {
    // Starving starts after fail() has thrown, so the exception itself is still made with memory
    // to spare. It has to end before pendingException() builds the strings that are returned.
    starved = starve;
    translateCurrentException(doing);
    starved = false;
  }
  return pendingException();
}

const auto outOfMemory = [] { throw std::bad_alloc(); };

TEST(Translation, MemoryThatRanOutIsAShortageInTheNameOfWhatWasDone) {
  const std::string shortage = "ErrResourceShortage";
  // Longer than the message has room for. The prefix "Not enough memory for " takes 22 characters
  // and 209 of the name follow, so the text ends at 231.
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
  // The native error already exists when memory runs out; what cannot be made is its Python
  // counterpart, so its own text is lost and the message is empty.
  EXPECT_EQ(translated([] { throw ErrSetupError("not now"); }, "f", true), memoryError);
  EXPECT_EQ(translated([] { throw 5; }, "f", true), memoryError);
}

// Lies in an unnamed namespace, which shows in the type name that the last row of the table
// expects.
struct Odd {};

TEST(Translation, EveryExceptionIsANamedErrorWithItsReason) {
  using Fail = void (*)();
  const struct {
    const char* thrown;
    // A plain function pointer, to which the lambdas below convert because they capture nothing.
    Fail fail;
    std::string error, message;
  } cases[] = {
      {"a thread that could not start",
       [] {
         // Three rows throw the same type, std::system_error, so the class alone cannot decide the
         // outcome. The error code does: a resource that is temporarily unavailable or too many
         // open files is a shortage, while a deadlock is a programming error.
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       "ErrResourceShortage",
       "Not enough system resources for f: Resource temporarily unavailable"},
      {"no descriptor left",
       [] { throw std::system_error(EMFILE, std::system_category(), "open"); },
       "ErrResourceShortage", "Not enough system resources for f: open: Too many open files"},
      {"a mutex taken twice",
       [] {
         throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
       },
       "ErrProgrammingError", "std::system_error for f: Resource deadlock avoided"},
      {"a file that is not there",
       [] {
         // This class derives from std::system_error, so a handler for the base that came first
         // would take it as well. The expected text is the exception's own what(), without "for
         // f".
         throw std::filesystem::filesystem_error(
             "cannot open", "/no/such", std::make_error_code(std::errc::no_such_file_or_directory));
       },
       "ErrUserError", "filesystem error: cannot open: No such file or directory [/no/such]"},
      {"a vector too long", [] { std::vector<double>(std::vector<double>().max_size() + 1); },
       "ErrResourceShortage",
       "Too large a size for f: cannot create std::vector larger than max_size()"},
      {"an index out of range", [] { [[maybe_unused]] const int i = std::vector<int>(3).at(5); },
       "ErrProgrammingError",
       "std::out_of_range for f: vector::_M_range_check: __n (which is 5) >= this->size() (which "
       "is 3)"},
      {"oneTBB's thread that could not start",
       [] {
         // Again a plain std::runtime_error, like the row after it, which ends as a programming
         // error. The text is all that tells the two apart.
         throw std::runtime_error("pthread_create has failed: Resource temporarily unavailable");
       },
       "ErrResourceShortage",
       "Cannot start a thread for a parallel loop: Resource temporarily unavailable"},
      {"another standard exception", [] { throw std::runtime_error("it's broken"); },
       "ErrProgrammingError", "std::runtime_error for f: it's broken"},
      {"a cast that failed", [] { throw std::bad_cast(); }, "ErrProgrammingError",
       "std::bad_cast for f"},
      {"an int", [] { throw 5; }, "ErrProgrammingError", "An exception of type int for f"},
      {"a class of no library", [] { throw Odd(); }, "ErrProgrammingError",
       "An exception of type zem::(anonymous namespace)::Odd for f"},
  };
  // The description in thrown is printed when a row fails, to tell which one it was.
  for (const auto& [thrown, fail, error, message] : cases) {
    EXPECT_EQ(translated(fail, "f", false), std::pair(error, message)) << thrown;
  }
  // With nothing named as being done, the " for f" part is dropped altogether.
  EXPECT_EQ(translated([] { throw 5; }, "", false),
            std::pair(std::string("ErrProgrammingError"), std::string("An exception of type int")));
}

}  // namespace
}  // namespace zem
