"""Selecting and filtering voxels by material, as Python sees it."""
import zemtest
from radare.SWIG.common import voxelfilter
from radare.SWIG.engine import cskeleton2, materialvoxelfilter
from radare.SWIG.engine import pixelselectioncouriere as couriers
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine.materialmanager import Material


class MaterialSelections(zemtest.TestCase):
    def setUp(self):
        self.ms = Microstructure(self.id(), (4, 2, 2), (4.0, 2.0, 2.0))
        self.steel = Material(self.id())
        self.steel.assignToPixels(self.ms, [iPoint(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)])

    def selected(self, courier):
        selection = self.ms.selection
        selection.clear()
        selection.select(courier)
        return len(selection)

    def test_by_material(self):
        self.assertEqual(self.selected(couriers.MaterialSelection(self.ms, self.steel)), 8)
        self.assertEqual(self.selected(couriers.AnyMaterialSelection(self.ms)), 8)
        self.assertEqual(self.selected(couriers.NoMaterialSelection(self.ms)), 8)
        self.steel.assignToAllPixels(self.ms)
        self.assertEqual(self.selected(couriers.NoMaterialSelection(self.ms)), 0)
        self.assertEqual(repr(couriers.MaterialSelection(self.ms, self.steel)), "MaterialSelection(%s)" % self.id())
        with self.assertRaisesText(TypeError, "Type error in argument 2 of new_MaterialSelection. Expected _Material_p."):
            couriers.MaterialSelection(self.ms, self.ms)

    def test_along_a_segment_given_as_lists_or_tuples(self):
        self.assertEqual(self.selected(couriers.SegmentSelection(self.ms, [0.5, 0.5, 0.5], (3.5, 0.5, 0.5))), 4)
        self.assertEqual(self.selected(couriers.SegmentSelection(self.ms, (0.5, 0.5, 0.5), (0.6, 0.6, 0.6))), 1)
        with self.assertRaisesText(TypeError, "Type error in Coord *Point typemap.  "
                                              "Argument must have 0, 1, and 2 components."):
            couriers.SegmentSelection(self.ms, (0.5, 0.5, 0.5), (1.0, 1.0))

    def test_inside_a_skeleton_element(self):
        skeleton = cskeleton2.newCSkeleton(self.ms, (False, False, False))
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(1, 1, 1)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)
        counts = [self.selected(couriers.ElementSelection(self.ms, skeleton.getElement(i))) for i in range(5)]
        self.assertEqual(sum(counts), 16)  # no centre lies on a face
        with self.assertRaisesText(TypeError, "Type error in argument 2 of new_ElementSelection. "
                                              "Expected _CSkeletonElement_p."):
            couriers.ElementSelection(self.ms, self.steel)

    def test_the_filter_is_listed_by_its_own_class(self):
        kept = materialvoxelfilter.VoxelMaterialFilter("<Any>")
        listed = voxelfilter.getVoxelFilters()[-1]
        self.assertEqual((listed, type(listed).__name__), (kept, "VoxelMaterialFilterPtr"))


if __name__ == "__main__":
    zemtest.main()
