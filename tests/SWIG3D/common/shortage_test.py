"""Calls under the caps of a shared machine, each in a child: memory that runs out is said to be
memory, the process lives on to say it, and a save that cannot be finished leaves the file that was
there."""
import os
import re
import subprocess
import tempfile
import unittest
from multiprocessing.pool import ThreadPool

import limited
import zemtest
from limits_test import readmeBlock
from radare.SWIG.common import doublevec, zemerror

MB = 1 << 20
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))))

# The child prints the class and the text of what the call raised, or "done".
CHILD = """
import radare
radare.start()
from radare.SWIG.common import doublevec
try:
%s
    print "done"
except Exception as error:
    print "%%s: %%s" %% (type(error).__name__, error)
"""

# The heat analysis of an n^3 cube of one conductor over a skeleton of n^3 grid cubes, whose
# conductance is 1.
HEAT_CUBE = """
from radare.SWIG.engine import cskeleton2
from radare.common.microstructure import Microstructure
from radare.engine import properties
from radare.engine.materialmanager import Material
from heatcube import heatAnalysis
n = %d
sample = Microstructure("heat", (n, n, n), (1.0, 1.0, 1.0))
material = Material("conductor", [properties.isotropicConductivity("k", 1.0)])
material.assignToAllPixels(sample)
skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
skeleton.createPointGrid(n, n, n)
skeleton.createTetra(cskeleton2.Arrangement("middling"), n, n, n)
heat = heatAnalysis(skeleton)
"""

HEAT_ASSEMBLY = HEAT_CUBE % 30 + "heat.assemble()\n"

# The skeleton of a 32^3 stack, and the heat analysis over it.
SKELETON_AND_SOLVE = HEAT_CUBE % 32 + """
heat.assemble()
heat.solve(1e-8)
print "conductance %.6f" % heat.energy()
"""

# The last line of a Python exception that nothing caught, such as one raised while the child
# printed the exception it had caught.
UNCAUGHT = re.compile(r"^[\w.]+(: .*)?$")


def indented(code):
    return "\n".join("    " + line for line in code.strip().splitlines())


class Memory(zemtest.TestCase):
    def setUp(self):
        limited.skipUnlessMemoryCaps(self)

    def outcome(self, code, **caps):
        outcome = limited.run(CHILD % indented(code), **caps)
        self.assertEqual(outcome.status, 0, outcome.err)
        return outcome.out.strip()

    def test_each_call_says_that_memory_ran_out(self):
        folder = self.temporaryFolder()
        # The numbers lie before a hole that costs no disk; the whole file is read before them.
        large = os.path.join(folder, "large.txt")
        with open(large, "w") as written:
            written.write("1 2 3 ")
            written.truncate(400 * MB)
        cases = [
            ("doublevec.DoubleVec(2 ** 30)", dict(data=3 << 30),
             "ErrResourceShortage: Not enough memory for new_DoubleVec"),
            ("doublevec.DoubleVec(0).load(%r)" % large, dict(data=300 * MB),
             "ErrResourceShortage: Not enough memory to load the file " + large),
            (HEAT_ASSEMBLY, dict(data=500 * MB),
             "ErrResourceShortage: Not enough memory for CSubProblem_make_linear_system"),
        ]
        for code, caps, expected in cases:
            self.assertEqual(self.outcome(code, **caps), expected, code)
        # Under no cap the file is sound.
        self.assertEqual(self.outcome("v = doublevec.DoubleVec(0); v.load(%r); print v" % large),
                         "DoubleVec(3)\ndone")

    def test_a_skeleton_and_solve_end_with_the_answer_or_an_exception_under_each_cap(self):
        # The README's small analysis where the modules load short: there the loader, and GLib's
        # constructors as GTK loaded, ended the process. Fine steps where building the skeleton
        # runs short, on a machine of many cores: there a guard's clean-up ran short too, while the
        # skeleton's failure unwound. Coarser ones where the solve's operation thread starts and
        # ends short.
        runs = ([(readmeBlock(), "conductance 2.000000", cap) for cap in range(180, 301, 2)] +
                [(SKELETON_AND_SOLVE, "conductance 1.000000", cap)
                 for cap in range(250, 414, 4) + range(600, 1050, 50)])

        def outcome((code, answer, cap)):
            return answer, cap, limited.run(CHILD % indented(code), timeout=60, address=cap * MB)

        pool = ThreadPool(3)
        try:
            outcomes = pool.map(outcome, runs)
        finally:
            pool.close()
        for answer, cap, outcome in outcomes:
            if outcome.status == 0:
                self.assertRegexpMatches(outcome.out,
                                         r"^(%s\ndone|\w+: .*)\n$" % re.escape(answer), cap)
            else:  # which must be a Python exception, and not a signal or a hang (None)
                self.assertEqual(outcome.status, 1,
                                 (cap, outcome.status, outcome.out[-300:], outcome.err[-1000:]))
                self.assertRegexpMatches(outcome.err.strip().splitlines()[-1], UNCAUGHT, cap)

    def test_the_example_finishes_or_says_what_it_ran_short_of(self):
        # The pictures under caps are drawingcaps_test.py's.
        command = ("import sys; sys.argv = ['composite.py', '--no-pictures', '--out', %r]; "
                   "execfile(%r)" % (self.temporaryFolder(),
                                     os.path.join(ROOT, "examples", "composite.py")))
        outcome = limited.run(command, timeout=300, address=1 << 30)
        self.assertIn(outcome.status, (0, 1), outcome.err)
        if outcome.status == 1:
            self.assertRegexpMatches(outcome.err.strip().splitlines()[-1],
                                     "^radare.SWIG.common.zemerror.ErrResourceShortage: "
                                     "Not enough memory( for \\w+)?$")


