import zemtest
from radare.common.microstructure import Microstructure, getMicrostructure
from radare.common.primitives import Point, iPoint
from radare.SWIG.common import (activearea, cmicrostructure, cmicrostructure_mod, coord,
                                cpixelselection, pixelattribute, pixelgroup, pixelgroup_mod,
                                zemerror)

u, v = iPoint(3, 1, 0), iPoint(0, 2, 1)
liveCount = cmicrostructure.get_globalMicrostructureCount


class Microstructures(zemtest.TestCase):
    def setUp(self):
        self.ms = Microstructure("sample", [4, 3, 2], [8.0, 3.0, 1.0])
        self.addCleanup(self.ms.destroy)

    def test_grid(self):
        ms = self.ms
        self.assertEqual(repr([ms.sizeInPixels(), ms.sizeOfPixels(), ms.pixelFromPoint((8, 1, 0))]),
                         repr([iPoint(4, 3, 2), Point(2.0, 1.0, 0.5), iPoint(3, 1, 0)]))
        self.assertEqual((ms.volume(), ms.volumeOfVoxels()), (24, 1))
        for counts, size in [([4, 3], [1, 1, 1]), ([4, 3, 2], 5.0), ([4, 3, 2], [1, 1, 1, 1])]:
            with self.assertRaisesText(TypeError, "Type error in Coord *Sequence typemap.  "
                                                  "Expected sequence of length 3."):
                Microstructure("bad", counts, size)

    def test_groups_and_the_category_map(self):
        this, isNew = cmicrostructure_mod.CMicrostructure_getGroup(self.ms, "g")
        self.assertIs(isNew, True)
        self.assertEqual(cmicrostructure_mod.CMicrostructure_getGroup(self.ms, "g"), [this, False])
        group = self.ms.findGroup("g")
        with self.assertRaisesText(TypeError,
                                   "Type error in ICoordVec typemap. Python list required."):
            group.addPixels((u,))
        group.addPixels([u, v, u])

        self.assertEqual((group.members(), group.getBounds()), ([v, u], [(0, 1, 0), (3, 2, 1)]))
        expected = [[[int((x, y, z) in (u, v)) for z in range(2)] for x in range(4)]
                    for y in range(3)]
        self.assertEqual(self.ms.getCategoryMapRO(), expected)
        self.assertFalse(self.ms.is_categorized())
        self.assertEqual(self.ms.getCategoryMap(), expected)
        self.assertEqual(pixelgroup.pixelGroupNames(self.ms, 1), ["g"])

    def test_edge_homogeneity(self):
        self.ms.getGroup("g")[0].addPixels([iPoint(0, 0, 0)])
        self.assertEqual(self.ms.edgeHomogeneityCat((0, 0, 0), (1, 0, 0)), [1.0, 1])
        self.assertEqual(self.ms.edgeHomogeneity((8, 0, 0), (0, 0, 0)), 0.75)

    def test_python_cannot_free_a_group_that_the_microstructure_made(self):
        listed, removed = self.ms.getGroup("listed")[0], self.ms.getGroup("removed")[0]
        listed.addPixels([u])
        self.ms.removeGroup("removed")
        for delete, group in [(pixelgroup_mod.delete_PixelGroup, removed),
                              (pixelgroup_mod.delete_PixelSet, listed)]:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "The object %s is lent to Python, which cannot free it" % group.this):
                delete(group)
        self.assertEqual((removed.name(), self.ms.groupNames(), listed.members()), ("removed", ["listed"], [u]))

    def test_a_voxel_has_integer_indices(self):
        group = self.ms.getGroup("g")[0]
        for add in group.addPixels, self.ms.activeArea.add_pixels:
            for wrong in [iPoint(1.5, 0, 0), iPoint(1, 0, 1.0)]:
                with self.assertRaisesText(TypeError, "integer argument expected, got float"):
                    add([u, wrong])
        self.assertEqual(group.members(), [])

    def test_selection_and_area_are_attached(self):
        ms, group = self.ms, self.ms.getGroup("g")[0]
        ms.activeArea.add_pixels([u])
        ms.selection.invert()
        self.assertEqual([ms.isSelected(coord.ICoord(*p)) for p in (u, v)], [0, 1])
        group.addWithoutCheck(ms.activeArea.getPixelGroup())
        group.add(ms.selection)
        group.remove(ms.activeArea)
        self.assertEqual(len(group), 24)

        named = ms.activeArea.named_clone("a")
        areas = activearea.areaListFromPixel(ms, u)
        self.assertEqual(areas.names(), ["a"])
        del named
        self.assertEqual(areas.names(), [])

    def test_a_known_name_gives_the_layers_object(self):
        before = liveCount()
        self.assertIs(cmicrostructure_mod.new_CMicrostructure("sample", u, u), self.ms)
        self.assertEqual(cmicrostructure.CMicrostructure("sample", u, u).this, self.ms.this)
        self.assertRaises(zemerror.ErrUserError, Microstructure, "sample", u, u)
        self.assertEqual(liveCount(), before)

        self.ms.rename("other")
        self.assertIsNone(getMicrostructure("sample"))
        self.assertIs(self.ms.selection.getMicrostructure(), self.ms)
        unknown = cmicrostructure.CMicrostructure("unknown", u, u)
        selection = cpixelselection.CPixelSelection(u, u, unknown)
        self.assertEqual(selection.getMicrostructure().this, unknown.this)

    def test_a_microstructure_goes_with_its_last_reference(self):
        before = liveCount()
        selection = Microstructure("brief", (2, 2, 2), (1, 1, 1)).selection
        self.assertEqual(liveCount(), before)
        self.assertIsNone(getMicrostructure("brief"))
        self.assertIsNone(selection.getMicrostructure())


class Registrations(zemtest.TestCase):
    def test_the_registry_gives_faces(self):
        kinds = [pixelattribute.getRegistration(i) for i in range(2)]
        self.assertEqual([(type(kind).__name__, kind.name()) for kind in kinds],
                         [("PixelGroupAttributeRegistrationPtr", "PixelGroups"),
                          ("ActiveAreasAttributeRegistrationPtr", "NamedActiveArea")])
        self.assertRaises(zemerror.ErrBadIndex, pixelattribute.getRegistration,
                          pixelattribute.nAttributes())


if __name__ == "__main__":
    zemtest.main()
