import os
import threading
import time

import radare
import zemtest
from radare.SWIG.common import cdebug, lock, threadstate, zemerror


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


if __name__ == "__main__":
    zemtest.main()
