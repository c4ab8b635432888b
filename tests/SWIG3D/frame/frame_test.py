import copy
import gc
import pickle
import sys

import zemtest
import sample
import sample_mod
from radare.common.color import RGBColor
from radare.common.primitives import Point, iPoint
from radare.SWIG.common import corientation, geometry, threadstate, timestamp, zemerror


class PointerStrings(zemtest.TestCase):
    def setUp(self):
        self.square = sample.Square(3)

    def test_all_spellings_reach_the_virtual_base(self):
        this = self.square.this
        self.assertRegexpMatches(this, "^_[1-9a-f][0-9a-f]*_Square_p$")
        for spelling in [self.square, this, this.replace("_Square", "_class_Square")]:
            self.assertEqual(sample_mod.Shape_corners_get(spelling), 4)

    def test_this_is_found_where_python_finds_it(self):
        this = self.square.this

        class InClass(object):
            pass

        class ByProperty(object):
            this = property(lambda self: this)

        class ByGetattr(object):
            __getattr__ = lambda self, name: this

        InClass.this = this
        overridden = ByProperty()
        overridden.__dict__["this"] = "NULL"  # a property comes first
        for holder in [InClass(), overridden, ByGetattr()]:
            self.assertEqual(sample_mod.Shape_corners_get(holder), 4)

    def test_anything_else_is_that_arguments_type_error(self):
        shape = sample_mod.same(self.square)
        for wrong in [None, "NULL", "", "_", "_0_Square_p", "_1F_Square_p", shape, object(), 5,
                      "_" + 17 * "1" + "_Square_p"]:
            with self.assertRaisesText(TypeError,
                                       "Type error in argument 3 of mixed. Expected _Square_p."):
                sample_mod.mixed(self.square, 1, wrong, "")

    def test_a_row_does_not_serve_longer_names(self):
        self.assertRaises(TypeError, sample_mod.ShapeIterator_next, sample.SquareIterator())

    def test_the_parser_complains_before_any_object_is_converted(self):
        with self.assertRaisesText(TypeError, "mixed() argument 4 must be string, not int"):
            sample_mod.mixed(None, 1, None, 2)
        with self.assertRaisesText(TypeError, "same() takes exactly 1 argument (0 given)"):
            sample_mod.same()

    def test_null(self):
        for null in [None, "NULL"]:
            self.assertIsNone(sample_mod.same(null))
            self.assertEqual(sample_mod.sameOrNULL(null), "NULL")
            self.assertIsNone(sample_mod.delete_Shape(null))


