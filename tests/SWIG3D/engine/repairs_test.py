"""Rationalizing, the repair of illegal elements and relaxation, as their modules show them."""
import zemtest
from radare.SWIG.common import zemerror
from radare.SWIG.engine import cskeleton2, cskeletonface, cskeletonmodifier, crationalizers
from radare.SWIG.engine import crationalizers_mod, femesh, fixillegal, masterelement, relaxation
from radare.SWIG.engine import relaxation_mod
from radare.SWIG.engine.elements import tet10
from radare.SWIG.engine.property.skeletonrelaxationrate import skeletonrelaxationrate_mod
from radare.common.microstructure import Microstructure
from radare.common.primitives import Point, iPoint
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier, rationalize


def grid(test, sample, cubes):
    """A grid of cubes^3 cubes over the sample, which the test destroys in the end."""
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    test.addCleanup(skeleton.destroy)
    skeleton.createPointGrid(cubes, cubes, cubes)
    skeleton.createTetra(cskeleton2.Arrangement("middling"), cubes, cubes, cubes)
    return skeleton


class Modules(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (4, 4, 4), (1.0, 1.0, 1.0))
        self.skeleton = grid(self, self.sample, 2)

    def test_relaxers_read_back_their_settings(self):
        cases = [(relaxation.NoRescale(), (0, 0, 0.0)),
                 (relaxation.RescaleSettings(7), (0, 0, 0.0)),
                 (relaxation.YesRescale(0.5, 3), (1, 3, 0.5))]
        for settings, (allowed, maximum, factor) in cases:
            relax = relaxation.Relax(0.5, 1.0, 4, settings)
            self.assertEqual((relax.getRescaleAllowed(), relax.getMaxRescales(),
                              relax.getDisplacementScaleFactor()), (allowed, maximum, factor))
            self.assertEqual((relax.getRescaleCounter(), relax.getDisplacementMultiplier()),
                             (0, 1.0))
            self.assertEqual((relax.getAlpha(), relax.getGamma()), (0.5, 1.0))
            self.assertEqual(repr(relax.getIterations()), "4.0")
        self.assertEqual(relaxation.RescaleSettings(7).getRescaleEnabled(), 1)
        self.assertEqual(relaxation.RescaleSettings(0).getRescaleEnabled(), 0)
        yes = relaxation.YesRescale(0.25, 2)
        self.assertEqual((yes.getRescaleRatio(), yes.getMaxRescales()), (0.25, 2))

        rate = properties.skeletonRelaxationRate("rate", 0.5, 2.0)
        self.assertEqual((rate.gamma(), rate.alpha()), (0.5, 2.0))

    def test_counters_start_at_zero(self):
        self.assertEqual(crationalizers.RemoveBadTetrahedra(20, 160).get_num_rationalized(), 0)
        repair = fixillegal.FixIllegal()
        self.assertEqual((repair.getNGuilty(), repair.getNDone()), (0, 0))

    def test_wrong_arguments_are_refused(self):
        deputy = self.skeleton.deputyCopy()
        self.addCleanup(deputy.destroy)
        rationalizer = crationalizers.RemoveBadTetrahedra(20, 160)
        relax = relaxation.Relax(0.5, 1.0, 4, relaxation.NoRescale())
        refusals = [
            (relaxation_mod.new_Relax, (0.5, 1.0, 4, None),
             "Type error in argument 4 of new_Relax. Expected _RescaleSettings_p."),
            (relax.updateNodePositionsC, (deputy, deputy),
             "Type error in argument 3 of Relax_updateNodePositionsC. Expected _FEMesh_p."),
            (relax.updateNodePositionsC, (self.skeleton, None),
             "Type error in argument 2 of Relax_updateNodePositionsC. Expected _CDeputySkeleton_p."),
            (crationalizers_mod.Rationalizer_rationalizeAll, (rationalizer, deputy, None, None),
             "Type error in argument 2 of Rationalizer_rationalizeAll. Expected _CSkeleton_p."),
            (crationalizers_mod.Rationalizer_findAndRationalize,
             (rationalizer, self.skeleton, self.skeleton, None),
             "Type error in argument 3 of Rationalizer_findAndRationalize. "
             "Expected _CSkelModTargets_p."),
            (skeletonrelaxationrate_mod.SkeletonRelaxationRate_alpha, (relax,),
             "Type error in argument 1 of SkeletonRelaxationRate_alpha. "
             "Expected _SkeletonRelaxationRate_p."),
        ]
        for function, arguments, text in refusals:
            with self.assertRaisesText(TypeError, text):
                function(*arguments)
        self.assertRaises(TypeError, relaxation.YesRescale, "half", 3)


