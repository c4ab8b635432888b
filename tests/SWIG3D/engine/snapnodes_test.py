"""Node snapping as the module shows it, applied through the application's driver."""
import zemtest
from radare.SWIG.engine import cskeleton2, cskeletonmodifier, csnapnodes, csnapnodes_mod
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine.skeletonmodifier import SkeletonStage


def positions(skeleton):
    skeleton.activate()
    return [tuple(skeleton.getNode(i).position()) for i in range(skeleton.nnodes())]


class SnapNodesTest(zemtest.TestCase):
    def setUp(self):
        # The voxels with x below 0.375 are a category of their own.
        self.sample = Microstructure(self.id(), (8, 8, 8), (1.0, 1.0, 1.0))
        group, _ = self.sample.getGroup("left")
        group.addPixels([iPoint(x, y, z) for x in range(3) for y in range(8) for z in range(8)])
        self.skeleton = self.grid(self.sample, 3)
        self.criterion = cskeletonmodifier.AverageEnergy(0.9)

    def snapped(self, stage, snap):
        return self.modified(stage, snap, cskeleton2.CDeputySkeletonPtr)

    def test_nodes_go_onto_the_boundary_between_the_categories(self):
        snap = csnapnodes.SnapNodes(csnapnodes.SnapHeterogenous(1.0), self.criterion)
        self.assertEqual(snap.getNumSnapped(), 0)
        stage = SkeletonStage.start(self.skeleton)
        before = positions(self.skeleton)
        index = self.skeleton.getHomogeneityIndex()
        result = self.snapped(stage, snap)
        after = positions(result.skeleton)
        moved = [(old, new) for old, new in zip(before, after) if old != new]
        self.assertEqual(len(moved), snap.getNumSnapped())
        self.assertGreater(len(moved), 0)
        for old, new in moved:
            self.assertAlmostEqual(new[0], 0.375, places=14)
        self.assertGreater(result.skeleton.getHomogeneityIndex(), index)

    def test_every_kind_of_target_serves_any_skeleton(self):
        stage = SkeletonStage.start(self.skeleton)
        for targets in (csnapnodes.SnapAll(), csnapnodes.SnapSelected(),
                        csnapnodes.SnapHeterogenous(0.5)):
            self.assertIsInstance(targets, csnapnodes.SnapNodeTargetsPtr)
            snap = csnapnodes.SnapNodes(targets, self.criterion)
            for skeleton in self.skeleton, self.grid(self.sample, 2):
                self.snapped(SkeletonStage.start(skeleton), snap)
        nothing = csnapnodes.SnapNodes(csnapnodes.SnapSelected(), self.criterion)
        result = self.snapped(stage, nothing)
        self.assertEqual(nothing.getNumSnapped(), 0)
        self.assertEqual(positions(result.skeleton), positions(self.skeleton))

    def test_wrong_arguments_are_refused(self):
        targets = csnapnodes.SnapAll()
        for arguments, text in [
                ((self.criterion, self.criterion),
                 "Type error in argument 1 of new_SnapNodes. Expected _SnapNodeTargets_p."),
                ((targets, targets),
                 "Type error in argument 2 of new_SnapNodes. Expected _CSkelModCriterion_p."),
                ((targets, None),
                 "Type error in argument 2 of new_SnapNodes. Expected _CSkelModCriterion_p.")]:
            with self.assertRaisesText(TypeError, text):
                csnapnodes.SnapNodes(*arguments)
        with self.assertRaisesText(
                TypeError,
                "Type error in argument 1 of SnapNodes_getNumSnapped. Expected _SnapNodes_p."):
            csnapnodes_mod.SnapNodes_getNumSnapped(targets)
        self.assertRaises(TypeError, csnapnodes.SnapHeterogenous, "0.5")


if __name__ == "__main__":
    zemtest.main()
