"""Parallel loops in a child that may start only a few threads, under a pids cgroup's cap on its
tasks or a cap on its user's processes: each loop runs on the threads that can be had, down to the
calling one, and gives the bits that it gives with no cap."""
import limited
import zemtest

# A stack of slices, a refinement of the skeleton, a heat analysis and a recovery of its fluxes,
# each of which prints its result.
WORK = """
import glob, os, shutil, tempfile

import radare
from radare.SWIG.engine import crefine, crefinementcriterion as criteria
from radare.SWIG.image import zemimage3d
from radare.common.primitives import iPoint
from radare.engine import problem
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier
from heatcube import conductingCube, heatAnalysis

radare.start()
folder = tempfile.mkdtemp()
for z in range(10):
    with open(os.path.join(folder, "s%d.pgm" % z), "wb") as out:
        out.write("P5 16 16 255\\n" + "".join(chr((7 * i + 3 * z) % 256) for i in range(256)))
image = zemimage3d.ZEMImage3D("stack", sorted(glob.glob(os.path.join(folder, "*.pgm"))), (1, 1, 1))
shutil.rmtree(folder)
print(repr([image[iPoint(x, y, z)] for x, y, z in [(0, 0, 0), (5, 9, 4), (15, 15, 9)]]))

coarse, (sample, copper) = conductingCube(8, 4)
refine = crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)
skeleton = applyModifier(SkeletonStage.start(coarse), refine).skeleton
print(repr((skeleton.nnodes(), skeleton.nelements(), skeleton.getHomogeneityIndex())))

heat = heatAnalysis(skeleton)
mesh = heat.mesh
heat.assemble()
heat.solve(1e-10)
print(repr(heat.energy()))

whole = heat.subproblem
nodes = [node.index() for node in heat.funcnodes()]
whole.init_scpatches(nodes[:1])
whole.add_scpatch(nodes[0], copper, 2, range(mesh.nelements()), nodes, 0)
whole.init_nodalfluxes()
whole.recover_fluxes()
print(repr(whole.zz_L2_weights(problem.Heat_Flux, 0.25, 0.75)))
"""


class TaskCaps(zemtest.TestCase):
    def setUp(self):
        free = limited.run(WORK)
        self.assertEqual(free.status, 0, free.err)
        self.expected = free.out.splitlines()
        self.assertEqual(len(self.expected), 4)

    def assertSameBits(self, limits, printed=4, error=""):
        """The child under `limits` prints the first `printed` results of the child under none,
        and then fails with `error` if it prints fewer."""
        sanitizer = limited.SANITIZER_THREADS
        capped = limited.run(WORK, **dict((name, cap + sanitizer) for name, cap in limits.items()))
        self.assertEqual(capped.out.splitlines(), self.expected[:printed], (limits, capped.err))
        self.assertEqual(capped.status, 0 if printed == 4 else 1, (limits, capped.err))
        self.assertIn(error, capped.err)

    def test_in_a_pids_cgroup(self):
        for tasks in [2, 4, 6, 10]:
            self.assertSameBits({"tasks": tasks})

    def test_under_a_cap_on_the_users_processes(self):
        # With one process, the application cannot start the thread of its operation, which it
        # says; the stack is read all the same.
        self.assertSameBits({"processes": 1}, 1, "thread.error: can't start new thread")
        for processes in [2, 3, 4]:
            self.assertSameBits({"processes": processes})


if __name__ == "__main__":
    zemtest.main()
