import os
import random
import signal
import threading
import time
import unittest

import radare
import zemtest
from heatcube import heatAnalysis
from radare.SWIG.common import cdebug, lock, threadstate, zemerror
from radare.SWIG.engine import crefine, crefinementcriterion as criteria, zemerror2
from radare.common.microstructure import Microstructure
from radare.engine import properties
from radare.engine.materialmanager import Material
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier

# Children forked in the fork test: enough that a lock which a child finds taken shows.
FORKS = 120


class Threads(zemtest.TestCase):
    def setUp(self):
        lock.enableLocks()
        self.addCleanup(lock.disableLocks)

    def test_the_main_thread_is_the_one_that_started(self):
        radare.start()
        self.assertEqual((threadstate.findThreadNumber(), threadstate.mainthread_query()), (0, 1))
        self.assertEqual(threadstate.findThreadState().get_thread_ID(), threadstate.ZEMThreadID())
        with self.assertRaisesText(zemerror.ErrProgrammingError, "Lock error."):
            lock.Lock().acquire()
        self.assertRaises(zemerror.ErrProgrammingError, lock.Condition(None).wait)

    def test_a_waiting_thread_lets_python_run(self):
        def answer():
            mutex.acquire()
            answers.append(threadstate.mainthread_query())
            condition.signal()
            mutex.release()

        mutex, answers = lock.SLock(), []
        condition = lock.Condition(mutex)
        mutex.acquire()
        worker = zemtest.Worker(answer)
        while not answers:
            condition.wait()
        mutex.release()
        worker.finish()
        self.assertEqual(answers, [0])

    def test_a_cancelled_worker_leaves_the_interpreter_and_its_lock_usable(self):
        mutex = lock.Lock()
        condition = lock.Condition(mutex)

        def waitForCondition():
            mutex.acquire()
            condition.wait()

        def cancelItself():
            threadstate.cancelThread(threadstate.findThreadState())
            threadstate.testcancel()

        def useBoth():
            cdebug.spinCycle(1)  # calls back into Python
            mutex.acquire()
            mutex.release()

        self.addCleanup(setattr, threadstate.cvar, "threading_enabled", 1)
        for threadingEnabled, work in [(1, waitForCondition), (0, cancelItself),
                                       (1, lambda: time.sleep(1000))]:
            threadstate.cvar.threading_enabled = threadingEnabled
            self.cancel(work)
            # This thread is given the handle of the cancelled one.
            threadstate.cvar.threading_enabled = 0
            zemtest.Worker(useBoth).finish()

    def cancel(self, work):
        """Runs `work` on a worker, cancels that, and waits until the system has disposed of it."""
        def run():
            task.append("/proc/" + os.readlink("/proc/thread-self"))
            running.set()
            work()
            task.append("was not cancelled")

        task, running = [], threading.Event()
        worker = zemtest.Worker(run)
        running.wait()
        time.sleep(0.1)
        threadstate.cancelThread(worker.state)
        while os.path.exists(task[0]):
            time.sleep(0.01)
        self.assertEqual(task[1:], [])
        threadstate.cancelThread(worker.state)


class Forks(zemtest.TestCase):
    def test_children_forked_while_other_threads_solve_and_refine_get_the_parents_bits(self):
        # A child has only the thread that forked: a lock that another thread held at the fork,
        # such as that of the progresses' ids, which every operation takes, stays taken in it.
        if "libtsan" in os.environ.get("LD_PRELOAD", ""):
            raise unittest.SkipTest("ThreadSanitizer ends a child of a process with threads that "
                                    "starts a thread")
        if "libasan" in os.environ.get("LD_PRELOAD", ""):
            # One child in 120 hung under it, none in 210 without it.
            raise unittest.SkipTest("GCC 12's AddressSanitizer does not guard its allocator across "
                                    "a fork from a process whose other threads allocate")
        radare.start()
        # The other threads' objects are of a microstructure of their own, which a child refuses
        # where a thread was in the middle of changing it at the fork.
        samples = [Microstructure("%s %d" % (self.id(), n), (16, 16, 16), (1.0, 1.0, 1.0))
                   for n in range(2)]
        copper = Material(self.id(), [properties.isotropicConductivity("k", 2.0)])
        for sample in samples:
            self.addCleanup(sample.destroy)
            copper.assignToAllPixels(sample)

        theirs, mine = [heatAnalysis(self.grid(samples[0], 12)) for _ in range(2)]
        busy = heatAnalysis(self.grid(samples[1], 12))
        stages = [SkeletonStage.start(self.grid(sample, 4)) for sample in samples]
        busy.assemble()
        expected = self.solvedAndRefined(theirs, stages[0])

        def solving():
            while not done:
                try:
                    busy.solve(1e-300, 2000)  # in the solver's loops nearly all of the time
                except zemerror2.ErrConvergenceFailure:
                    pass

        def refining():
            while not done:
                applyModifier(stages[1], _refinement()).skeleton.destroy()

        done = []
        workers = [zemtest.Worker(solving), zemtest.Worker(refining)]
        self.addCleanup(lambda: done.append(True) or [worker.finish() for worker in workers])
        outcomes = [self.forked(lambda: self.solvedAndRefined(mine, stages[0]))
                    for _ in range(FORKS)]
        self.assertEqual(outcomes, [expected] * len(outcomes))

    def solvedAndRefined(self, analysis, stage):
        """The energy, as hex, of the analysis assembled and solved, and the sizes of the stage's
        skeleton refined."""
        analysis.assemble()
        analysis.solve(1e-12)
        refined = applyModifier(stage, _refinement()).skeleton
        sizes = refined.nnodes(), refined.nelements()
        refined.destroy()
        return repr((analysis.energy().hex(),) + sizes)

    def forked(self, work):
        """What work() returns, a str, computed in a child forked within the next 0.1 s; or "hung"
        if the child does not end within a minute."""
        time.sleep(random.uniform(0, 0.1))
        ended, ending = os.pipe()
        child = os.fork()
        if child == 0:
            try:
                os.close(ended)
                os.write(ending, work())
            finally:
                os._exit(0)
        os.close(ending)
        deadline = time.time() + 60
        while os.waitpid(child, os.WNOHANG) == (0, 0):
            if time.time() > deadline:
                os.kill(child, signal.SIGKILL)
                os.waitpid(child, 0)
                os.close(ended)
                return "hung"
            time.sleep(0.01)
        outcome = os.read(ended, 1000)
        os.close(ended)
        return outcome


def _refinement():
    return crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)


if __name__ == "__main__":
    zemtest.main()
