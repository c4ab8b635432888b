import math

import zemtest
from radare.common import switchboard
from radare.SWIG.common import zemerror
from radare.SWIG.engine import elementshape, mastercoord, masterelement
from radare.SWIG.engine.elements import quad4_8, quad8, tet10, tri6, tri6_3

NAMES_AT_LOAD = masterelement.getMasterElementNames()


class Registration(zemtest.TestCase):
    """An element is registered once in a process, so each test has elements of its own."""

    def listen(self, listener):
        switchboard.subscribe("new master element", listener)
        self.addCleanup(switchboard.unsubscribe, "new master element", listener)

    def test_only_the_lines_are_there_from_the_start(self):
        self.assertEqual(NAMES_AT_LOAD, ["D2_2", "D2_3", "D3_2", "D3_3"])
        self.assertIsNone(masterelement.getMasterElementByName("Q9_9"))

    def test_a_listener_meets_a_complete_element_and_may_ask_for_it_again(self):
        seen = []

        def listener():
            tet10.tet10_4init()
            seen.append(masterelement.getMasterElementByName("TET4_10").nnodes())

        self.listen(listener)
        tet10.tet10_4init()
        tet10.tet10_4init()
        self.assertEqual(seen, [10, 10])

    def test_a_failed_announcement_is_repeated(self):
        divisors = [1, 0]
        self.listen(lambda: 1 / divisors.pop())
        self.assertRaises(ZeroDivisionError, tri6.tri6init)
        tri6.tri6init()
        tri6.tri6init()
        self.assertEqual(divisors, [])
        self.assertEqual(repr(masterelement.getMasterElementByName("T6_6")), "T6_6")


class MasterElements(zemtest.TestCase):
    def test_they_are_found_by_shape_and_come_as_their_own_classes(self):
        for init, shapeName, orders, name, klass in [
                (quad4_8.quad4_8init, "Quadrilateral", (2, 1), "Q4_8", "QuadrilateralMasterPtr"),
                (quad8.quad8init, "Quadrilateral", (2, 2), "Q8_8", "QuadrilateralMasterPtr"),
                (tri6_3.tri6_3init, "Triangle", (1, 2), "T6_3", "TriangularMasterPtr")]:
            init()
            shape = elementshape.getShape(shapeName)
            element = masterelement.getMasterElementByShape(shape, *orders)
            self.assertEqual((element.name(), type(element).__name__), (name, klass))
            self.assertIsInstance(element, masterelement.MasterElement2DPtr)
            self.assertEqual((element.fun_order(), element.map_order()), orders)
            self.assertEqual((element.shape().name(), element.shape().nfaces()), (shapeName, 2))
        self.assertIsInstance(element.shape(), elementshape.TriangularElementShapePtr)
        self.assertEqual(list(element.center()), [1 / 3.0, 1 / 3.0, 0])

    def test_proto_nodes_lend_their_coordinates_and_check_their_indices(self):
        line = masterelement.getMasterElementByName("D3_2")
        node = line.get_protonode(1)
        self.assertEqual((node.mapping(), node.func(), node.corner()), (1, 0, 0))
        self.assertFalse(node.mastercoord().thisown)
        for function, index in [(line.get_protonode, 3), (line.getSCpoint, 0), (node.getedge, -1)]:
            self.assertRaises(zemerror.ErrBadIndex, function, index)

    def test_shapes_are_listed_from_the_largest_down(self):
        self.assertEqual(elementshape.shapeNames(),
                         ["Tetrahedron", "Quadrilateral", "Triangle", "Line"])
        self.assertRaises(zemerror.ErrProgrammingError, elementshape.getShape, "Hexahedron")

    def test_master_coordinates_do_arithmetic(self):
        p, q = mastercoord.MasterCoord(1, 0, -1), mastercoord.masterCoord2D(0.5, 0.25)
        self.assertEqual(list(2 * p - q * 4 + q / 4), [0.125, -0.9375, -2])
        self.assertEqual(list(p.mastercoord()), [1, 0, -1])
        self.assertTrue(math.isnan((p / 0)[1]))


if __name__ == "__main__":
    zemtest.main()
