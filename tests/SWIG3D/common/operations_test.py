"""A stoppable operation runs on a worker of its own, which its caller waits for."""
import os
import signal
import subprocess
import sys
import threading
import time
import traceback
import unittest

import limited
import zemtest
from radare.SWIG.common import cdebug, progress, threadstate, zemerror
from radare.common import stopping, switchboard


# Runs an operation, in a child that may have to be killed, and prints its outcome.
ENDING = """
import os, resource, threading
import radare
radare.start()
from radare.SWIG.common import threadstate
from radare.common import stopping

def cancelled():
    threadstate.cancelThread(threadstate.findThreadState())
    threadstate.testcancel()

def failing(*arguments):
    raise MemoryError()

def withoutRoomForAThread(work):
    # Leaves the process room for Python, but none for a thread's stack, while work runs.
    size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    cap = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (size + (4 << 20), cap[1]))
    try:
        work()
    finally:
        resource.setrlimit(resource.RLIMIT_AS, cap)

descriptors = len(os.listdir("/proc/self/fd"))

try:
%s
except Exception as error:
    print "%%s: %%s" %% (type(error).__name__, error)
print len(os.listdir("/proc/self/fd")) - descriptors, "descriptors more"
"""


# The heat analysis of a cube, printing its conductance: k A / L = 2.
HEAT = """
import radare
radare.start()
from heatcube import conductingCube, heatAnalysis

skeleton, kept = conductingCube(4, 2)
heat = heatAnalysis(skeleton)
heat.assemble()
heat.solve(1e-10)
print("conductance %.6f" % heat.energy())
"""


def spin(n=10**9):
    """Reports n times or until it is stopped; its last message, and whether it was stopped."""
    cdebug.spinCycle(n)
    return progress.findProgress("SpinCycle").message(), stopping.stopped()