class Driven(zemtest.TestCase):
    """A grid of 3 x 3 x 3 cubes with an inner boundary, a pin and a group."""

    def setUp(self):
        self.sample = Microstructure(self.id(), (6, 6, 6), (0.9, 0.9, 0.9))
        self.skeleton = grid(self, self.sample, 3)
        self.stage = SkeletonStage.start(self.skeleton)
        element = self.skeleton.getElement(40)
        faces = self.skeleton.getElementFaces(element)
        self.skeleton.makeFaceBoundary("inside", cskeletonface.orientFaces(self.skeleton, faces,
                                                                            None))
        self.pinned = self.skeleton.getNode(22)
        self.pinned.pin([self.stage.pins], [])
        self.stage.addGroup("elements", "g")
        element.add_to_group("g", [self.stage.groups["elements"]], [self.stage.groups["elements"]])

    def kept(self, stage):
        self.addCleanup(stage.skeleton.destroy)
        return stage

    def test_rationalizing_a_copy_keeps_a_conforming_mesh_and_carries_its_state(self):
        rationalizer = crationalizers.RemoveBadTetrahedra(30, 130)
        anything = cskeletonmodifier.Unconditional(0.8)
        stage = self.stage
        for _ in range(3):
            stage = self.kept(rationalize(stage, lambda copy: rationalizer.rationalizeAll(
                copy, cskeletonmodifier.AllElements(), anything)))
            self.assertGreater(rationalizer.get_num_rationalized(), 0)
            self.assertEqual(zemtest.brokenInvariants(stage.skeleton), "")
        self.assertEqual([node.pinned() for node in stage.pins.get()], [True])
        # The group's element may have collapsed; those that stand in for it came from it.
        for element in stage.groups["elements"].get_group("g"):
            self.assertTrue(element.is_in_group("g"))
        # Three passes that take any legal repair flip every face of the inner boundary away.
        self.assertIn("inside", stage.skeleton.getFaceBoundaries())

        # The skeleton itself has boundaries, which the clean-up would leave dangling.
        self.assertRaises(zemerror.ErrSetupError, rationalizer.findAndRationalize, self.skeleton,
                          cskeletonmodifier.AllElements(), anything)

    def test_illegal_elements_are_smoothed_on_a_deputy(self):
        node = self.skeleton.getNode(21)
        position = node.position()
        node.moveTo(Point(position[0] + 0.4, position[1], position[2]))
        self.skeleton.incrementTimestamp()
        illegal = self.skeleton.getIllegalCount()
        self.assertGreater(illegal, 0)

        repair = fixillegal.FixIllegal()
        repaired = self.kept(applyModifier(self.stage, repair))
        self.assertIsInstance(repaired.skeleton, cskeleton2.CDeputySkeletonPtr)
        self.assertEqual((repair.getNGuilty(), repair.getNDone()), (illegal, illegal))
        self.assertEqual(repaired.skeleton.getIllegalCount(), 0)
        self.assertEqual(zemtest.brokenInvariants(repaired.skeleton), "")
        self.assertEqual(list(repaired.pins.get()), [self.pinned])


class Relaxation(zemtest.TestCase):
    """A grid of 4 x 4 x 4 cubes over a slab of another material that does not meet its nodes."""

    def setUp(self):
        tet10.tet10_4init()
        self.sample = Microstructure(self.id(), (12, 12, 12), (1.0, 1.0, 1.0))
        self.addCleanup(self.sample.destroy)
        self.matrix = Material(self.id() + "matrix")
        self.slab = Material(self.id() + "slab")
        self.matrix.assignToAllPixels(self.sample)
        self.slab.assignToPixels(self.sample, [iPoint(i, j, k) for i in range(4, 8)
                                               for j in range(12) for k in range(12)])
        self.skeleton = grid(self, self.sample, 4)
        self.relaxing = Material(self.id() + "relaxing", [
            properties.isotropicElasticity("c", properties.isotropicStiffness(2.0, 1.0)),
            properties.skeletonRelaxationRate("r", 0.2, 0.9)])

    def relaxed(self, deputy, relax, steps):
        """Each step solves for the displacement of the deputy as it is, with every side held in its
        plane, and moves the nodes by it."""
        deputy.activate()
        master = masterelement.getMasterElementByName("TET4_10")
        answers = []
        for _ in range(steps):
            mesh = femesh.FEMesh(deputy)
            deputy.populate_femesh(mesh, master, self.relaxing)
            analysis = Analysis(mesh, [(problem.Displacement, problem.Force_Balance)])
            for axis in range(3):
                for level in 0.0, 1.0:
                    analysis.fix(problem.Displacement, axis, onPlane(axis, level), 0.0)
            analysis.assemble()
            analysis.solve(1e-12)
            answers.append(relax.updateNodePositionsC(deputy, mesh))
        return answers

    def test_relaxing_a_skeleton_raises_its_homogeneity_and_keeps_it_whole(self):
        before = self.skeleton.getHomogeneityIndex()
        settings = relaxation.YesRescale(0.5, 3)
        relax = relaxation.Relax(0.9, 0.2, 3, settings)
        answers = []
        stage = applyModifier(SkeletonStage.start(self.skeleton), relax,
                              lambda deputy: answers.extend(self.relaxed(deputy, relax, 3)))
        self.addCleanup(stage.skeleton.destroy)
        self.assertIsInstance(stage.skeleton, cskeleton2.CDeputySkeletonPtr)
        self.assertEqual(answers, [1, 1, 1])
        self.assertEqual(stage.skeleton.getIllegalCount(), 0)
        self.assertEqual(zemtest.brokenInvariants(stage.skeleton), "")
        after = stage.skeleton.getHomogeneityIndex()
        self.assertGreater(after, before)


if __name__ == "__main__":
    zemtest.main()
