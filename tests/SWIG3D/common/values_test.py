import math
import os
import signal

import zemtest
from radare.common.color import RGBColor
from radare.SWIG.common import (ccolor, colordifference, corientation, direction, doublevec,
                                smallmatrix, zemerror)


class Vectors(zemtest.TestCase):
    def test_arithmetic_happens_in_place(self):
        x, y = doublevec.DoubleVec(3), doublevec.DoubleVec(5)
        x.unit(2)
        x.increment(0, 4)
        y.copy_inplace(x)
        y.resize(4)
        y.scale(3)
        y.axpy(-1, x.sorted())
        self.assertEqual(zemtest.entries(y), [12, -1, -1, 0])
        self.assertEqual((x.clone().dot(y), repr(x)), (47, "DoubleVec(3)"))

    def test_bad_sizes_and_indices_change_nothing(self):
        v = doublevec.DoubleVec(2)
        self.assertRaises(zemerror.ErrProgrammingError, doublevec.DoubleVec, -1)
        self.assertRaises(zemerror.ErrProgrammingError, v.resize, -1)
        self.assertRaises(zemerror.ErrBadIndex, v.increment, 2, 1.0)
        self.assertEqual(zemtest.entries(v), [0, 0])

    def test_only_a_regular_file_is_loaded(self):
        # Opening a pipe would wait for a writer for ever, and /dev/zero would never end. An alarm
        # breaks the wait.
        pipe = os.path.join(self.temporaryFolder(), "pipe")
        os.mkfifo(pipe)
        self.addCleanup(signal.signal, signal.SIGALRM,
                        signal.signal(signal.SIGALRM, lambda number, frame: None))
        self.addCleanup(signal.alarm, 0)
        v = doublevec.DoubleVec(1)
        for path in [pipe, "/dev/zero"]:
            signal.alarm(10)
            with self.assertRaisesText(zemerror.ErrUserError,
                                       "Cannot read the file %s: it is not a regular file" % path):
                v.load(path)
        self.assertEqual(zemtest.entries(v), [0])


class Matrices(zemtest.TestCase):
    def test_solving_undoes_a_product(self):
        a, x = smallmatrix.SmallMatrix(2, 2), smallmatrix.SmallMatrix(2, 1)
        for matrix, i, j, value in [(a, 0, 1, 2), (a, 1, 0, 4), (x, 0, 0, 3), (x, 1, 0, 5)]:
            matrix.setitem(i, j, value)
        b = a.mmult(x)
        self.assertEqual(a.copy().solve(b), 0)
        b.scale(3)
        b.msub(x)
        self.assertEqual((b.getitem(0, 0), b.getitem(1, 0)), (6, 10))
        self.assertRaises(zemerror.ErrBadIndex, b.getitem, 0, 1)
        self.assertRaises(zemerror.ErrBadIndex, b.setitem, -1, 0, 1.0)


class Colors(zemtest.TestCase):
    def test_channels_are_read_through_the_getters(self):
        color = RGBColor(0, 0.5, 0.25)
        expected = dict(Red=0, Green=0.5, Blue=0.25, Alpha=1, Gray=0.25, Hue=150, Saturation=1,
                        Value=0.5)
        for name, value in expected.items():
            self.assertEqual(getattr(ccolor, "CColor_get" + name)(color), value, name)
        tolerance = colordifference.DeltaRGB(0, 0.5, 0.25)
        self.assertEqual([tolerance.contains(color, RGBColor(0, 0, b)) for b in (0, 1)], [1, 0])

    def test_other_objects_are_refused(self):
        class NoGreen(RGBColor):
            def getGreen(self):
                raise ValueError

        for color in [None, (0, 0, 0), NoGreen(0, 0, 0)]:
            with self.assertRaisesText(TypeError, "Error in CColor typemap. Expected a Color"):
                ccolor.CColor_getRed(color)
        self.assertRaises(TypeError, ccolor.CColor_getRed, RGBColor(0, "1", 0))


class Orientations(zemtest.TestCase):
    def test_every_kind_gives_its_parameters_back_through_another(self):
        for kind, conversion, names, values in [
                ("ABG", "abg", "alpha beta gamma", (0.1, 0.2, 0.3)),
                ("Bunge", "bunge", "phi1 theta phi2", (0.1, 0.2, 0.3)),
                ("X", "X", "phi theta psi", (0.1, 0.2, 0.3)),
                ("XYZ", "XYZ", "phi theta psi", (0.1, 0.2, 0.3)),
                ("Quaternion", "quaternion", "e0 e1 e2 e3", (0.1, 0.3, -0.3, 0.9)),
                ("Axis", "axis", "angle x y z", (1, 0, 0.6, 0.8)),
                ("Rodrigues", "rodrigues", "r1 r2 r3", (1, 2, 3))]:
            original = getattr(corientation, "COrient" + kind)(*values)
            back = getattr(original.X().axis(), conversion)()
            self.assertAllClose([getattr(back, name)() for name in names.split()], values)

    def test_equality_is_that_of_the_euler_angles(self):
        ABG = corientation.COrientABG
        self.assertTrue(-ABG(0.1, 0.2, 0.3) == ABG(-0.1, -0.3, -0.2))
        self.assertTrue(corientation.COrientRodrigues(0, 0, 0) == ABG(0, 0, 0))
        self.assertTrue(ABG(0, 2 * math.pi, 0) != ABG(0, 0, 0))


class Directions(zemtest.TestCase):
    def test_every_kind_is_a_direction(self):
        for d, identifier, product in [
                (direction.CDirectionX(), "X", 1),
                (direction.CDirectionY(), "Y", 2),
                (direction.CDirectionZ(), "Z", 3),
                (direction.CUnitVectorDirection(0, 3, 4), "x=0 y=0.6 z=0.8", 3.6),
                (direction.CAngleDirection(math.pi / 2, math.pi), "theta=90 phi=180", -1)]:
            self.assertEqual(d.identifier(), identifier)
            self.assertAlmostEqual(d.dot([1, 2, 3]), product)
            unit, point = d.unitVector(), d.coord()
            self.assertEqual([unit.x(), unit.y(), unit.z()], map(point.getitem, range(3)))
        self.assertRaises(zemerror.ErrUserError, direction.CUnitVectorDirection, 0, 0, 0)


if __name__ == "__main__":
    zemtest.main()
