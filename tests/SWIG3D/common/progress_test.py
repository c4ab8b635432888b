import threading

import zemtest
from radare.common import stopping, switchboard
from radare.SWIG.common import cdebug, progress, progress_mod, switchboard_mod, threadstate, threadstate_mod
from radare.SWIG.common import zemerror


class Progresses(zemtest.TestCase):
    def subscribe(self, subscriber):
        switchboard.subscribe("new progress", subscriber)
        self.addCleanup(switchboard.unsubscribe, "new progress", subscriber)

    def test_each_kind_shows_a_value_in_its_own_way(self):
        definite = progress.getProgress("definite", progress.DEFINITE)
        logarithmic = threadstate.getProgress("logarithmic", progress.LOGDEFINITE)
        indefinite = threadstate.findThreadState().getProgress("indefinite", progress.INDEFINITE)
        logarithmic.setRange(100, 1)
        for each in definite, logarithmic, indefinite:
            each.setFraction(10)
        indefinite.pulse()
        self.assertEqual((definite.getFraction(), logarithmic.getFraction()), (10, 0.5))
        self.assertEqual(indefinite.pulsecount(), 2)
        self.assertRaises(TypeError, progress_mod.LogDefiniteProgress_setRange, definite, 2, 1)
        self.assertEqual(len({definite, progress.findProgress("definite"), logarithmic}), 2)

    def test_the_first_report_of_each_run_is_announced(self):
        announced = []
        self.subscribe(lambda id: announced.append(progress.findProgressByID(id).message()))
        runs = progress.getProgress("runs", progress.DEFINITE)
        for message in "first", "second":
            runs.setMessage(message)
            runs.setFraction(0.5)
            runs.finish()
        cdebug.spinCycle(0)
        cdebug.spinCycle(4)
        self.assertEqual(announced, ["first", "second", "0/4"])
        spin = progress.findProgress("SpinCycle")
        self.assertEqual((spin.message(), spin.getFraction(), spin.finished()), ("3/4", 0.75, 1))

    def test_a_subscriber_may_stop_the_operation_or_make_it_fail(self):
        def work():
            self.subscribe(lambda id: progress.findProgressByID(id).stop())
            cdebug.spinCycle(10**9)
            self.assertEqual(progress.findProgress("SpinCycle").message(), "0/1000000000")

            self.subscribe(lambda id: 1 / 0)
            progress_mod.delete_Progress(progress.findProgress("SpinCycle"))
            self.assertRaises(ZeroDivisionError, cdebug.spinCycle, 1)
            self.assertTrue(progress.findProgress("SpinCycle").finished())

        zemtest.Worker(work).finish()

    def test_a_deleted_progress_leaves_its_thread(self):
        def work():
            doomed = progress.getProgress("doomed", progress.DEFINITE)
            id = doomed.id()
            progress_mod.delete_Progress(doomed)
            self.assertIsNone(progress.findProgressByID(id))
            self.assertEqual(threadstate.findThreadState().getProgressNames(), [])
            self.assertRaises(zemerror.ErrNoProgress, progress.findProgress, "doomed")

        zemtest.Worker(work).finish()

    def test_a_progress_is_gone_with_the_state_of_its_thread(self):
        def work():
            state = threadstate.findThreadState()
            cdebug.spinCycle(1)  # whose progress the operation makes
            made = [threadstate.getProgress("of the thread", progress.DEFINITE),
                    progress.getProgress("of the module", progress.LOGDEFINITE),
                    state.getProgress("of the state", progress.INDEFINITE),
                    progress.findProgress("SpinCycle")]
            return made + [progress.findProgressByID(made[0].id())]

        # Each operation's worker has a state of its own, which is freed when it ends.
        for kept in stopping.run(work):
            for use in [lambda: kept.setFraction(0.5), kept.message, kept.stop,
                        lambda: progress_mod.delete_Progress(kept)]:
                with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % kept.this):
                    use()

    def test_the_progress_lock_refuses_calls_out_of_order(self):
        held, tried = threading.Event(), threading.Event()

        def work():
            state = threadstate.findThreadState()
            locked = progress.getProgress("locked", progress.DEFINITE)
            for acquire, release in [(state.acquireProgressLock, state.releaseProgressLock),
                                     (locked.acquireThreadLock, locked.releaseThreadLock)]:
                with self.assertRaisesText(zemerror.ErrProgrammingError, "The lock is not held by this thread"):
                    release()
                acquire()
                for call in [state.acquireProgressLock, locked.acquireThreadLock, state.impedeProgress,
                             lambda: progress.getProgress("other", progress.DEFINITE),
                             lambda: progress_mod.delete_Progress(locked)]:
                    with self.assertRaisesText(zemerror.ErrProgrammingError,
                                               "The lock is held by this thread already"):
                        call()
                self.assertEqual(state.getProgressNames(), ["locked"])
                release()
            state.acquireProgressLock()
            held.set()
            tried.wait(60)
            state.releaseProgressLock()
            # A state that is freed by the holder of its lock lets the lock go.
            spare = threadstate.ZEMThreadState()
            spare.acquireProgressLock()
            spare.thisown = 0
            threadstate_mod.delete_ZEMThreadState(spare)

        worker = zemtest.Worker(work)
        held.wait(60)
        try:
            with self.assertRaisesText(zemerror.ErrProgrammingError, "The lock is not held by this thread"):
                worker.state.releaseProgressLock()
        finally:
            tried.set()
        worker.finish()

    def test_a_thread_that_ends_lets_go_of_the_progress_locks_that_it_holds(self):
        state = threadstate.findThreadState()
        locked = progress.getProgress("locked by the dead", progress.DEFINITE)
        for acquire, release in [(state.acquireProgressLock, state.releaseProgressLock),
                                 (locked.acquireThreadLock, locked.releaseThreadLock)]:
            zemtest.Worker(acquire).finish()
            taker = zemtest.Worker(lambda: (acquire(), release()))
            taker.join(60)
            self.assertFalse(taker.is_alive(), "the lock of an ended thread is still held")
            taker.finish()

    def test_a_message_checks_its_index(self):
        def check(message):
            lengths.append(len(message))
            for index in -1, 1:
                with self.assertRaisesText(IndexError, "Not that many arguments in ZEMMessage"):
                    message[index]

        lengths = []
        self.addCleanup(switchboard_mod.init_switchboard_api, switchboard.deliver)
        switchboard_mod.init_switchboard_api(check)
        self.assertRaises(TypeError, switchboard_mod.init_switchboard_api, 5)
        cdebug.spinCycle(1)
        self.assertEqual(lengths, [1])

    def test_a_message_kept_after_its_delivery_refuses_to_be_read(self):
        kept = []
        self.addCleanup(switchboard_mod.init_switchboard_api, switchboard.deliver)
        switchboard_mod.init_switchboard_api(lambda message: kept.append((message, message[0])))
        cdebug.spinCycle(1)
        (message, argument), = kept
        self.assertIsInstance(argument, (int, long))  # the progress's id, read while delivered
        for read in (lambda kept: kept[0]), len, (lambda kept: kept.name()):
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "The object %s no longer exists" % message.this):
                read(message)


if __name__ == "__main__":
    zemtest.main()
