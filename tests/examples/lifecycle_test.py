"""The example's road, taken many times in one process, and the example run on one core and on
eight."""
import gc
import json
import os
import subprocess
import sys

import zemtest
from radare.SWIG.common import cmicrostructure, threadstate
from radare.SWIG.engine import (cskeletonelement, cskeletonface, cskeletonnode2,
                                cskeletonselectable, csubproblem, femesh, linearizedsystem,
                                outputval, sparsemat)

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
sys.path.insert(0, EXAMPLES)
import composite  # noqa: E402

# What twenty analyses of 8^3 voxels may add to the resident memory: eight times the most, 0.12 MB,
# that was measured, which the allocator's caches keep. A leaked native object of a counted class
# shows in the counts instead.
RESIDENT_SLACK = 1 << 20


def liveCounts():
    gc.collect()
    counts = [cmicrostructure.get_globalMicrostructureCount, cskeletonnode2.get_globalNodeCount,
              cskeletonelement.get_globalElementCount, cskeletonface.get_globalFaceCount,
              cskeletonface.get_globalOrientedFaceCount, cskeletonselectable.getTrackerCount,
              femesh.get_globalFEMeshCount, csubproblem.get_globalCSubProblemCount,
              linearizedsystem.get_globalLinSysCount, outputval.get_globalOutputValueCount,
              sparsemat.nSparseMatCores, threadstate.nThreadStates]
    counts = dict((count.__name__, count()) for count in counts)
    counts["Python objects"] = len(gc.get_objects())
    return counts


def residentBytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def answers(report):
    return dict((name, value) for name, value in report.items() if name != "seconds")


class Repetition(zemtest.TestCase):
    def test_twenty_analyses_leave_the_live_objects_and_the_memory_as_they_found_them(self):
        folder = self.temporaryFolder()
        slices = os.path.join(folder, "slices")
        composite.writeStack(slices, 8)
        native = liveCounts()
        del native["Python objects"]
        for warmUp in range(3):  # the first runs import modules and fill caches that last
            composite.run(slices, 2, folder, pictures=False)
        for run in range(21):
            composite.run(slices, 2, folder, pictures=False)
            counts = liveCounts()
            if run == 0:
                before, resident = counts, residentBytes()
                self.assertDictContainsSubset(native, before)
            self.assertEqual(counts, before)
        # A sanitizer's own memory grows with what the analyses allocate.
        unmeasured = {"libasan": "its quarantine keeps what is freed",
                      "libtsan": "its shadow memory and history grow with every allocation"}
        preloaded = os.environ.get("LD_PRELOAD", "")
        sanitizer = next((name for name in unmeasured if name in preloaded), None)
        if sanitizer:
            sys.stderr.write("The resident memory is not compared under %s: %s.\n"
                             % (sanitizer, unmeasured[sanitizer]))
        else:
            self.assertLess(residentBytes() - resident, RESIDENT_SLACK)


class Determinism(zemtest.TestCase):
    def example(self, cpus, *arguments):
        """The answers of the example, run as a program on those processors, which are all that
        its parallel loops take threads for."""
        out = os.path.join(self.folder, "out%d" % len(os.listdir(self.folder)))
        subprocess.check_output(["taskset", "-c", cpus, sys.executable,
                                 os.path.join(EXAMPLES, "composite.py")] + list(arguments) +
                                ["--no-pictures", "--cells", "6", "--out", out])
        with open(os.path.join(out, "report.json")) as report:
            return answers(json.load(report))

    def test_the_example_gives_the_same_digits_on_one_core_and_on_eight(self):
        self.folder = self.temporaryFolder()
        first = self.example("0-7")
        slices = os.path.join(self.folder, "out0", "slices")
        self.assertEqual(self.example("0", slices), first)
        self.assertEqual(self.example("0-7", slices), first)


if __name__ == "__main__":
    zemtest.main()
