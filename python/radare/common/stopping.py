"""The operations that the user may stop, each on a worker thread of its own.

    result = stopping.run(modifier.apply, skeleton)
    if stopping.stopped():  # on the worker, inside the operation
        ...

A stopped progress stays stopped for the life of its thread's state, so that every later step of
the operation ends at once and the operation can tell afterwards that it was stopped. Each
operation therefore gets a worker with a state of its own, which ends with it: the caller's next
operation starts afresh. The caller waits with the interpreter lock let go, so that the Python code
which the operation calls back into runs meanwhile.

Ctrl-C while the main thread waits stops the operation, waits for it to end, and then goes to the
handler that was there before, which raises KeyboardInterrupt unless the program installed another.
Any other exception that reaches the waiting thread is raised in the same way, once the operation
has stopped. An operation that runs another, as a modifier may run a solve, stops that one when it
is stopped itself, and lends it the objects that it holds.

An operation's progresses end with its worker's state. Another thread that shows them reads them
from a watcher (watch), which the waiting thread calls while they exist.

The worker is a bare thread, started through the C library, and the caller learns that it has
ended from the kernel: the worker's end of a pipe, and the join of the thread, which the kernel
lets go once the thread is gone, whether its code ran to its end, failed before it began, or was
cancelled. The threading module's own signals are Python code, which fails where memory has run
out: a thread that it started may be gone, and the caller still wait for it. Nothing here reads
/proc, which a chroot or a sandbox may lack.
"""
from __future__ import absolute_import

import contextlib
import ctypes
import errno
import os
import select
import signal
import sys
import thread
import threading
import time
import traceback

from radare.SWIG.common import threadstate, threadstate_mod

# Seconds between two looks at the interpreter's signals while the caller waits, which is also how
# often a stopped operation's new progresses are stopped too. A signal may reach any thread, and
# only the main thread acts on it, when it next runs Python code.
_SIGNAL_POLL = 0.05

_watchers = []

# What each operation's worker is run through, made on the caller's thread: radare.common.holds,
# which needs this module, and is not needed by it, lends the caller's holds so (lendThrough).
_lenders = []
# And marks the waits for them so (markWaitsThrough).
_waitMarkers = []

# What each child of fork calls first (afterFork).
_forkHandlers = []

_libc = ctypes.CDLL(None, use_errno=True)
_threadHandle = ctypes.c_ulong  # pthread_t, which is thread.get_ident() of the thread
_Start = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)
_libc.pthread_create.argtypes = (ctypes.POINTER(_threadHandle), ctypes.c_void_p, _Start,
                                 ctypes.c_void_p)
_libc.pthread_tryjoin_np.argtypes = (_threadHandle, ctypes.c_void_p)
# Runs the handlers of the signals that have come, on the main thread. The interpreter runs them
# only at its own next look, which may come after the handler that caught the signal is replaced,
# or in whatever Python code runs then, a destructor say, which drops the exception.
_handleSignals = ctypes.pythonapi.PyErr_CheckSignals

# The operations that run now, by their threads, whose own operations are stopped with them.
_workers = {}


def watch(watcher):
    """From now on watcher() is called on each thread that waits for an operation, about every
    _SIGNAL_POLL seconds while the operation runs and once when it has ended, before its
    progresses go."""
    _watchers.append(watcher)


def unwatch(watcher):
    _watchers.remove(watcher)


def markWaitsThrough(mark):
    """From now on a caller's wait for its operation is marked by mark(True), on the caller's
    thread, and ends with mark(what that returned): what its watchers do then is nested in the
    operation."""
    _waitMarkers.append(mark)


def lendThrough(lender):
    """From now on each operation's worker runs the whole of its life, its work among it, as
    lender(life), made on the caller's thread, where the caller's holds are known."""
    _lenders.append(lender)


def afterFork(handler):
    """From now on handler() runs in each child of fork, on the thread that forked, before the
    child's other Python code: the parent's other threads, and what they were doing, are gone."""
    _forkHandlers.append(handler)


