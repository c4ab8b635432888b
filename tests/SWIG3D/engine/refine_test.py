"""Refinement's targets, criteria and modifiers, as the modules show them, and both refiners
applied through the application's driver."""
import zemtest
from radare.SWIG.engine import crefine, crefine_mod, crefinementcriterion as criteria, csnaprefine
from radare.SWIG.engine import cskeleton2, cskeletonface
from radare.common.enum import EnumBase
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine.skeletonmodifier import SkeletonStage


class Units(EnumBase):
    names = ("Voxel", "Physical", "Fractional", "Furlongs")


class RefineTest(zemtest.TestCase):
    def test_every_target_criterion_and_chooser_is_made(self):
        made = [criteria.MinimumLength(1.0, Units("Voxel")),
                criteria.MinimumArea(0.5, Units("Physical")),
                criteria.MinimumVolume(0.5, Units("Furlongs")),
                criteria.Unconditionally(),
                criteria.CheckFacesInGroup(""), criteria.CheckSelectedFaces(),
                criteria.CheckLongSegments(1.5), criteria.CheckSegmentsInGroup("g"),
                criteria.CheckSelectedEdges(),
                criteria.CheckHeterogeneousEdges(0.9, criteria.FromAllSegments()),
                criteria.CheckHeterogeneousEdges(0.9, criteria.FromSelectedElements()),
                criteria.CheckHomogeneity(0.9), criteria.CheckSingleElement(3),
                criteria.CheckElementsInGroup("g"), criteria.CheckSelectedElements(),
                criteria.CheckAllElements(), criteria.FromSelectedSegments()]
        self.assertEqual([thing.this.split("_")[-2] for thing in made],
                         ["MinimumLength", "MinimumArea", "MinimumVolume", "Unconditionally",
                          "CheckFacesInGroup", "CheckSelectedFaces", "CheckLongSegments",
                          "CheckSegmentsInGroup", "CheckSelectedEdges",
                          "CheckHeterogeneousEdges", "CheckHeterogeneousEdges",
                          "CheckHomogeneity", "CheckSingleElement", "CheckElementsInGroup",
                          "CheckSelectedElements", "CheckAllElements", "FromSelectedSegments"])
        refine = crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)
        snap = csnaprefine.SnapRefine(criteria.CheckHomogeneity(0.9),
                                      criteria.MinimumLength(0.1, Units("Voxel")), 0.25, 0.8)
        self.assertTrue(refine.this.endswith("_Refine_p") and snap.this.endswith("_SnapRefine_p"))

    def test_the_switches_do_what_they_say(self):
        self.assertEqual([crefine_mod.avoidDeadLocks(0), crefine_mod.avoidDeadLocks(2),
                          crefine_mod.clearRuleUsage(), crefine_mod.printRuleUsage()],
                         [None] * 4)

    def test_wrong_arguments_are_refused(self):
        for text, call, arguments in [
                ("Type error in std::string *enum2string typemap, argument was not an enum.",
                 criteria.MinimumVolume, (0.5, "Physical")),
                ("Type error in argument 2 of new_CheckHeterogeneousEdges. "
                 "Expected _SegmentChooser_p.",
                 criteria.CheckHeterogeneousEdges, (0.5, criteria.CheckAllElements())),
                ("Type error in argument 2 of new_CheckHeterogeneousEdges. "
                 "Expected _SegmentChooser_p.",
                 criteria.CheckHeterogeneousEdges, (0.5, None)),
                ("Type error in argument 1 of new_Refine. Expected _RefinementTargets_p.",
                 crefine.Refine, (criteria.Unconditionally(), criteria.Unconditionally(), 0.5)),
                ("Type error in argument 2 of new_SnapRefine. Expected _RefinementCriterion_p.",
                 csnaprefine.SnapRefine,
                 (criteria.CheckAllElements(), criteria.CheckAllElements(), 1.0, 0.5))]:
            with self.assertRaisesText(TypeError, text):
                call(*arguments)
        self.assertRaises(TypeError, criteria.CheckSingleElement, "3")


class RefineThroughTheDriverTest(zemtest.TestCase):
    def setUp(self):
        # The voxels with x below 0.25 are a category of their own.
        self.sample = Microstructure(self.id(), (8, 8, 8), (1.0, 1.0, 1.0))
        group, _ = self.sample.getGroup("left")
        group.addPixels([iPoint(x, y, z) for x in range(2) for y in range(8) for z in range(8)])

    def refined(self, stage, refiner):
        return self.modified(stage, refiner, cskeleton2.CSkeletonPtr)

    def test_refinement_carries_everything_down_to_the_finer_skeleton(self):
        skeleton = self.grid(self.sample, 2)
        stage = SkeletonStage.start(skeleton)
        node, pinned, element = skeleton.getNode(13), skeleton.getNode(4), skeleton.getElement(7)
        element.select([stage.selections["elements"]], [stage.selections["elements"]])
        stage.addGroup("nodes", "a")
        node.add_to_group("a", [stage.groups["nodes"]], [stage.groups["nodes"]])
        pinned.pin([stage.pins], [])
        faces = skeleton.getElementFaces(element)
        skeleton.makeFaceBoundary("inside", cskeletonface.orientFaces(skeleton, faces, None))
        skeleton.makePointBoundary("pair", [node, pinned])

        refine = crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)
        result = self.refined(stage, refine)
        fine = result.skeleton
        self.assertEqual((fine.nnodes(), fine.nelements()), (117, 320))
        selected = result.selections["elements"].get()
        self.assertEqual(len(selected), 8)
        self.assertTrue(all(child.last_parent() == element for child in selected))
        self.assertEqual(result.groups["nodes"].get_group("a"), [node.last_child()])
        self.assertEqual(list(result.pins.get()), [pinned.last_child()])
        self.assertTrue(pinned.last_child().pinned())
        # Each old face is four new ones; a side of the box is two squares of two triangles.
        self.assertEqual(fine.getFaceBoundaries()["inside"].size(), 16)
        self.assertEqual(fine.getFaceBoundaries()["Xmin"].size(), 32)
        self.assertEqual(fine.getPointBoundaries()["pair"].size(), 2)

        # The refiner starts afresh on another skeleton.
        again = self.refined(SkeletonStage.start(self.grid(self.sample, 1)), refine)
        self.assertEqual((again.skeleton.nnodes(), again.skeleton.nelements()), (26, 40))

    def test_snap_refinement_puts_the_new_nodes_on_the_interface(self):
        cube = self.grid(self.sample, 1)
        self.assertLess(cube.getHomogeneityIndex(), 1.0)
        # The least distance from the ends comes before alpha: 4 voxels leave no point to take.
        far = csnaprefine.SnapRefine(criteria.CheckAllElements(), criteria.Unconditionally(),
                                     4.0, 0.5)
        self.assertEqual(self.refined(SkeletonStage.start(cube), far).skeleton.nelements(), 5)
        snap = csnaprefine.SnapRefine(criteria.CheckAllElements(), criteria.Unconditionally(),
                                      1.0, 0.5)
        result = self.refined(SkeletonStage.start(cube), snap)
        fine = result.skeleton
        self.assertEqual(fine.getHomogeneityIndex(), 1.0)
        self.assertGreater(fine.nelements(), 5)
        fine.activate()
        made = [fine.getNode(i) for i in range(fine.nnodes())
                if fine.getNode(i).last_parent() is None]
        self.assertGreater(len(made), 0)
        for node in made:
            self.assertEqual(node.position()[0], 0.25)


if __name__ == "__main__":
    zemtest.main()
