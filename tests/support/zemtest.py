"""What the Python tests share. Importing it starts the application layer."""
import contextlib
import os
import shutil
import sys
import tempfile
import threading
import unittest

import radare
from radare.SWIG.common import threadstate
from radare.SWIG.engine import cskeleton2
from radare.common.microstructure import Microstructure

radare.start()

main = unittest.main


def brokenInvariants(skeleton):
    """A line for each way in which the skeleton is not a sound mesh of its whole box; "" if it is
    one. The same check as the C++ tests', in skeletonfixtures.h."""
    import skeletontesting_mod
    return skeletontesting_mod.brokenInvariants(skeleton)


def entries(vector):
    """The values of a DoubleVec, every bit of each, which its repr does not show: save() writes
    them in 20 digits."""
    handle, path = tempfile.mkstemp()
    os.close(handle)
    try:
        vector.save(path)
        with open(path) as saved:
            return [float(word) for word in saved.read().split()]
    finally:
        os.remove(path)


def unitCube(test, n):
    """A microstructure of n^3 voxels and a skeleton of as many grid cubes, which the test frees."""
    sample = Microstructure(test.id(), (n, n, n), (1.0, 1.0, 1.0))
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    test.addCleanup(skeleton.destroy)
    skeleton.createPointGrid(n, n, n)
    skeleton.createTetra(cskeleton2.Arrangement("middling"), n, n, n)
    return sample, skeleton


class TestCase(unittest.TestCase):
    @contextlib.contextmanager
    def assertRaisesText(self, errorClass, text):
        with self.assertRaises(errorClass) as caught:
            yield
        self.assertEqual(str(caught.exception), text)

    def assertAllClose(self, actual, expected, tolerance=1e-12):
        actual, expected = list(actual), list(expected)
        self.assertEqual(len(actual), len(expected))
        self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(actual, expected)),
                        "%r is not within %g of %r" % (actual, tolerance, expected))

    def grid(self, sample, n):
        """A skeleton of n x n x n cubes of five tetrahedra over the sample, destroyed after the
        test."""
        from radare.SWIG.engine import cskeleton2
        skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(n, n, n)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), n, n, n)
        return skeleton

    def modified(self, stage, modifier, kind):
        """The stage that the application's driver makes with the modifier, checked to hold a sound
        mesh of the class `kind`; its skeleton is destroyed after the test."""
        from radare.engine.skeletonmodifier import applyModifier
        result = applyModifier(stage, modifier)
        self.addCleanup(result.skeleton.destroy)
        self.assertIsInstance(result.skeleton, kind)
        self.assertEqual(brokenInvariants(result.skeleton), "")
        return result

    def temporaryFolder(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        return folder


@contextlib.contextmanager
def alongside(work):
    """Does `work` over and over on another thread while the block runs, which starts once the work
    has been done once; raises the work's exception, if it had one, after the block."""
    done, stop, failure = threading.Event(), threading.Event(), []

    def loop():
        try:
            while not stop.is_set():
                work()
                done.set()
        except Exception:
            failure.append(sys.exc_info())
            done.set()

    thread = threading.Thread(target=loop)
    thread.start()
    try:
        done.wait()
        yield
    finally:
        stop.set()
        thread.join()
    if failure:
        raise failure[0][0], failure[0][1], failure[0][2]


class Worker(threading.Thread):
    """Starts `work` on a thread of its own, whose thread state is `state`."""

    def __init__(self, work):
        threading.Thread.__init__(self)
        self.daemon = True  # A cancelled thread never tells Python that it has ended.
        self._work, self._failure = work, None
        self.start()

    def run(self):
        self.state = threadstate.ZEMThreadState()
        try:
            self._work()
        except Exception:
            self._failure = sys.exc_info()

    def finish(self):
        """Waits for the work, and raises its exception if it had one."""
        self.join()
        if self._failure:
            raise self._failure[0], self._failure[1], self._failure[2]