class Conversions(zemtest.TestCase):
    def test_a_face_with_a_virtual_base_can_be_passed_back(self):
        square = sample.Square(3)
        face = square.face()
        self.assertEqual((type(face), face.this, face.thisown), (sample.SquarePtr, square.this, 0))
        self.assertEqual((face.area(), face.corners), (9, 4))

    def test_python_frees_what_it_is_handed_and_nothing_else(self):
        before = sample.cvar.liveShapes
        squares = sample.twoSquares()
        squares.append(squares[1].doubled())
        sample.same(squares[0]), squares[0].face()
        self.assertRaises(AttributeError, sample.nameless)
        self.assertEqual((sample.totalArea(squares), sample.cvar.liveShapes), (21, before + 3))
        del squares
        self.assertEqual(sample.cvar.liveShapes, before)

        # Nor does a copy leak whose class has no delete_ function of its own.
        tiles = [sample.tile(), sample.tile()]
        self.assertEqual((sample.cvar.liveTiles, hasattr(sample_mod, "delete_Tile")), (2, False))
        del tiles
        self.assertEqual(sample.cvar.liveTiles, 0)

    def test_collections_and_points(self):
        self.assertEqual(list(sample.ordered((3, 1, 3, 2))), [3, 1, 2])
        self.assertEqual(repr(sample.table()), "{'yes': 1}")
        self.assertEqual(repr(sample.points((1, 2, 3), iPoint(4, 5, 6), iPoint(7, -8, 0L), None)),
                         "(Point(1.0, 2.0, 3.0), Point(4.0, 5.0, 6.0), iPoint(7, -8, 0), None)")
        for voxel in Point(7.9, -8.9, 0), Point(7.0, -8.0, 0.0):
            with self.assertRaisesText(TypeError, "integer argument expected, got float"):
                sample.points((1, 2, 3), iPoint(4, 5, 6), voxel, None)
        plane = sample_mod.plane()
        self.assertEqual((type(plane), plane.thisown), (geometry.COrientedPlanePtr, 1))

    def test_a_color_crosses_as_a_copy(self):
        self.assertEqual(repr(sample.dimmed(RGBColor(1, 0.5, 0), 0.5)),
                         "RGBColor(red=0.5, green=0.25, blue=0.0)")

    def test_bad_collections_and_points(self):
        p = Point(1, 2, 3)
        for errorClass, function, arguments in [
                (TypeError, sample.totalArea, [()]),
                (TypeError, sample.totalArea, [[None]]),
                (TypeError, sample.totalArea, [[sample.SquareIterator()]]),
                (TypeError, sample.ordered, [["1"]]),
                (OverflowError, sample.ordered, [[2 ** 31]]),
                (TypeError, sample.points, [(1, 2), p, p, p]),
                (AttributeError, sample.points, [p, (1, 2, 3), p, p])]:
            self.assertRaises(errorClass, function, *arguments)

    def test_data_members(self):
        a, b = sample.Square(1), sample.Square(1)
        self.assertEqual(sample_mod.Shape_corners_set(a, 7), 7)
        self.assertEqual(a.corners, 7)
        self.assertEqual(sample_mod.Shape_center_set(a, b.center), b.center.this)
        self.assertEqual(a.center + (1, 0, 0), (1, 0, 0))
        # A setter gives back the pointer string it was given, which lives as long as its owner.
        given = b.center.this
        returned = sample_mod.Shape_center_set(a, given)
        self.assertIs(returned, given)
        del b
        self.assertEqual(a.center + (1, 0, 0), (1, 0, 0))
        with self.assertRaisesText(zemerror.ErrProgrammingError,
                                   "The object %s no longer exists" % given):
            sample_mod.Shape_center_set(a, returned)

    def test_what_each_argument_takes(self):
        kinds = dict((name, signature[3]) for name, signature in sample_mod.__signatures__.items())
        self.assertEqual(kinds["mixed"], ["Shape", "i", "Square", "s"])
        self.assertEqual(kinds["same"], ["Shape?"])
        self.assertEqual((kinds["delete_Shape"], kinds["Square_area"]), (["Shape?"], ["Square"]))
        self.assertEqual((kinds["totalArea"], kinds["ordered"]), (["[Square]"], ["[i]"]))
        self.assertEqual(kinds["points"], ["(d,d,d)", "Point", "iPoint", ""])
        self.assertEqual((kinds["dimmed"], kinds["relay"]), (["RGBColor", "d"], [""]))
        self.assertEqual((kinds["Shape_center_set"], kinds["new_Square"]), (["Shape", "Coord"], ["d"]))

    def test_variables_and_constants(self):
        cvar = sample.cvar
        cvar.scale = 2
        with self.assertRaisesText(TypeError, "C variable 'scale'(double )"):
            cvar.scale = "3"
        with self.assertRaisesText(TypeError, "Variable liveShapes is read-only."):
            cvar.liveShapes = 0
        with self.assertRaisesText(NameError, "C global variable %s not found." % (500 * "x")):
            getattr(cvar, 500 * "x")
        self.assertEqual((cvar.scale, sample.ANSWER, repr(cvar)), (2, 42, "<Global variables>"))