def run(work, *arguments):
    """What work(*arguments) returns, computed on a worker; its exception, if it raises one.

    The worker has the use of what the caller holds (radare.common.holds), for the caller waits for
    it meanwhile.
    """
    with _interruptsHeld() as interrupts:
        operation = _Operation(work, arguments)
        marked = [(mark, mark(True)) for mark in _waitMarkers]
        try:
            operation.wait(interrupts)
        finally:
            for mark, before in reversed(marked):
                mark(before)
            operation.close()
    return operation.outcome()


def stopped():
    """Whether the user has stopped some progress of this thread, or the operation that it runs."""
    operation = _workers.get(thread.get_ident())
    if operation is not None and operation.stopWanted:
        return True
    state = threadstate.findThreadState()
    return state is not None and any(state.findProgress(name).stopped()
                                     for name in state.getProgressNames())


def _forgetOtherThreads():
    """A thread that the child starts may get the identity of one of the parent's workers, and must
    not be taken for it: only the operation of the thread that forked, if it is one, goes on."""
    mine = thread.get_ident()
    for ident in [ident for ident in _workers if ident != mine]:
        del _workers[ident]


_threadingAfterFork = threading._after_fork


def _afterFork():
    # The interpreter calls the threading module's handler in each child of os.fork, once the
    # child's interpreter is whole and before any other of its Python code; with threads, that is,
    # for without them there was only the thread that forked.
    try:
        _threadingAfterFork()
    finally:
        for handler in [_forgetOtherThreads] + _forkHandlers:
            try:
                handler()
            except Exception:  # which must not keep the others from the child
                traceback.print_exc()


threading._after_fork = _afterFork


@contextlib.contextmanager
def _interruptsHeld():
    """The frames of the Ctrl-Cs that come meanwhile, which go to the earlier handler at the end.

    An interrupt that raised at once could leave the worker running, or never started. Only the
    main thread has signals, and only a handler in Python is held back: an ignored or fatal Ctrl-C
    stays so.
    """
    interrupts = []
    onMain = isinstance(threading.current_thread(), threading._MainThread)
    previous = signal.getsignal(signal.SIGINT) if onMain else None
    if not callable(previous):
        yield interrupts
        return
    signal.signal(signal.SIGINT, lambda number, frame: interrupts.append(frame))
    try:
        yield interrupts
    finally:
        # A Ctrl-C that came while the operation ran belongs to it; one that comes once the handler
        # is put back, to what follows, and is raised here, before the caller goes on to more.
        try:
            _handleSignals()
        finally:
            signal.signal(signal.SIGINT, previous)
    if interrupts:
        previous(signal.SIGINT, interrupts[0])
    _handleSignals()


