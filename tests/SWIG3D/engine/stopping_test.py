"""Each long operation, stopped by its first report on a worker that takes locks, leaves the process
usable, and the same operation then runs to its end."""
import os

import limited
import zemtest
from radare.SWIG.common import lock, progress, threadstate, zemerror
from radare.SWIG.engine import (cfiddlenodes, crationalizers, crefine, crefinementcriterion,
                                cskeleton2, cskeletonmodifier, csnapnodes, femesh, masterelement)
from radare.SWIG.engine.elements import tet10
from radare.SWIG.image import autogroupMP, zemimage3d
from radare.common import stopping, switchboard
from radare.common.microstructure import Microstructure
from radare.common.primitives import Point, iPoint
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier, rationalize

CUBES = 3  # on a side of the skeleton


def positions(skeleton):
    skeleton.activate()
    return [tuple(skeleton.getNode(i).position()) for i in range(skeleton.nnodes())]


class Stopping(zemtest.TestCase):
    def setUp(self):
        tet10.tet10_4init()
        # Voxels of the inclusion where x < 2 of 6, which fill the first layer of cubes, so that
        # every element is of one material and the conductance of the layers is known exactly.
        self.sample = Microstructure(self.id(), (6, 6, 6), (1.0, 1.0, 1.0))
        self.addCleanup(self.sample.destroy)
        self.matrix = Material(self.id() + " matrix", [properties.isotropicConductivity("k", 1.0)])
        self.inclusion = Material(self.id() + " inclusion", [properties.isotropicConductivity("k", 3.0)])
        self.matrix.assignToAllPixels(self.sample)
        self.inclusion.assignToPixels(self.sample, [iPoint(x, y, z) for x in range(2)
                                                    for y in range(6) for z in range(6)])
        self.skeleton = self.newSkeleton()
        self.stage = SkeletonStage.start(self.skeleton)
        self.before = positions(self.skeleton)

    def newSkeleton(self):
        skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(CUBES, CUBES, CUBES)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), CUBES, CUBES, CUBES)
        return skeleton

    def stoppedThenWhole(self, name, work):
        """What work() gives on a worker that takes locks, first as an operation of its own with
        the progress of that name stopped at its first report, then by itself. An error stands as
        the name of its class."""
        def stopThere(id):
            announced = progress.findProgressByID(id)
            if announced.name() == name:
                switchboard.unsubscribe("new progress", stopThere)
                announced.stop()

        def outcome():
            try:
                return work()
            except zemerror.ErrError as error:
                return type(error).__name__

        def twice():
            lock.enableLocks()  # which the main thread, waiting meanwhile, may not take
            try:
                switchboard.subscribe("new progress", stopThere)
                outcomes.append(stopping.run(outcome))  # as the drivers run theirs
                left.append((self.skeleton.nDeputies(), positions(self.skeleton)))
                outcomes.append(outcome())
            finally:
                lock.disableLocks()

        outcomes, left, deputies = [], [], self.skeleton.nDeputies()
        self.addCleanup(lambda: stopThere in switchboard._subscribers["new progress"] and
                        switchboard.unsubscribe("new progress", stopThere))
        worker = zemtest.Worker(twice)
        worker.join(300)
        self.assertFalse(worker.is_alive(), "%s left a lock held" % name)
        worker.finish()
        self.assertNotIn(stopThere, switchboard._subscribers["new progress"], "%s never reported" % name)
        # Nothing that a stopped modifier tried stays in place.
        self.assertEqual(left, [(deputies, self.before)])
        return outcomes

    def modified(self, stage):
        """The size and soundness of the skeleton that a driver made, or None if it was stopped."""
        if stage is None:
            return None
        self.addCleanup(stage.skeleton.destroy)
        return stage.skeleton.nelements(), zemtest.brokenInvariants(stage.skeleton)

    def test_building_a_skeleton_and_its_mesh(self):
        def grid():
            skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
            self.addCleanup(skeleton.destroy)
            skeleton.createPointGrid(CUBES, CUBES, CUBES)
            return skeleton.nnodes()

        nodes = (CUBES + 1)**3
        made = self.stoppedThenWhole("Allocating nodes", grid)
        self.assertLess(made[0], nodes)  # the nodes made before the stop stay
        self.assertEqual(made[1], nodes)

        elements = 5 * CUBES**3
        made = self.stoppedThenWhole("Creating elements from nodes",
                                     lambda: self.newSkeleton().nelements())
        self.assertLess(made[0], elements)
        self.assertEqual(made[1], elements)

        def mesh():
            built = femesh.FEMesh(self.skeleton)
            self.skeleton.populate_femesh(built, masterelement.getMasterElementByName("TET4_10"))
            return built.nelements()

        self.assertEqual(self.stoppedThenWhole("Building mesh", mesh), ["ErrInterrupted", elements])

    def test_a_sanity_check_is_never_cut_short(self):
        # A node pushed past its neighbours turns elements of the middle cubes inside out, which a
        # report cut short after the first element would leave out.
        node = self.skeleton.getNode(42)  # (2, 2, 2) of the grid, in no element of the first cube
        x, y, z = node.position()
        node.moveTo(Point(x + 0.4, y, z))
        self.skeleton.incrementTimestamp()
        self.before = positions(self.skeleton)
        report = self.skeleton.sanityCheck()
        self.assertIn("Illegal element: ", report)
        self.assertEqual(self.stoppedThenWhole("Sanity Check", self.skeleton.sanityCheck),
                         [report, report])

    def test_homogeneity(self):
        fresh = self.newSkeleton()
        homogeneity = self.stoppedThenWhole("Calculating homogeneity index",
                                            fresh.getHomogeneityIndex)
        self.assertEqual(homogeneity,
                         ["ErrHomogeneityNotCalculable", self.skeleton.getHomogeneityIndex()])

    def test_modifiers_through_the_driver(self):
        refine = crefine.Refine(crefinementcriterion.CheckHomogeneity(0.9),
                                crefinementcriterion.Unconditionally(), 0.9)
        criterion = cskeletonmodifier.AverageEnergy(0.9)
        anneal = cfiddlenodes.Anneal(cfiddlenodes.AllNodes(), criterion, 0.0, 0.1)
        remover = crationalizers.RemoveBadTetrahedra(20, 160)
        targets = cskeletonmodifier.AllElements()
        everywhere = crefine.Refine(crefinementcriterion.CheckAllElements(),
                                    crefinementcriterion.Unconditionally(), 0.9)
        cases = [
            ("Refine", lambda: applyModifier(self.stage, refine)),
            ("Marking all elements", lambda: applyModifier(self.stage, everywhere)),
            ("Moving nodes", lambda: applyModifier(
                self.stage, anneal, lambda deputy: [anneal.coreProcess(deputy) for sweep in (0, 1)])),
            ("Fixing bad tetrahedra", lambda: rationalize(
                self.stage, lambda copy: remover.rationalizeAll(copy, targets, criterion))),
        ]
        for name, modify in cases:
            stopped, whole = self.stoppedThenWhole(name, lambda: self.modified(modify()))
            self.assertIsNone(stopped, name)
            self.assertEqual(whole[1], "", name)  # a sound skeleton of the whole cube
            self.assertGreater(whole[0], 0, name)

    def test_snapping(self):
        # Only elements of two materials are snapped: widen the inclusion to the middle of a cube.
        self.inclusion.assignToPixels(self.sample, [iPoint(2, y, z) for y in range(6) for z in range(6)])
        self.skeleton = self.newSkeleton()
        self.stage = SkeletonStage.start(self.skeleton)
        self.before = positions(self.skeleton)
        snap = csnapnodes.SnapNodes(csnapnodes.SnapAll(), cskeletonmodifier.AverageEnergy(0.9))
        stopped, whole = self.stoppedThenWhole(
            "SnapNodes",
            lambda: (self.modified(applyModifier(self.stage, snap)), snap.getNumSnapped()))
        self.assertEqual(stopped, (None, 0))  # stopped at the first element, it moved no node
        self.assertEqual(whole[0], (5 * CUBES**3, ""))
        self.assertGreater(whole[1], 0)

    def test_assembly_and_solve(self):
        mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
        heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
        heat.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)
        heat.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)
        self.assertEqual(self.stoppedThenWhole("Building linear system", heat.assemble),
                         ["ErrInterrupted", None])
        stopped, whole = self.stoppedThenWhole("CG", lambda: heat.solve(1e-12).iterations)
        self.assertEqual(stopped, "ErrInterrupted")
        self.assertGreater(whole, 0)
        # Post-processing goes on to its end, and the solve, from the solution, with it.
        self.assertEqual(self.stoppedThenWhole("Postprocessing", lambda: heat.solve(1e-12).iterations),
                         [0, 0])
        # Three layers in series: 2/3 of the length at conductivity 1, 1/3 at 3.
        self.assertAlmostEqual(heat.energy(), 1 / (2 / 3.0 + 1 / 9.0), 10)

    def test_grouping_an_image_by_colour(self):
        image = zemimage3d.newImageFromData("halves", (1.0, 1.0, 1.0), iPoint(6, 6, 6),
                                            [255 * (i // 3 % 6 < 2) for i in range(3 * 6**3)])
        def group():
            threadstate.getProgress("AutoGroup", progress.DEFINITE)  # which the caller provides
            return autogroupMP.autogroup(self.sample, image, "%n")

        names = self.stoppedThenWhole("AutoGroup", group)
        self.assertEqual(names[0], "")
        self.assertNotEqual(names[1], "")

    def test_saving_an_image(self):
        image = zemimage3d.newImageFromData("layers", (1.0, 1.0, 1.0), iPoint(4, 4, 6),
                                            [40 * (i // 48) for i in range(3 * 4 * 4 * 6)])
        folder = self.temporaryFolder()

        def save():
            image.save(os.path.join(folder, "s%d.pnm"), "pnm")
            return sorted(os.listdir(folder))

        # The stopped save leaves nothing, not even a hidden file.
        self.assertEqual(self.stoppedThenWhole("Saving images", save),
                         ["ErrInterrupted", ["s%d.pnm" % z for z in range(6)]])


# A child that saves an image through stopping.run, holding it if `held`, with `free` descriptors
# left, and prints the class and the text of what that raised, its folder called FOLDER, or "saved".
CAPPED_SAVE = """
import os, resource, tempfile
import radare
radare.start()
from radare.SWIG.common import zemerror
from radare.SWIG.image import zemimage3d
from radare.common.primitives import iPoint
from radare.common import %(imported)s

image = zemimage3d.newImageFromData("gray", (1.0, 1.0, 1.0), iPoint(4, 4, 2), [7] * 96)
folder = tempfile.mkdtemp()
# The limit is the number of the first descriptor past those that may be opened.
free = [os.open(os.devnull, os.O_RDONLY) for _ in range(%(free)d + 1)]
for descriptor in free:
    os.close(descriptor)
resource.setrlimit(resource.RLIMIT_NOFILE, (free[-1], resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
try:
    if %(held)s:
        with holds.held([holds.objectKey("the image", image)]):
            stopping.run(image.save, os.path.join(folder, "s%%d.pnm"), "pnm")
    else:
        stopping.run(image.save, os.path.join(folder, "s%%d.pnm"), "pnm")
    print "saved"
except Exception as error:
    print "%%s: %%s" %% (type(error).__name__, str(error).replace(folder, "FOLDER"))
"""


class Descriptors(zemtest.TestCase):
    def test_an_operation_short_of_descriptors_fails_for_want_of_them(self):
        limited.skipUnlessDescriptorCaps(self)
        # The worker's pipe takes two descriptors, the save one a file.
        cases = [(1, "OSError: [Errno 24] Too many open files"),
                 (2, "ErrResourceShortage: Cannot write the file FOLDER/s0.pnm: Too many open files")]
        for imported, held in [("stopping", False), ("holds, stopping", False),
                               ("holds, stopping", True), ("stopping, holds", True)]:
            for free, expected in cases:
                child = limited.run(CAPPED_SAVE % dict(imported=imported, held=held, free=free))
                self.assertEqual((child.status, child.out.strip()), (0, expected),
                                 (imported, held, free, child.err))


if __name__ == "__main__":
    zemtest.main()
