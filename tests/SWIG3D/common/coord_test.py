import zemtest
from radare.common.primitives import Point, iPoint
from radare.SWIG.common import coord, coord_mod, geometry


class Points(zemtest.TestCase):
    def test_arithmetic_gives_the_layers_points(self):
        p, i = coord.Coord(1, 2, 3), coord.ICoord(1, 2, 3)
        for result, expected in [
                (p + (0.5, 0.5, 0.5, "ignored"), Point(1.5, 2.5, 3.5)),
                (p - [1, 1, 1], Point(0.0, 1.0, 2.0)),
                (p + p, Point(2.0, 4.0, 6.0)),
                ((1, 1, 1) + iPoint(1, 2, 3), iPoint(2, 3, 4)),
                (2 * p.clone(), Point(2.0, 4.0, 6.0)),
                (-i, iPoint(-1, -2, -3)),
                (i * 2, iPoint(2, 4, 6)),
                (coord.cross(Point(0, 1, 0), i), Point(3.0, 0.0, -1.0))]:
            self.assertEqual(repr(result), repr(expected))
        self.assertEqual(list(i), [1, 2, 3])
        self.assertEqual(coord_mod.Coord___len__(None), 3)

    def test_bad_points_are_refused(self):
        for point in [(1, 2), None, 5]:
            with self.assertRaisesText(TypeError, "Type error in Coord *Point typemap.  "
                                                  "Argument must have 0, 1, and 2 components."):
                coord.norm2(point)
        self.assertRaises(TypeError, coord.norm2, (1, "2", 3))
        self.assertRaises(IndexError, coord.Coord(1, 2, 3).getitem, -1)


class BoxesAndPlanes(zemtest.TestCase):
    def test_box(self):
        box = geometry.CRectangularPrism((1, 5, 0), (3, 2, 4))
        self.assertEqual((box.width(), box.height(), box.depth()), (2, 3, 4))
        box.swallowPrism(geometry.CRectangularPrism((0, 0, -1), (1, 1, 1)))
        self.assertEqual((box.lowerleftback(), box.upperrightfront()), ((0, 0, -1), (3, 5, 4)))

    def test_reversed_plane(self):
        plane = geometry.COrientedPlane((0, 0, 1), 2).reversed()
        self.assertEqual((plane.getNormal(), plane.getOffset()), ((0, 0, -1), -2))


if __name__ == "__main__":
    zemtest.main()
