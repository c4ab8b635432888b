"""Selections, groups, pins and couriers, as the modules show them."""
import zemtest
from radare.SWIG.common import zemerror
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, view
from radare.SWIG.engine import cskeleton2, cskeletongroups_mod, cskeletonnode2_mod
from radare.SWIG.engine import skeletonselectioncourier as couriers
from radare.SWIG.engine.cskeletongroups import CDeputyGroupTracker, CGroupTracker
from radare.SWIG.engine.cskeletonnode2 import CDeputyPinnedNodeTracker, CPinnedNodeTracker
from radare.SWIG.engine.cskeletonselectable import (CDeputySelectionTracker, CSelectionTracker,
                                                    getTrackerCount, rebuildLayerCells)
from radare.common.enum import EnumBase
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.common.utils import OrderedSet


class Coverage(EnumBase):
    names = ("All", "Exterior", "Interior")


def indices(objects):
    return [item.getIndex() for item in objects]


class TrackersTest(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        self.skeleton = self.kept(cskeleton2.newCSkeleton(self.sample, (False, False, False)))
        self.skeleton.createPointGrid(2, 2, 2)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 2, 2, 2)
        self.selection = CSelectionTracker()
        self.lists = [self.selection], [self.selection]

    def kept(self, skeleton):
        self.addCleanup(skeleton.destroy)
        return skeleton

    def test_a_selection_a_group_and_a_pin_are_carried_to_the_next_skeleton(self):
        node, element = self.skeleton.getNode(13), self.skeleton.getElement(3)
        groups, pins = CGroupTracker(), CPinnedNodeTracker(self.skeleton)
        groups.add_group("a")
        element.add_to_group("a", [groups], [groups])
        node.select(*self.lists)
        node.pin([pins], [])

        deputy = self.kept(self.skeleton.deputyCopy())
        deputyPins = CDeputyPinnedNodeTracker(deputy)
        deputyPins.implied_pin(pins)
        self.assertEqual(CDeputyGroupTracker(groups).get_group("a"), [element])
        self.assertEqual(deputyPins.getSkeleton().getUid(), deputy.getUid())

        copy = deputy.completeCopy()
        selection, groups, pins = CSelectionTracker(), CGroupTracker(), CPinnedNodeTracker(copy)
        selection.implied_select(CDeputySelectionTracker(self.selection))
        groups.add_group("a")
        copy.elementsAddGroupsDown([groups])
        pins.implied_pin(deputyPins)
        self.assertEqual(selection.get(), [node.last_child()])
        self.assertEqual(groups.get_group("a"), [element.last_child()])
        self.assertIsInstance(pins.get(), OrderedSet)
        self.assertEqual(list(pins.get()), [node.last_child()])

        copy.destroy()
        self.assertEqual((selection.size(), groups.get_group_size("a"), pins.size()), (0, 0, 0))
        self.assertRaises(zemerror.ErrProgrammingError, pins.getSkeleton)

    def test_selection_trackers_are_counted_and_freed(self):
        before = getTrackerCount()
        others = [self.selection.clone(), CDeputySelectionTracker(self.selection)]
        self.assertEqual(getTrackerCount(), before + 2)
        self.assertEqual(others[1].sheriff().this, self.selection.this)
        del others
        self.assertEqual(getTrackerCount(), before)
        self.assertIsNone(cskeletonnode2_mod.CPinnedNodeTracker_sheriff(None))

    def test_the_group_and_pin_trackers_that_python_makes_go_with_their_shadows(self):
        groups, pins = CGroupTracker(), CPinnedNodeTracker(self.skeleton)
        lent = [cskeletongroups_mod.CGroupTracker_sheriff(groups),
                cskeletonnode2_mod.CPinnedNodeTracker_sheriff(pins)]
        del groups, pins
        for tracker, use in zip(lent, [lambda t: cskeletongroups_mod.CGroupTracker_get_group_size(t, "a"),
                                       cskeletonnode2_mod.CPinnedNodeTracker_size]):
            with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % tracker):
                use(tracker)

    def test_couriers_and_pins_work_from_a_selection(self):
        elements, pins = CSelectionTracker(), CPinnedNodeTracker(self.skeleton)
        couriers.AllElementsCourier(self.skeleton, [elements], [elements]).select()
        couriers.NodesFromElementsCourier(self.skeleton, Coverage("Interior"), elements,
                                          *self.lists).toggle()
        self.assertEqual(indices(self.selection.get()), [13])
        cskeletonnode2_mod.CSkeletonNode_pinSelectedElements(elements, self.skeleton, 0, 5,
                                                             [pins], [])
        self.assertEqual(pins.size(), 26)

        nodes = couriers.StupidCourier(self.skeleton, iter(pins.get()), *self.lists)
        nodes.select()
        couriers.IntersectionCourier(self.selection, nodes).deselect()
        self.assertEqual(indices(self.selection.get()), [13])

    def test_the_nodes_between_categories_are_pinned(self):
        group, _ = self.sample.getGroup("top")
        group.addPixels([iPoint(x, y, 1) for x in (0, 1) for y in (0, 1)])
        pins = CPinnedNodeTracker(self.skeleton)
        cskeletonnode2_mod.CSkeletonNode_pinInternalBoundaryNodes(self.skeleton, [pins], [])
        self.assertEqual([node.position()[2] for node in pins.get()], [0.5] * 9)

    def test_a_layer_shows_what_a_tracker_holds(self):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        canvas.set_view(view.View((0, 0, 10), (0, 0, 0), (0, 1, 0), 30, 1000, 1000), True)
        layer = canvaslayers.SimpleFilledCellLayer(canvas, "selection")
        self.selection.add(self.skeleton.getElement(0))
        rebuildLayerCells(self.skeleton, layer, self.selection)
        _, box = layer.visibleBoundingBox(canvas.get_renderer())
        self.assertEqual((layer.getEmpty(), box.xmin(), box.xmax()), (0, 0, 0.5))
        rebuildLayerCells(self.skeleton, layer, CPinnedNodeTracker(self.skeleton))
        found, _ = layer.visibleBoundingBox(canvas.get_renderer())
        self.assertEqual((layer.getEmpty(), found), (1, 0))

    def test_wrong_arguments_are_refused(self):
        node, (own, _) = self.skeleton.getNode(0), self.lists
        for text, call, arguments in [
                ("Error in CSelectionTrackerVector typemap.  Python list required.",
                 node.select, (own, tuple(own))),
                ("Error in CGroupTrackerVector typemap.  Python list required.",
                 self.skeleton.facesAddGroupsDown, (None,)),
                ("Error in CPinnedNodeTrackerVector typemap. Python list required.",
                 node.pin, ((), [])),
                ("Type error in argument 2 of CSkeletonNode_pin. Expected _CPinnedNodeTracker_p.",
                 node.pin, (own, [])),
                ("Error in CSkeletonSelectableVector* typemap. Python iterable required.",
                 couriers.StupidCourier, (self.skeleton, [node], own, own)),
                ("Type error in std::string *enum2string typemap, argument was not an enum.",
                 couriers.NodesFromFacesCourier, (self.skeleton, "All", self.selection, own, own))]:
            with self.assertRaisesText(TypeError, text):
                call(*arguments)
        self.assertRaises(AttributeError, node.select, [self.selection.this], own)
        self.assertRaises(ZeroDivisionError, couriers.StupidCourier, self.skeleton,
                          (node if i else 1 / i for i in (1, 0)), own, own)
        self.assertRaises(zemerror.ErrProgrammingError,
                          couriers.AllNodesCourier(self.skeleton, [], own).select)


if __name__ == "__main__":
    zemtest.main()
