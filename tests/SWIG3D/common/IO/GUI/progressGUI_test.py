import thread

import zemtest
from guiwindow import spin
from radare.SWIG.common import progress
from radare.SWIG.common.IO.GUI import progressGUI_mod


class Bar(object):
    """Records the threads that detach it."""

    def __init__(self):
        self.threads = []

    def disconnect(self):
        self.threads.append(thread.get_ident())


class Detaching(zemtest.TestCase):
    """Once the hook is in, a finished progress's bar is detached on the GUI thread."""

    def test_on_the_main_thread_and_from_a_worker(self):
        progressGUI_mod.initialize()
        bars = [Bar(), Bar()]
        here = progress.getProgress("here", progress.DEFINITE)
        here.setProgressBar(bars[0])
        here.finish()
        self.assertEqual(bars[0].threads, [thread.get_ident()])
        self.assertFalse(here.hasProgressBar())

        returned = []

        def work():
            there = progress.getProgress("there", progress.DEFINITE)
            there.setProgressBar(bars[1])
            there.finish()  # waits for the main loop
            returned.append(list(bars[1].threads))

        worker = zemtest.Worker(work)
        while worker.is_alive():
            spin(0.05)
        worker.finish()
        self.assertEqual(returned, [[thread.get_ident()]])
        self.assertEqual(bars[1].threads, [thread.get_ident()])


if __name__ == "__main__":
    zemtest.main()