class Operations(zemtest.TestCase):
    def setUp(self):
        self.states = threadstate.nThreadStates()

    def tearDown(self):
        self.assertEqual(threadstate.nThreadStates(), self.states)  # each worker's state is freed

    def once(self, subscriber):
        """Subscribes to the next "new progress" alone."""
        def first(id):
            switchboard.unsubscribe("new progress", first)
            subscriber(id)

        switchboard.subscribe("new progress", first)
        self.addCleanup(lambda: first in switchboard._subscribers["new progress"] and
                        switchboard.unsubscribe("new progress", first))

    def test_the_result_or_the_error_reaches_the_caller(self):
        announced = []

        def work(n):
            cdebug.spinCycle(n)  # whose announcement calls the subscriber, in Python, meanwhile
            return threadstate.findThreadNumber(), threadstate.mainthread_query(), announced

        self.once(lambda id: announced.append(progress.findProgressByID(id).name()))
        number, main, seen = stopping.run(work, 3)
        self.assertGreater(number, threadstate.findThreadNumber())
        self.assertEqual((main, seen), (0, ["SpinCycle"]))

        def fail(error):
            raise error

        for error, text in [(zemerror.ErrSetupError("no material"), "no material"),
                            (KeyError("node"), "'node'")]:
            with self.assertRaisesText(type(error), text):
                stopping.run(fail, error)
        # One that the libraries raise on the worker.
        with self.assertRaisesText(zemerror.ErrProgrammingError, "Unknown Progress type"):
            stopping.run(threadstate.getProgress, "unknown", 3)

    def test_a_worker_that_cannot_say_that_it_has_ended_is_still_waited_for_to_its_end(self):
        # Where memory has run out, the worker's last call, which tells the caller, may fail.
        class Unwritable(object):
            def __getattr__(self, name):
                return getattr(os, name)

            def write(self, descriptor, data):
                raise MemoryError()

        stopping.os, quiet = Unwritable(), open(os.devnull, "w")
        stderr, sys.stderr = sys.stderr, quiet  # where the worker's thread reports the failure
        try:
            self.assertEqual(stopping.run(lambda n: n + 1, 6), 7)
        finally:
            stopping.os, sys.stderr = os, stderr
            quiet.close()

    def test_every_way_that_a_worker_can_end_is_seen_by_its_caller(self):
        cases = [
            # Python never hears of a thread that is cancelled: it just goes.
            ("print stopping.run(cancelled)",
             "^MemoryError: the operation 'operation cancelled' ended without its outcome$"),
            # The threading module's signals are Python code, which fails where memory has run
            # out: a thread that had ended, or one that was starting, was waited for for ever.
            ("threading._Condition.notify = failing\n    print stopping.run(lambda: 7)", "^7$"),
            # The thread cannot start, or it ends as it starts, before any of its code has run.
            ("withoutRoomForAThread(lambda: stopping.run(lambda: 7))",
             "^(error: can't start new thread|MemoryError: .* ended without its outcome)$"),
        ]
        for code, expected in cases:
            outcome = limited.run(ENDING % ("    " + code), timeout=60)
            self.assertEqual(outcome.status, 0, (code, outcome.err))
            answer, descriptors = outcome.out.splitlines()
            self.assertRegexpMatches(answer, expected)
            self.assertEqual(descriptors, "0 descriptors more", code)

    def test_operations_run_where_there_is_no_proc(self):
        # In a mount namespace of its own, with an empty file system over /proc.
        hidden = ["unshare", "--mount", "--", "sh", "-c",
                  'mount -t tmpfs none /proc && test ! -e /proc/self && exec "$@"', "-"]
        quiet = open(os.devnull, "w")
        if os.geteuid() != 0 or subprocess.call(hidden + ["true"], stderr=quiet):
            raise unittest.SkipTest("hiding /proc needs root and the right to mount")
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(path for path in sys.path if path))
        heat = subprocess.Popen(hidden + [sys.executable, "-B", "-c", HEAT], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = heat.communicate()
        self.assertEqual((heat.returncode, out), (0, "conductance 2.000000\n"), err)

    def test_a_stop_ends_its_operation_alone(self):
        self.once(lambda id: progress.findProgressByID(id).stop())
        self.assertEqual(stopping.run(spin), ("0/1000000000", True))
        self.assertEqual(stopping.run(spin, 1000), ("999/1000", False))
        self.assertEqual(spin(1000), ("999/1000", False))  # on the caller's thread, which no stop reached

    def test_an_operation_that_a_stopped_one_runs_is_stopped_too(self):
        outer = []

        def steps():
            outer.append(threadstate.getProgress("steps", progress.DEFINITE))
            return stopping.run(spin)

        self.once(lambda id: outer[0].stop())  # as the second step starts
        self.assertTrue(stopping.run(steps)[1])

    def test_ctrl_c_stops_what_an_operation_without_progresses_of_its_own_runs(self):
        self.addCleanup(signal.signal, signal.SIGINT, signal.getsignal(signal.SIGINT))
        signal.signal(signal.SIGINT, signal.default_int_handler)
        ended = []

        def polling():
            ending = time.time() + 5
            while not stopping.stopped() and time.time() < ending:
                time.sleep(0.01)
            return stopping.stopped()

        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
        with self.assertRaises(KeyboardInterrupt):
            stopping.run(lambda: ended.append(stopping.run(polling)))
        self.assertEqual(ended, [True])

    def test_a_watcher_reads_the_progresses_of_the_operation_while_they_exist(self):
        ids, seen = [], []

        def watcher():
            bar = progress.findProgressByID(ids[0]) if ids else None
            seen.append((threading.current_thread().name, bar and bar.message()))

        self.once(ids.append)
        stopping.watch(watcher)
        self.addCleanup(stopping.unwatch, watcher)
        self.assertEqual(stopping.run(spin, 1000), ("999/1000", False))
        self.assertEqual(seen[-1], ("MainThread", "999/1000"))  # called once it has ended
        self.assertIsNone(progress.findProgressByID(ids[0]))  # which went with its worker

    def test_ctrl_c_stops_the_operation_and_is_raised_once_it_has_ended(self):
        self.addCleanup(signal.signal, signal.SIGINT, signal.getsignal(signal.SIGINT))
        signal.signal(signal.SIGINT, signal.default_int_handler)
        ended = []
        # The signal is sent from the worker, and may reach any thread.
        self.once(lambda id: os.kill(os.getpid(), signal.SIGINT))
        with self.assertRaises(KeyboardInterrupt):
            stopping.run(lambda: ended.append(spin()))
        self.assertEqual(len(ended), 1)  # the operation ended before the caller was interrupted
        self.assertTrue(ended[0][1])
        self.assertIs(signal.getsignal(signal.SIGINT), signal.default_int_handler)

    def test_a_ctrl_c_as_an_operation_ends_is_raised_by_that_operation(self):
        # The interpreter would run the handler at its own next look, which may come after the
        # operation has put the earlier handler back, in the next operation or in a destructor,
        # which drops the exception.
        self.addCleanup(signal.signal, signal.SIGINT, signal.getsignal(signal.SIGINT))
        signal.signal(signal.SIGINT, signal.default_int_handler)

        def interrupted():
            os.kill(os.getpid(), signal.SIGINT)
            return "ended"

        raisedBy = []
        for _ in range(50):
            try:
                stopping.run(interrupted)
                raisedBy.append(None)
            except KeyboardInterrupt:
                # The frame below this one is that of run(), or of the statement after it.
                raisedBy.append(traceback.extract_tb(sys.exc_info()[2])[1][2])
        self.assertEqual(raisedBy, ["run"] * 50)

    def test_an_exception_of_the_waiting_thread_stops_the_operation_and_is_raised_once_it_has_ended(self):
        class Timeout(Exception):
            pass

        def timeout(number, frame):
            raise Timeout()

        self.addCleanup(signal.signal, signal.SIGALRM, signal.getsignal(signal.SIGALRM))
        signal.signal(signal.SIGALRM, timeout)
        ended = []
        self.once(lambda id: os.kill(os.getpid(), signal.SIGALRM))
        with self.assertRaises(Timeout):
            stopping.run(lambda: ended.append(spin()))
        self.assertEqual(len(ended), 1)  # and not left running beside the caller
        self.assertTrue(ended[0][1])


if __name__ == "__main__":
    zemtest.main()