def vector(n, start=0.0):
    v = doublevec.DoubleVec(n)
    for i in range(n):
        v.increment(i, start + i + 0.5)
    return v


class Descriptors(zemtest.TestCase):
    def test_an_analysis_that_runs_short_of_descriptors_says_so_and_solves_once_they_are_back(self):
        limited.skipUnlessDescriptorCaps(self)
        # The README's analysis, whose modules are found as it first needs them.
        code = """
import os, re, resource
block = re.findall(r"^```python\\n(.*?)^```$", open(%r).read(), re.M | re.S)[0]
setup, solve = block.split("heat.assemble()\\n")
exec setup
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 512), hard))
taken = []
try:
    while True:
        taken.append(os.open(os.devnull, os.O_RDONLY))
except OSError:
    pass
os.close(taken.pop())
os.close(taken.pop())
try:
    heat.assemble()
    heat.solve(1e-10)
    print "solved"
except Exception as error:
    print "%%s: %%s" %% (type(error).__name__, error)
for descriptor in taken:
    os.close(descriptor)
heat.assemble()
exec solve
""" % os.path.join(ROOT, "README.md")
        outcome = limited.run(code)
        self.assertEqual(outcome.status, 0, outcome.err)
        short, solved = outcome.out.splitlines()
        self.assertRegexpMatches(short, r"^\w+Error: .*Too many open files")
        self.assertEqual(solved, "conductance 2.000000")


class FullDisk(zemtest.TestCase):
    """A save that does not fit: on a disk with no room, and past the process's cap on file size."""

    def tinyDisk(self):
        """A folder on a file system of 64 KiB of its own, unmounted after the test."""
        folder = self.temporaryFolder()
        with open(os.devnull, "w") as quiet:
            mounted = os.geteuid() == 0 and subprocess.call(
                ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], stdout=quiet,
                stderr=quiet) == 0
        if not mounted:
            raise unittest.SkipTest("mounting a small file system needs root and the right to mount")
        self.addCleanup(subprocess.call, ["umount", folder])
        return folder

    def assertRefused(self, save, path, reason):
        with self.assertRaisesText(zemerror.ErrUserError,
                                   "Cannot write the file %s: %s" % (path, reason)):
            save()

    def test_a_save_on_a_full_disk_keeps_the_old_file_or_leaves_none(self):
        folder = self.tinyDisk()
        path, large = os.path.join(folder, "v.txt"), os.path.join(folder, "large.txt")
        vector(100).save(path)
        self.assertRefused(lambda: vector(20000).save(large), large, "No space left on device")
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, "x" * 4096):
                pass
        except OSError:
            pass
        finally:
            os.close(filler)
        self.assertRefused(lambda: vector(2000, 7.0).save(path), path, "No space left on device")
        self.assertEqual(sorted(os.listdir(folder)), ["filler", "v.txt"])
        self.assertEqual(zemtest.entries(self.loaded(path)), [i + 0.5 for i in range(100)])

    def loaded(self, path):
        v = doublevec.DoubleVec(0)
        v.load(path)
        return v

    def test_a_save_past_the_cap_on_file_size_keeps_the_old_file_or_leaves_none(self):
        folder = self.temporaryFolder()
        path, large = os.path.join(folder, "v.txt"), os.path.join(folder, "large.txt")
        vector(100).save(path)
        code = """
import radare
radare.start()
from radare.SWIG.common import doublevec, zemerror
v = doublevec.DoubleVec(10000)  # 20,000 bytes
for path in [%r, %r]:
    try:
        v.save(path)
    except zemerror.ErrUserError as error:
        print error
""" % (path, large)
        outcome = limited.run(code, filesize=4096)
        self.assertEqual((outcome.status, outcome.err), (0, ""))
        self.assertEqual(outcome.out.splitlines(), ["Cannot write the file %s: File too large" % p
                                                    for p in (path, large)])
        self.assertEqual(os.listdir(folder), ["v.txt"])
        self.assertEqual(zemtest.entries(self.loaded(path)), [i + 0.5 for i in range(100)])


if __name__ == "__main__":
    zemtest.main()
