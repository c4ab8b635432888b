"""Orientation maps, their images and their property, and the colour maps, as Python sees them."""
import math
from argparse import Namespace as Object

import zemtest
from radare.SWIG.common import corientation, zemerror
from radare.SWIG.engine import cskeleton2, femesh, masterelement, symmmatrix
from radare.SWIG.engine.IO import angle2color, orientationimage
from radare.SWIG.engine.elements import tet10
from radare.SWIG.orientationmap import orientmapdata
from radare.common.color import RGBColor
from radare.common.microstructure import Microstructure
from radare.common.primitives import Point, iPoint
from radare.engine import properties
from radare.engine.materialmanager import Material

COLOUR_MAPS = (angle2color.Bunge2RGB, angle2color.Euler2RGB, angle2color.Euler2HSV, angle2color.Axis2HSV)


def pointError():
    return "Type error in Coord *Point typemap.  Argument must have 0, 1, and 2 components."


class OrientMaps(zemtest.TestCase):
    def setUp(self):
        self.map = orientmapdata.OrientMap(iPoint(2, 3, 4), (1.0, 1.5, 2.0))

    def test_sizes_and_voxels(self):
        self.assertEqual((self.map.sizeInPixels(), self.map.size()), (iPoint(2, 3, 4), Point(1.0, 1.5, 2.0)))
        zero = self.map.angle(iPoint(1, 2, 3))
        self.assertEqual((zero.alpha(), zero.beta(), zero.gamma()), (0, 0, 0))
        self.assertEqual(self.map.pixelFromPoint([0.25, 0.75, 0.25]), iPoint(0, 1, 0))
        self.assertEqual(self.map.pixelFromPoint((1.0, 1.5, 2.0)), iPoint(1, 2, 3))
        outside = self.map.pixelFromPoint((-0.1, 0, 0))
        self.assertEqual((outside.x, self.map.pixelInBounds(outside), self.map.pixelInBounds(iPoint(1, 2, 3))),
                         (-1, 0, 1))
        self.assertRaises(zemerror.ErrProgrammingError, self.map.angle, outside)
        with self.assertRaisesText(TypeError, pointError()):
            self.map.pixelFromPoint(Object(x=0.0, y=0.0, z=0.0))
        with self.assertRaisesText(TypeError, pointError()):
            orientmapdata.OrientMap(iPoint(1, 1, 1), (1.0, 1.0))
        self.assertRaises(zemerror.ErrUserError, orientmapdata.OrientMap, iPoint(0, 1, 1), (1.0, 1.0, 1.0))

    def test_the_reader_stores_any_orientation_as_euler_angles(self):
        bunge = corientation.COrientBunge(0.3, 1.1, -0.4)
        orientmapdata.OrientMapReader().set_angle(self.map, iPoint(1, 0, 3), bunge)
        stored, expected = self.map.angle(iPoint(1, 0, 3)), bunge.abg()
        self.assertAllClose([stored.alpha(), stored.beta(), stored.gamma()],
                            [expected.alpha(), expected.beta(), expected.gamma()])
        with self.assertRaisesText(TypeError, "Type error in argument 4 of OrientMapReader_set_angle. "
                                              "Expected _COrientation_p."):
            orientmapdata.OrientMapReader().set_angle(self.map, iPoint(0, 0, 0), self.map)

    def test_images_take_any_colour_map(self):
        for kind in COLOUR_MAPS:
            image = orientmapdata.OrientMapImage(self.map, kind())
            self.assertEqual((image.size(), image.sizeInPixels()), (Point(1.0, 1.5, 2.0), iPoint(2, 3, 4)))
        with self.assertRaisesText(TypeError, "Type error in argument 2 of new_OrientMapImage. "
                                              "Expected _Angle2Color_p."):
            orientmapdata.OrientMapImage(self.map, self.map)


