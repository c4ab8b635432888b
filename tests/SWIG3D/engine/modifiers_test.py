"""The modifier framework and node fiddling as the modules show them, and the driver that applies
a modifier and carries boundaries, groups, selections and pins over."""
import zemtest
from radare.SWIG.common import progress, threadstate, zemerror
from radare.SWIG.engine import cfiddlenodes, cskeleton2, cskeletonface, cskeletonmodifier
from radare.SWIG.engine import crefine, crefinementcriterion, csnapnodes, csnaprefine
from radare.SWIG.engine import cskeletonmodifier_mod
from radare.common.microstructure import Microstructure
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier, rationalize


def positions(skeleton):
    skeleton.activate()
    return [tuple(skeleton.getNode(i).position()) for i in range(skeleton.nnodes())]


def boundarySizes(skeleton):
    return dict((kind, dict((name, b.size()) for name, b in boundaries.items()))
                for kind, boundaries in (("points", skeleton.getPointBoundaries()),
                                         ("edges", skeleton.getEdgeBoundaries()),
                                         ("faces", skeleton.getFaceBoundaries())))


class ModifiersTest(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (4, 4, 4), (1.0, 1.0, 1.0))
        self.skeleton = self.kept(cskeleton2.newCSkeleton(self.sample, (False, False, False)))
        self.skeleton.createPointGrid(3, 3, 3)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 3, 3, 3)
        self.criterion = cskeletonmodifier.AverageEnergy(0.5)

    def kept(self, skeleton):
        self.addCleanup(skeleton.destroy)
        return skeleton

    def test_every_modifier_answers_the_framework(self):
        bare = cskeletonmodifier.CSkeletonModifierBase()
        anneal = cfiddlenodes.Anneal(cfiddlenodes.AllNodes(), self.criterion, 0, 0.1)
        for modifier in bare, anneal:
            self.assertEqual(modifier.get_progressbar_type(), "continuous")
            self.assertIsNone(modifier.postProcess(None))
            self.assertIsNone(modifier.cleanUp())
        self.assertIsNone(cskeletonmodifier_mod.delete_CSkeletonModifierBase(None))
        self.assertEqual(cskeletonmodifier.LimitedAverageEnergy(0.3, 1.0, 2.0).getAlpha(), 0.3)
        self.assertEqual(cskeletonmodifier.Unconditional(0.25).getAlpha(), 0.25)
        for targets in (cskeletonmodifier.AllElements(), cskeletonmodifier.SelectedElements(),
                        cskeletonmodifier.BadlyShapedElements(0.2),
                        cskeletonmodifier.IllegalElements(), cskeletonmodifier.SuspectElements(),
                        cskeletonmodifier.SuspectOrIllegalElements()):
            self.assertIsInstance(targets, cskeletonmodifier.CSkelModTargetsPtr)

        self.assertEqual((anneal.getNok(), anneal.getNbad(), anneal.getTotalE()), (0, 0, 0.0))
        self.assertIsInstance(anneal.getCriterion(), cskeletonmodifier.CSkelModCriterionPtr)
        surface = cfiddlenodes.SurfaceSmooth(self.criterion, 0, 0.5)
        self.assertIsInstance(surface.getTargets(), cfiddlenodes.FiddleNodesTargetsPtr)
        deputy = self.kept(anneal.apply(self.skeleton))
        self.assertIsInstance(deputy, cskeleton2.CDeputySkeletonPtr)
        self.assertEqual(positions(deputy), positions(self.skeleton))

    def test_wrong_arguments_are_refused(self):
        anneal = cfiddlenodes.Anneal(cfiddlenodes.AllNodes(), self.criterion, 0, 0.1)
        refusals = [
            (cskeletonmodifier_mod.CSkeletonModifier_apply,
             (cskeletonmodifier.CSkeletonModifierBase(), self.skeleton),
             "Type error in argument 1 of CSkeletonModifier_apply. Expected _CSkeletonModifier_p."),
            (cskeletonmodifier_mod.CSkeletonModifier_apply, (anneal, self.criterion),
             "Type error in argument 2 of CSkeletonModifier_apply. Expected _CSkeletonBase_p."),
            (anneal.coreProcess, (self.skeleton,),
             "Type error in argument 2 of FiddleNodes_coreProcess. Expected _CDeputySkeleton_p."),
            (cfiddlenodes.Smooth, (cskeletonmodifier.AllElements(), self.criterion, 0),
             "Type error in argument 1 of new_Smooth. Expected _FiddleNodesTargets_p."),
            (cfiddlenodes.Smooth, (cfiddlenodes.AllNodes(), cfiddlenodes.AllNodes(), 0),
             "Type error in argument 2 of new_Smooth. Expected _CSkelModCriterion_p."),
            (cfiddlenodes.SurfaceSmooth, (None, 0, 0.5),
             "Type error in argument 1 of new_SurfaceSmooth. Expected _CSkelModCriterion_p."),
        ]
        for function, arguments, text in refusals:
            with self.assertRaisesText(TypeError, text):
                function(*arguments)
        self.assertRaises(TypeError, cfiddlenodes.Anneal, cfiddlenodes.AllNodes(), self.criterion,
                          "hot", 0.1)

    def test_python_frees_the_targets_and_criteria_that_it_makes_once_their_modifier_is_gone(self):
        freed = []
        for root in (cskeletonmodifier.CSkelModCriterionPtr, cfiddlenodes.FiddleNodesTargetsPtr):
            delete = root.__dict__["_delete"]
            self.addCleanup(setattr, root, "_delete", delete)
            root._delete = staticmethod(lambda shadow, delete=delete: (
                delete(shadow), freed.append(type(shadow).__name__)))
        anneal = cfiddlenodes.Anneal(cfiddlenodes.AllNodes(), cskeletonmodifier.AverageEnergy(0.5),
                                     0, 0.1)
        deputy = self.kept(anneal.apply(self.skeleton))
        anneal.coreProcess(deputy)  # with its targets and criterion, which only it holds
        self.assertEqual(freed, [])
        del anneal
        self.assertEqual(sorted(freed), ["AllNodes", "AverageEnergy"])

    def test_a_modifier_made_from_pointer_strings_refuses_to_run_once_they_are_freed(self):
        """A pointer string keeps nothing alive: the target or the criterion goes with its shadow."""
        refinement, energy = crefinementcriterion, lambda: cskeletonmodifier.AverageEnergy(0.5)
        for make, target, criterion, freed, text in [
            (lambda t, c: crefine.Refine(t, c, 0.5), refinement.CheckAllElements,
             refinement.Unconditionally, 0, "The refinement target does not exist"),
            (lambda t, c: csnaprefine.SnapRefine(t, c, 0.25, 0.5), refinement.CheckAllElements,
             refinement.Unconditionally, 1, "The refinement criterion does not exist"),
            (csnapnodes.SnapNodes, csnapnodes.SnapAll, energy, 0, "The modifier's target does not exist"),
            (csnapnodes.SnapNodes, csnapnodes.SnapAll, energy, 1, "The modifier's criterion does not exist"),
            (lambda t, c: cfiddlenodes.Anneal(t, c, 0, 0.1), cfiddlenodes.AllNodes, energy, 0,
             "The modifier's target does not exist"),
            (lambda t, c: cfiddlenodes.Smooth(t, c, 0), cfiddlenodes.AllNodes, energy, 1,
             "The modifier's criterion does not exist"),
        ]:
            given = [target(), criterion()]
            modifier = make(given[0].this, given[1].this)
            del given[freed]
            with self.assertRaisesText(zemerror.ErrProgrammingError, text):
                modifier.apply(self.skeleton)
        self.assertEqual(self.skeleton.nDeputies(), 0)

    def test_the_driver_carries_everything_over_to_a_deputy_and_to_a_new_skeleton(self):
        stage = SkeletonStage.start(self.skeleton)
        node, element = self.skeleton.getNode(21), self.skeleton.getElement(17)
        pinned = self.skeleton.getNode(22)
        element.select([stage.selections["elements"]], [stage.selections["elements"]])
        stage.addGroup("nodes", "a")
        stage.addGroup("elements", "b")
        node.add_to_group("a", [stage.groups["nodes"]], [stage.groups["nodes"]])
        element.add_to_group("b", [stage.groups["elements"]], [stage.groups["elements"]])
        pinned.pin([stage.pins], [])
        faces = self.skeleton.getElementFaces(element)
        self.skeleton.makeFaceBoundary("inside", cskeletonface.orientFaces(self.skeleton, faces,
                                                                            None))
        self.skeleton.makePointBoundary("pair", [node, pinned])
        sizes = boundarySizes(self.skeleton)
        self.assertEqual(sizes["faces"]["inside"], 4)

        smooth = cfiddlenodes.Smooth(cfiddlenodes.AllNodes(), self.criterion, 0)
        sweeps = []

        def sweep(deputy):
            for _ in range(2):
                smooth.coreProcess(deputy)
                sweeps.append(smooth.getNok() + smooth.getNbad())

        moved = applyModifier(stage, smooth, sweep)
        self.addCleanup(moved.skeleton.destroy)
        self.assertIsInstance(moved.skeleton, cskeleton2.CDeputySkeletonPtr)
        self.assertEqual(sweeps, [55, 55])  # the 4 x 4 x 4 nodes but the corners and the pinned one
        self.assertEqual(moved.selections["elements"].get(), [element])
        self.assertEqual(moved.groups["nodes"].get_group("a"), [node])
        self.assertEqual(moved.groups["elements"].get_group("b"), [element])
        self.assertEqual(list(moved.pins.get()), [pinned])
        self.assertEqual(boundarySizes(moved.skeleton), sizes)
        self.assertEqual(zemtest.brokenInvariants(moved.skeleton), "")

        copied = rationalize(moved, lambda copy: None)
        copy = self.kept(copied.skeleton)
        self.assertIsInstance(copy, cskeleton2.CSkeletonPtr)
        self.assertEqual(positions(copy), positions(moved.skeleton))
        self.assertEqual(copied.selections["elements"].get(), [element.last_child()])
        self.assertTrue(element.last_child().isSelected())
        self.assertEqual(copied.groups["nodes"].get_group("a"), [node.last_child()])
        self.assertEqual(copied.groups["elements"].get_group("b"), [element.last_child()])
        self.assertEqual(list(copied.pins.get()), [pinned.last_child()])
        self.assertTrue(pinned.last_child().pinned())
        self.assertEqual(boundarySizes(copy), sizes)
        self.assertEqual(zemtest.brokenInvariants(copy), "")
        self.assertEqual(type(copy.getFaceBoundaries()["Xmin"]).__name__,
                         "ExteriorCSkeletonFaceBoundaryPtr")
        self.assertEqual(type(copy.getFaceBoundaries()["inside"]).__name__,
                         "CSkeletonFaceBoundaryPtr")

    def test_a_failed_or_stopped_modification_leaves_the_skeleton_as_it_was(self):
        stage = SkeletonStage.start(self.skeleton)
        anneal = cfiddlenodes.Anneal(cfiddlenodes.AllNodes(), self.criterion, 0, 0.1)

        def fail(deputy):
            anneal.coreProcess(deputy)
            raise RuntimeError("no")

        before = positions(self.skeleton)
        self.assertRaises(RuntimeError, applyModifier, stage, anneal, fail)
        self.assertEqual(self.skeleton.nDeputies(), 0)
        self.assertEqual(positions(self.skeleton), before)

        def stop(deputy):
            threadstate.getProgress("Moving nodes", 0).stop()  # stops them all
            for sweep in range(3):
                anneal.coreProcess(deputy)

        self.assertIsNone(applyModifier(stage, anneal, stop))
        self.assertEqual(anneal.getNok() + anneal.getNbad(), 0)
        self.assertEqual(self.skeleton.nDeputies(), 0)

        # The stopped progresses were those of the operation's own worker, which has ended: the
        # caller's next operation runs to its end.
        moved = applyModifier(stage, anneal, anneal.coreProcess)
        self.addCleanup(moved.skeleton.destroy)
        self.assertGreater(anneal.getNok() + anneal.getNbad(), 0)
        self.assertRaises(zemerror.ErrNoProgress, progress.findProgress, "Moving nodes")


if __name__ == "__main__":
    zemtest.main()
