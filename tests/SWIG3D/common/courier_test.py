import zemtest
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.SWIG.common import pixelselectioncourier as couriers
from radare.SWIG.common import voxelfilter, zemerror


class Couriers(zemtest.TestCase):
    def setUp(self):
        self.ms = Microstructure("sample", [10, 10, 10], [5.0, 5.0, 5.0])
        self.addCleanup(self.ms.destroy)

    def test_a_selection_may_be_edited_by_couriers_that_read_it(self):
        ms, selection = self.ms, self.ms.selection
        own = selection.getPixelGroup()
        selection.select(couriers.PointSelection(ms, iPoint(5, 5, 5)))
        selection.select(couriers.ExpandSelection(ms, own, 2))
        self.assertEqual(len(selection), 33)
        selection.unselect(couriers.ShrinkSelection(ms, own, 1))
        self.assertEqual(len(selection), 7)
        ball = couriers.CircleSelection(ms, (2.75, 2.75, 2.75), 0.25)
        selection.toggle(couriers.IntersectSelection(ms, own, ball))
        self.assertEqual((len(selection), selection.isSelected(iPoint(5, 5, 5))), (6, 0))

    def test_text_and_microstructure(self):
        ball = couriers.CircleSelection(self.ms, (1, 2, 3), 0.5)
        self.assertEqual(repr(ball), "CircleSelection((1, 2, 3), 0.5)")
        self.assertIs(ball.getMicrostructure(), self.ms)
        self.assertIsNone(couriers.PointlessSelection(None).getMicrostructure())

    def test_a_freed_group_is_an_error(self):
        courier = couriers.GroupSelection(self.ms, self.ms.getGroup("g")[0])
        self.ms.destroy()
        self.assertRaises(zemerror.ErrProgrammingError, self.ms.selection.select, courier)


class Filters(zemtest.TestCase):
    def test_the_living_filters_are_listed_by_their_own_classes(self):
        every = voxelfilter.AllVoxels()
        none = voxelfilter.VoxelNot(every)
        either = voxelfilter.VoxelXor(every, every)
        self.assertEqual(voxelfilter.getVoxelFilters(), [every, none, either])
        self.assertNotEqual(every, none)
        del none
        self.assertEqual([type(f).__name__ for f in voxelfilter.getVoxelFilters()],
                         ["AllVoxelsPtr", "VoxelXorPtr"])


if __name__ == "__main__":
    zemtest.main()