class Shadows(zemtest.TestCase):
    def test_an_owner_is_never_duplicated(self):
        for duplicate in copy.copy, copy.deepcopy, pickle.dumps:
            for owner in sample.Square(1), zemerror.ErrUserError("No"):
                self.assertRaises(TypeError, duplicate, owner)

    def test_a_method_read_from_its_class_takes_the_object_first_or_binds_again(self):
        square = sample.Square(3)
        area = sample.SquarePtr.area

        class Renamed(sample.SquarePtr):
            size = area

        self.assertEqual((area(square), square.area(), Renamed(square.this).size()), (9, 9, 9))
        with self.assertRaisesText(TypeError, "Type error in argument 1 of Square_area. "
                                              "Expected _Square_p."):
            area(sample_mod.plane())

    def test_a_bound_method_is_equal_to_those_of_its_object_and_function(self):
        square, other = sample.Square(3), sample.Square(3)
        self.assertEqual((square.area == square.area, square.area != square.area), (True, False))
        self.assertEqual(hash(square.area), hash(square.area))
        self.assertEqual([square.area == m for m in (other.area, square.doubled, None)], [False] * 3)
        self.assertEqual(repr(square.area), "<bound method Square_area of %r>" % square)
        area = square.area
        self.assertEqual((area.__self__, area.im_self, area.__func__, area.im_func, area.__name__,
                          area.__doc__),
                         (square, square, sample_mod.Square_area, sample_mod.Square_area,
                          "Square_area", sample_mod.Square_area.__doc__))

    def test_a_bound_method_checks_its_arguments_as_its_function_does(self):
        square, plane = sample.Square(3), sample_mod.plane()
        self.assertEqual((square.grown(0.5), sample.SquarePtr.grown(square, 1)), (3.5, 4))
        for arguments, keywords, message in [
                ((), {}, "Square_grown() takes exactly 2 arguments (1 given)"),
                (range(9), {}, "Square_grown() takes exactly 2 arguments (10 given)"),
                (("1",), {}, "a float is required"),
                ((1,), {"by": 1}, "Square_grown() takes no keyword arguments")]:
            with self.assertRaisesText(TypeError, message):
                square.grown(*arguments, **keywords)
        square.this = plane.this
        with self.assertRaisesText(TypeError, "Type error in argument 1 of Square_grown. "
                                              "Expected _Square_p."):
            square.grown(1)

    def test_the_collector_sees_the_object_of_a_bound_method(self):
        # The object may hold its own method, and so make a cycle.
        square = sample.Square(1)
        self.assertItemsEqual(gc.get_referents(square.area), [square, sample_mod.Square_area])

    def test_an_object_of_another_class_is_just_unequal(self):
        objects = [None, 0, threadstate.ZEMThreadID(), timestamp.TimeStamp(),
                   corientation.COrientABG(1, 2, 3)]
        for a in objects:
            for b in objects:
                self.assertEqual((a == b, a != b), (a is b, a is not b))


class Errors(zemtest.TestCase):
    def test_any_text_survives_the_round_trip_with_and_without_threading(self):
        text = "it's \"a\" \\n \\' \n\r\t\xe9')"
        for threading in [0, 1]:
            sample.setThreading(threading)
            self.assertEqual(sample.holdsLock(), not threading)
            with self.assertRaisesText(zemerror.ErrSetupError, text):
                zemerror.raiseError(sample.relay(lambda: sample.fail(text)))

    def test_a_part_is_refused_once_it_is_freed_and_its_pointer_string_with_it(self):
        room = sample.Room()
        parts = [room.wall(), room.wallFace(), room.walls()[0], sample_mod.Room_wall(room)]
        self.assertEqual([sample_mod.Wall_length(part) for part in parts], [3] * 4)
        self.assertEqual(len(set(getattr(part, "this", part) for part in parts)), 1)
        this = parts[0].this
        room.rebuild()  # frees the wall that they stand for
        self.assertEqual(room.wall().length(), 3)
        for part in parts + [this]:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "The object %s no longer exists" % this):
                sample_mod.Wall_length(part)
        with self.assertRaisesText(TypeError, "Type error in argument 1 of Wall_length. "
                                              "Expected _Wall_p."):
            sample_mod.Wall_length(this.replace("Wall", "Square"))

    def test_programming_errors(self):
        with self.assertRaisesText(zemerror.ErrBadIndex, " Bad Index"):
            sample.failAt(3)
        with self.assertRaisesText(zemerror.ErrProgrammingError,
                                   "An exception of type int for failOddly"):
            sample.failOddly()
        self.assertIn("ErrProgrammingError('An exception of type int",
                      sample.relay(sample.failOddly))

    def test_memory_that_ran_out_is_a_shortage_in_the_name_of_the_function(self):
        with self.assertRaisesText(zemerror.ErrResourceShortage,
                                   "Not enough memory for runOutOfMemory"):
            sample.runOutOfMemory()

    def test_the_relay_passes_other_exceptions_on_and_keeps_none(self):
        self.assertRaises(KeyError, sample.relay, lambda: {}[0])
        with self.assertRaisesText(TypeError, "Need a callable object!"):
            sample.relay(5)

        error = zemerror.ErrUserError("No")

        def fail():
            raise error

        references = sys.getrefcount(error)
        self.assertEqual(sample.relay(fail), "ErrUserError('No')")
        self.assertEqual(sys.getrefcount(error), references)

    def test_a_converter_that_does_not_raise(self):
        self.addCleanup(zemerror.pyErrorInit, zemerror.raiseError)
        zemerror.pyErrorInit(len)
        with self.assertRaisesText(RuntimeError, "ErrSetupError('No')"):
            sample.fail("No")


if __name__ == "__main__":
    zemtest.main()
