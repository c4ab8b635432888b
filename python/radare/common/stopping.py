"""One operation of the application on this thread, which the user may stop.

    with stopping.operation():
        result = modifier.apply(skeleton)
        if stopping.stopped():
            ...

A stop holds for the rest of the operation that it came during, so that every later step ends at
once and the driver can tell afterwards that the work was stopped. When the operation ends, the
stop is spent: the thread's next operation runs.
"""
from __future__ import absolute_import

import contextlib

from radare.SWIG.common import threadstate, threadstate_mod


@contextlib.contextmanager
def operation():
    try:
        yield
    finally:
        threadstate_mod.__resumeProgress(threadstate.findThreadState())


def stopped():
    """Whether the user has stopped some progress of this thread."""
    state = threadstate.findThreadState()
    return any(state.findProgress(name).stopped() for name in state.getProgressNames())
