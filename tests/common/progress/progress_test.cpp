/*
 * Exercises the progress objects that a thread's state keeps by name, the scopes that drive them,
 * and the Python bar that may be attached to one. A scope reports its counts to the progress of
 * its name and finishes it on leaving, after which the progress can still be found with its last
 * message. Worker threads have a state of their own, so tests can stop, cancel or outlive them and
 * look at what remains. The bar tests replace a hook shared by the whole process, and check when
 * it is called and what it may do meanwhile.
 */
#include <Python.h>

#include "common/progress/progressscope.h"
#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"
#include "support/expecterror.h"
#include "support/worker.h"

namespace zem {
namespace {

// The cast to a reference throws where the progress is of a kind that is no DefiniteProgress.
double fractionOf(std::string_view name) {
  return dynamic_cast<DefiniteProgress&>(findProgress(name)).getFraction();
}

// An empty Python list serves as the bar. The returned PyRef holds the one reference to it, which
// the leak check relies on.
PyRef newBar() {
  const PyLock lock;
  return checked(PyList_New(0));
}

TEST(Progress, AThreadKeepsOneOfEachNameInTheOrderOfUse) {
  int id = -1;
  Worker([&] {
    id = getProgress("a", DEFINITE)->id();
    getProgress("b", LOGDEFINITE);
    // The name exists, so the type asked for is ignored, but the request counts as a use and moves
    // "a" behind "b" in the names below.
    EXPECT_EQ(getProgress("a", INDEFINITE)->classname(), "DefiniteProgress");
    // A fixed underlying type makes 3 a value of the type, as an integer from Python may be.
    // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange)
    EXPECT_ERROR(getProgress("c", ProgressType(3)), ErrProgrammingError, "Unknown Progress type");
    EXPECT_THROW(findProgress("c"), ErrNoProgress);
    EXPECT_EQ(findThreadState()->getProgressNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(findProgressByID(id).get(), &findProgress("a"));
  }).join();
  // The progress went with the worker's state. The plain thread below never had a state to keep
  // one in.
  EXPECT_EQ(findProgressByID(id), nullptr);
  std::jthread([] { EXPECT_THROW(getProgress("a", DEFINITE), ErrProgrammingError); }).join();
}

TEST(Progress, TheLogarithmicScaleIsFiniteOnEveryRange) {
  // Halfway goes by ratio: from 100 to 1, the value 10 gives log(100/10) / log(100/1) = 0.5.
  // Values beyond the ends are held to 0 or 1, and a range from 1 to 1 or to 0, whose logarithm is
  // zero or infinite, gives 0.
  const struct {
    LogRange range;
    double value, fraction;
  } cases[] = {{{100, 1}, 1000, 0}, {{100, 1}, 100, 0}, {{100, 1}, 10, 0.5}, {{100, 1}, 1, 1},
               {{100, 1}, 0, 1},    {{1, 1}, 1, 0},     {{1, 0}, 0.5, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.range.fraction(c.value), c.fraction) << c.value;
}

TEST(ProgressScope, TheMessageIsThatOfTheLatestReport) {
  {
    ProgressScope scope("loops", 4'000'000, "checking {} elements");
    const Progress& progress = findProgress("loops");
    EXPECT_FALSE(progress.started());
    scope.report(1'000'000);
    EXPECT_EQ(progress.message(), "checking 1000000/4000000 elements");
    EXPECT_EQ(fractionOf("loops"), 0.25);

    // Neither its limit of 7 nor its end disturbs the outer scope, whose count goes on to 1000001.
    ProgressScope("loops", 7).advance();  // a nested use of the same name
    scope.advance();
    EXPECT_TRUE(progress.started());
    // The new limit and text show at the next report, and the count starts again: the last advance
    // of this block gives 1/2.
    scope.nextLoop(2, "{} edges");
    EXPECT_EQ(progress.message(), "checking 1000001/4000000 elements");
    scope.setMessage("resting");
    EXPECT_EQ(progress.message(), "resting");
    scope.advance();
  }
  EXPECT_EQ(findProgress("loops").message(), "1/2 edges");
  EXPECT_TRUE(findProgress("loops").finished());

  ProgressScope rounded("rows", 1, "{}");
  rounded.nextLoop(1'000'000, "Examining {} pixels", 6);
  rounded.report(1'234'500);
  // Each number takes its shorter form: 1e+06 is shorter than 1000000, but 1234500 is shorter than
  // 1.2345e+06.
  EXPECT_EQ(findProgress("rows").message(), "Examining 1234500/1e+06 pixels");

  LogProgressScope("solver", 1, 1e-10).report(1.23456789e-5);
  EXPECT_EQ(findProgress("solver").message(), "1.23457e-05/1e-10");
  // (5 - log10(1.23456789)) / 10 is about 0.49085.
  EXPECT_NEAR(fractionOf("solver"), 0.49085, 1e-5);
}

TEST(ProgressScope, ServesAProgressOfAnotherKindAndOneThatIsDeleted) {
  getProgress("logarithmic", LOGDEFINITE);
  ProgressScope("logarithmic", 4).report(3);
  // The scope sets its linear fraction, 3/4, even on a progress made as logarithmic.
  EXPECT_EQ(fractionOf("logarithmic"), 0.75);

  ProgressScope scope("deleted", 2);
  findThreadState()->deleteProgress(findProgress("deleted"));
  EXPECT_THROW(findProgress("deleted"), ErrNoProgress);
  // The scope must still advance, and end, after its progress has left the thread's state.
  scope.advance();
}

TEST(ProgressScope, CountsTheItemsOfAParallelLoop) {
  ProgressScope scope("parallel", 100'000);
  // Several threads may advance the scope at once, and one lost step would leave the message short
  // of 100000.
  parallelFor(100'000, 10, [&](std::size_t) { scope.advance(); });
  EXPECT_EQ(findProgress("parallel").message(), "100000/100000");
}

TEST(ProgressScope, IsReadAndStoppedFromAnotherThreadForGood) {
  std::promise<std::shared_ptr<Progress>> running;
  Worker worker([&] {
    const auto sibling = getProgress("sibling", INDEFINITE);
    running.set_value(getProgress("endless", DEFINITE));
    const auto loop = [] {
      while (true) {
        ProgressScope scope("endless", 1, "{} items, in a message too long for a short string");
        scope.advance();
        scope.throwIfStopped();
      }
    };
    EXPECT_THROW(loop(), ErrInterrupted);
    EXPECT_TRUE(sibling->stopped());
    // A new scope under a stopped name starts out stopped, so a loop begun later ends as well.
    EXPECT_TRUE(ProgressScope("endless", 1).stopped());
    // Finished, and asked for again by name, it is still stopped.
    EXPECT_TRUE(findProgress("endless").finished());
    EXPECT_TRUE(getProgress("endless", DEFINITE)->stopped());
    EXPECT_TRUE(getProgress("sibling", DEFINITE)->stopped());
  });
  const auto progress = running.get_future().get();
  // Reads the message while the worker keeps replacing it, and counts the reads that find a
  // report. The stop comes after 1000 of these, so the loop has surely run.
  for (int seen = 0; seen < 1000;) seen += progress->message().starts_with("1/1 items");
  progress->stop();
  worker.join();
  EXPECT_TRUE(progress->finished());
}

// NOLINTBEGIN(performance-unnecessary-value-param): a hook takes its bar as the pointer type says
class BarHook : public testing::Test {
protected:
  void SetUp() override {
    calls = 0;
    Progress::disconnect_hook = [](PyRef) { ++calls; };
  }
  // The hook is static and would otherwise stay in place for the tests that follow.
  void TearDown() override { Progress::disconnect_hook = nullptr; }

  // Static, so that hooks without captures can reach it, and atomic, since some of them run on
  // other threads.
  static inline std::atomic<int> calls;
  const PyRef bar = newBar();
};

TEST_F(BarHook, GetsTheAttachedBarOnceAndNoReferenceLeaks) {
  const auto progress = getProgress("bars", DEFINITE);
  const PyRef replaced = newBar();
  progress->setProgressBar(replaced);
  progress->setProgressBar(bar);
  // This bar has been replaced and is no longer attached, so asking to disconnect it must not call
  // the hook.
  progress->disconnectBar(replaced);
  EXPECT_EQ(calls, 0);
  progress->disconnectBar(bar);
  progress->finish();
  EXPECT_EQ(calls, 1);

  // Without a hook, finishing must still let go of the bar; the counts of 1 below are the test's
  // own references.
  Progress::disconnect_hook = nullptr;
  progress->setProgressBar(bar);
  progress->finish();
  EXPECT_FALSE(progress->hasProgressBar());
  EXPECT_EQ(Py_REFCNT(bar.get()), 1);
  EXPECT_EQ(Py_REFCNT(replaced.get()), 1);
}

TEST_F(BarHook, IsCalledOutsideTheProgressLockOfADyingState) {
  // impedeProgress() would wait for ever if the hook were called under the progress lock. The
  // dying state must also still be found by its thread.
  Progress::disconnect_hook = [](PyRef) { findThreadState()->impedeProgress(), ++calls; };
  std::jthread([&] {
    const ZEMThreadState state;
    getProgress("left", DEFINITE)->setProgressBar(bar);
  }).join();
  EXPECT_EQ(calls, 1);
}

TEST_F(BarHook, MayWaitWhileItsThreadIsCancelled) {
  // The scope ends because of the cancellation, so this second testcancel() must return for the
  // call to be counted.
  Progress::disconnect_hook = [](PyRef) { testcancel(), ++calls; };
  Worker worker([&] {
    const ProgressScope scope("cancelled", 1);
    findProgress("cancelled").setProgressBar(bar);
    while (true) testcancel();
  });
  worker.cancel();
  EXPECT_TRUE(worker.state().findProgress("cancelled").finished());
  EXPECT_EQ(calls, 1);
}

TEST_F(BarHook, ItsFailureDoesNotReplaceTheErrorThatEndsTheScope) {
  Progress::disconnect_hook = [](PyRef) { throwPythonError(PyExc_ValueError, "from the hook"); };
  const auto fail = [&] {
    const ProgressScope scope("failing", 1);
    findProgress("failing").setProgressBar(bar);
    throwPythonError(PyExc_KeyError, "from the loop");
  };
  EXPECT_THROW(fail(), PythonError);
  const PyLock lock;
  // Both errors are thrown as PythonError, so the pending Python exception is what tells the
  // loop's from the hook's.
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_KeyError));
  PyErr_Clear();
}
// NOLINTEND(performance-unnecessary-value-param)

}  // namespace
}  // namespace zem