class OrientationImages(zemtest.TestCase):
    def test_colours_are_read_by_their_three_methods(self):
        sample = Microstructure(self.id(), (1, 1, 1), (1.0, 1.0, 1.0))
        white, colours = RGBColor(1, 1, 1), angle2color.Euler2RGB()
        orientationimage.OrientationImage(sample, colours, white, white)
        noBlue = Object(getRed=lambda: 1.0, getGreen=lambda: 1.0)
        noRed = Object(getGreen=lambda: 1.0, getBlue=lambda: 1.0)
        for first, second in ((noBlue, white), (white, noRed)):
            with self.assertRaisesText(TypeError, "Error in CColor typemap. Expected a Color"):
                orientationimage.OrientationImage(sample, colours, first, second)
        with self.assertRaisesText(TypeError, "Type error in argument 1 of new_OrientationImage. "
                                              "Expected _CMicrostructure_p."):
            orientationimage.OrientationImage(colours, colours, white, white)


class OrientationAndColourProperties(zemtest.TestCase):
    def test_a_colour_reads_back_as_a_new_opaque_colour(self):
        calls = []

        def channel(name, value):
            return lambda: calls.append(name) or value

        given = Object(getRed=channel("red", 0.25), getGreen=channel("green", 0.5), getBlue=channel("blue", 0.75),
                       getAlpha=lambda: 0.5)
        prop = properties.color("c", given)
        first, second = prop.color(), prop.color()
        self.assertIsNot(first, second)
        self.assertEqual([(c.getRed(), c.getGreen(), c.getBlue()) for c in (first, second)], [(0.25, 0.5, 0.75)] * 2)
        self.assertEqual(calls, ["red", "green", "blue"])

        del calls[:]
        with self.assertRaisesText(TypeError, "Error in CColor typemap. Expected a Color"):
            properties.color("c", Object(getGreen=channel("green", 0), getBlue=channel("blue", 0)))
        self.assertEqual(calls, ["green", "blue"])

    def test_an_orientation_is_kept_by_address(self):
        corient = corientation.COrientBunge(0.1, 0.2, 0.3)
        prop = properties.orientation("o", properties.Orientation(corient))
        kept = prop.orientation()
        self.assertEqual((kept.this.split("_")[1], kept.this.split("_", 2)[2]),
                         (corient.this.split("_")[1], "COrientation_p"))
        with self.assertRaises(TypeError):
            properties.orientation("o", properties.Orientation(symmmatrix.SymmMatrix3(1, 2, 3, 0, 0, 0)))

    def test_a_mesh_needs_a_map_of_its_microstructure(self):
        tet10.tet10_4init()
        sample = Microstructure(self.id(), (2, 1, 1), (2.0, 1.0, 1.0))
        skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(2, 1, 1)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 2, 1, 1)
        grains = properties.orientationMap("grains")
        crystal = Material(self.id(), [grains, properties.anisotropicConductivity(
            "k", symmmatrix.SymmMatrix3(1, 2, 3, 0, 0, 0))])
        self.assertTrue(crystal.self_consistent())
        mesh = femesh.FEMesh(skeleton)
        skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"), crystal)

        missing = "Microstructure does not have an Orientation Map!"
        with self.assertRaisesText(zemerror.ErrUserError, missing):
            grains.c_precompute(mesh)
        wrong = orientmapdata.OrientMap(iPoint(2, 2, 1), (2.0, 1.0, 1.0))
        orientmapdata.registerOrientMap(self.id(), wrong)
        self.assertRaises(zemerror.ErrUserError, grains.c_precompute, mesh)

        # Freeing the map that was replaced leaves its replacement registered.
        right = orientmapdata.OrientMap(iPoint(2, 1, 1), (2.0, 1.0, 1.0))
        orientmapdata.registerOrientMap(self.id(), right)
        del wrong
        grains.c_precompute(mesh)
        orientmapdata.removeOrientMap(self.id())
        orientmapdata.removeOrientMap("nothing of that name")
        with self.assertRaisesText(zemerror.ErrUserError, missing):
            grains.c_precompute(mesh)
        self.assertEqual(right.sizeInPixels(), iPoint(2, 1, 1))

if __name__ == "__main__":
    zemtest.main()