class _Operation(object):
    def __init__(self, work, arguments):
        self.name = "operation %s" % getattr(work, "__name__", "?")
        self._work, self._arguments = work, arguments
        self._state = self._result = self._failure = self._ident = None
        self._done = self._begun = self._told = self._joined = False
        # Once the caller wants it stopped, for good: so the operations that it runs are stopped
        # too, though it may have no progress to stop when the stop comes.
        self.stopWanted = False
        # The worker writes to one end and closes it when the work is done; the caller closes the
        # other once the worker has ended, and the worker's too if the worker went without.
        self._ended, self._ending = os.pipe()
        # The work begins once the caller waits, and so can stop it, and never if the caller meets
        # an exception before that. The caller holds the gate until then.
        self._gate = thread.allocate_lock()
        self._gate.acquire()
        # The worker's whole life, from before its state is made to after its last write, is lent
        # the caller's holds: a destructor that the collection of garbage runs anywhere in it runs
        # for the caller's chain, never as a stranger to what the caller holds for it.
        self._lent = self._live
        for lender in _lenders:
            self._lent = lender(self._lent)
        # Kept while the thread may run it.
        self._start = _Start(self._run)
        handle = _threadHandle()
        try:
            # Joinable, and so waited for by its caller alone: it does not keep the process from
            # exiting, and one that someone cancels never tells Python that it has ended.
            failed = _libc.pthread_create(ctypes.byref(handle), None, self._start, None)
            if failed:
                raise thread.error("can't start new thread")
        except BaseException:
            os.close(self._ended)
            os.close(self._ending)
            raise
        self._ident = handle.value
        _workers[self._ident] = self

    def _run(self, unused):
        try:
            self._lent()
        except BaseException:
            # The lending itself failed, as where memory ran out: the work never ran.
            if self._failure is None and not self._done:
                self._failure = sys.exc_info()
        finally:
            if not self._told:
                self._tell()
        return None

    def _live(self):
        try:
            self._gate.acquire()
            if self._work is not None:
                self._state = threadstate.ZEMThreadState()
                self._result = self._work(*self._arguments)
            self._done = True
        except BaseException:
            self._failure = sys.exc_info()
        finally:
            self._tell()

    def _tell(self):
        # Where memory has run out, even these calls may fail. A close that failed is tried again,
        # so that the descriptor does not outlive the worker.
        try:
            os.write(self._ending, b"!")
        finally:
            while True:
                try:
                    os.close(self._ending)
                    self._told = True
                    break
                except MemoryError:
                    pass

    def wait(self, interrupts):
        """Returns once the thread is gone; stops the work while `interrupts` is not empty.

        An exception that the waiting thread meets meanwhile, such as a signal handler's, stops the
        work too, and is raised once the thread is gone: the caller never goes on beside it. So does
        a stop of the operation that waits, if one does: the work is a later step of it.
        """
        nested = thread.get_ident() in _workers
        failure = None
        while True:
            try:
                self._beginWork()
                self._waitForEnd(lambda: interrupts or failure is not None or nested and stopped())
                break
            except BaseException:
                failure = failure or sys.exc_info()
        if failure is not None:
            raise failure[0], failure[1], failure[2]

    def _beginWork(self):
        if not self._begun:
            self._gate.release()
            self._begun = True

    def _waitForEnd(self, stopWanted):
        while True:
            _handleSignals()
            if stopWanted():
                self._stopProgresses()
            ended = self._hasEnded(_SIGNAL_POLL) or self._taskGone()
            for watcher in list(_watchers):
                try:
                    watcher()
                except Exception:  # which must not leave the worker alone
                    traceback.print_exc()
            if ended:
                break
        # The worker has only Python's own clearing up left. The C library hands a thread's memory
        # arena to the next thread only once the thread is gone, just after it leaves Python. A
        # next operation that came sooner would take a new arena, and the memory of each would be
        # spread wider than it need be.
        while not self._taskGone():
            time.sleep(1e-4)

    def _taskGone(self):
        """Whether the kernel has let the worker go, which it joins then."""
        if not self._joined:
            self._joined = _libc.pthread_tryjoin_np(self._ident, None) == 0
        return self._joined

    def _hasEnded(self, timeout):
        try:
            return bool(select.select([self._ended], [], [], timeout)[0])
        except select.error as error:
            if error.args[0] == errno.EINTR:  # a handled signal
                return False
            raise

    def _stopProgresses(self):
        # Stops the progresses that the work has so far; it may make more, which the next look
        # stops. The state lives until close().
        self.stopWanted = True
        if self._state is not None:
            self._state.impedeProgress()

    def outcome(self):
        if self._failure is not None:
            raise self._failure[0], self._failure[1], self._failure[2]
        if not self._done:
            # Memory ran out before the worker could keep its exception, or even call its work; or
            # the thread was cancelled.
            raise MemoryError("the operation %r ended without its outcome" % self.name)
        return self._result

    def close(self):
        """Frees the worker's state, with its progresses, once the worker has ended."""
        if not self._begun:
            self._work = None
            self.wait(())
        _workers.pop(self._ident, None)
        state, self._state = self._state, None
        if state is not None:
            state.thisown = 0
            threadstate_mod.delete_ZEMThreadState(state)
        os.close(self._ended)
        if self._taskGone():
            self._start = self._lent = None  # which hold this operation, through its call
            if not self._told:  # a cancelled worker, say
                os.close(self._ending)
