import gc
import os
import re
import tempfile
import threading
import time

import limited
import zemtest
from radare.SWIG.common import coord, direction, geometry, voxelfilter, zemerror
from radare.SWIG.common.IO import (canvaslayer, canvaslayers, canvaslayers_mod, clip,
                                   ghostzemcanvas, imageformat, view, vtkutils)
from radare.SWIG.image import zemimage3d
from radare.common.color import RGBColor
from radare.common.primitives import Point, iPoint

BLACK, RED, BLUE = (0, 0, 0), (255, 0, 0), (0, 0, 255)


class VoxelPictures(zemtest.TestCase):
    """A red block of 4 x 4 x 4 voxels, seen head on, on a black canvas."""

    def setUp(self):
        self.path = os.path.join(self.temporaryFolder(), "picture")
        self.canvas = ghostzemcanvas.GhostZEMCanvas()
        self.canvas.set_size(60, 60)
        self.image = zemimage3d.newImageFromData("red", (4, 4, 4), iPoint(4, 4, 4),
                                                 [255, 0, 0] * 64)
        self.layer = canvaslayers.ImageCanvasLayer(self.canvas, "image")
        self.layer.set_image(self.image, None, (0, 0, 0))
        self.layer.show(False)
        self.layer.setEmpty(False)
        self.canvas.dolly_fill()

    def pixels(self, *places):
        """The colours at those fractions of the width and height, from the top left."""
        self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
        width, height, _ = self.canvas.get_size()
        with open(self.path, "rb") as picture:
            pixels = bytearray(picture.read()[-3 * width * height:])
        starts = [3 * (int(y * height) * width + int(x * width)) for x, y in places]
        return [tuple(pixels[start:start + 3]) for start in starts]

    def test_the_block_is_red_in_the_middle_until_it_is_clipped_away(self):
        self.assertEqual(self.pixels((0.5, 0.5), (0.02, 0.02)), [RED, BLACK])
        view = self.canvas.get_view()
        view.addClipPlane(clip.ClippingPlane(direction.CDirectionZ(), -1))
        self.canvas.set_view(view, True)
        self.assertEqual(self.pixels((0.5, 0.5)), [BLACK])

    def test_a_filter_shows_fewer_voxels_and_the_monochrome_layer_its_own(self):
        every = voxelfilter.AllVoxels()
        nothing = voxelfilter.VoxelNot(every)
        self.layer.set_filter(nothing)
        self.assertEqual(self.pixels((0.5, 0.5)), [BLACK])
        mono = canvaslayers.MonochromeVoxelLayer(self.canvas, "selection")
        self.assertIsInstance(mono, canvaslayer.ZEMCanvasLayerPtr)
        mono.set_image_layer(self.layer)
        mono.set_filter(every)
        mono.set_color(RGBColor(0, 0, 1))
        mono.show(False)
        mono.setEmpty(False)
        self.assertEqual(self.pixels((0.5, 0.5)), [BLUE])
        self.assertFalse(mono.pickable())
        self.assertTrue(self.layer.pickable())
        self.layer.set_filter(None)

    def test_saves_through_a_filter_that_another_thread_gives_two_canvases_and_frees_at_once(self):
        """A save holds the voxel filter that its layers draw through, whose pass changes it: a
        filter freed while both canvases' layers draw through it waits for their saves."""
        n = 24  # voxels enough that a pass takes a while
        image = zemimage3d.newImageFromData("red", (n, n, n), iPoint(n, n, n), [255, 0, 0] * n ** 3)
        canvases, layers = [], []
        for _ in range(2):
            canvases.append(ghostzemcanvas.GhostZEMCanvas())
            canvases[-1].set_size(60, 60)
            layers.append(canvaslayers.ImageCanvasLayer(canvases[-1], "image"))
            layers[-1].set_image(image, None, (0, 0, 0))
            canvases[-1].dolly_fill()
        every, stop, rounds = voxelfilter.AllVoxels(), threading.Event(), []

        def saves(canvas, path):
            def work():
                for _ in range(300):
                    canvas.save_canvas(path, imageformat.PNMImageFormat())
                    time.sleep(0.002)  # so that the drops, which wait for saves, come between
            return work

        def drops():
            while not stop.is_set():
                rounds.append(None)
                nothing = voxelfilter.VoxelNot(every)
                for layer in layers:
                    layer.set_filter(nothing)
                del nothing
                gc.collect()

        savers = [zemtest.Worker(saves(canvas, self.path + str(i))) for i, canvas in enumerate(canvases)]
        dropper = zemtest.Worker(drops)
        try:
            for saver in savers:
                saver.finish()
        finally:
            stop.set()
            dropper.finish()
        self.assertGreater(len(rounds), 20)

    def test_saves_beside_changes_of_the_image_and_refreshes_of_its_layer(self):
        """A save holds, shared, the image that its layer draws, whose changes replace its data and
        whose new sizes respace them in place: they, and the layer's taking of the new data, come
        between the saves."""
        n = 12
        image = zemimage3d.newImageFromData("red", (n, n, n), iPoint(n, n, n), [255, 0, 0] * n ** 3)
        self.layer.set_image(image, None, (0, 0, 0))
        stop, rounds = threading.Event(), []

        def saves():
            for _ in range(600):
                self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())

        def changes():
            while not stop.is_set():
                rounds.append(None)
                image.negate(1.0)
                image.setSize((1.0 + 0.5 * (time.time() % 1), 1.0, 1.0))

        def refreshes():
            while not stop.is_set():
                self.layer.setModified()

        saver, others = zemtest.Worker(saves), [zemtest.Worker(changes), zemtest.Worker(refreshes)]
        try:
            saver.finish()
        finally:
            stop.set()
            for other in others:
                other.finish()
        self.assertGreater(len(rounds), 20)
        if len(rounds) % 2:
            image.negate(1.0)  # red again
        self.layer.setModified()
        self.canvas.dolly_fill()
        self.assertEqual(self.pixels((0.5, 0.5)), [RED])


def propCount(canvas):
    """The number of props in the canvas's renderer, as it writes them on the standard error."""
    with tempfile.TemporaryFile() as log:
        saved = os.dup(2)
        os.dup2(log.fileno(), 2)
        try:
            canvas.dumpProps()
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        log.seek(0)
        return int(re.search(r"dumpProps: n=(\d+)", log.read()).group(1))


class ImagePicks(zemtest.TestCase):
    """An image of 4 x 3 x 2 unit voxels, clicked from above."""

    def setUp(self):
        self.canvas = ghostzemcanvas.GhostZEMCanvas()
        self.canvas.set_size(300, 300)
        self.image = zemimage3d.newImageFromData("voxels", (4, 3, 2), iPoint(4, 3, 2),
                                                 range(72))
        self.layer = canvaslayers.ImageCanvasLayer(self.canvas, "image")
        self.layer.set_image(self.image, None, None)
        self.above = view.View((2, 1.5, 30), (2, 1.5, 0), (0, 1, 0), 15, 300, 300)

    def test_the_centre_of_a_voxel_picks_it_and_a_miss_raises(self):
        before, props = self.canvas.get_view(), propCount(self.canvas)
        # Voxel (2, 1, 1) is cell 2 + 4 * (1 + 3 * 1), on top.
        cell, position = self.canvas.findClickedCellID(
            (2.5, 1.5, 1.5), self.above, self.layer)
        self.assertEqual(cell, 18)
        # On the top face, as near the centre as the pixel is, 0.025 wide.
        self.assertAllClose([position[i] for i in range(3)], [2.5, 1.5, 2], 0.0125)
        centre = self.canvas.findClickedCellCenter((2.5, 1.5, 1.5), self.above, self.layer)
        self.assertEqual([centre[i] for i in range(3)], [2.5, 1.5, 1.5])
        with self.assertRaises(zemerror.ErrClickError):
            self.canvas.findClickedCellID((10, 10, 2), self.above, self.layer)
        after = self.canvas.get_view()
        self.assertTrue(after.equiv(before))
        self.assertEqual((after.size_x, after.size_y), (before.size_x, before.size_y))
        self.assertEqual(propCount(self.canvas), props)

    def test_each_pick_keeps_its_own_cell(self):
        first = self.canvas.findClickedCell((0.5, 0.5, 1.5), self.above, self.layer)
        second = self.canvas.findClickedCell((3.5, 2.5, 1.5), self.above, self.layer)
        self.assertEqual(vtkutils.cell2coord(first), Point(0, 0, 1))
        self.assertEqual(vtkutils.cell2coord(second), Point(3, 2, 1))


class Glyphs(zemtest.TestCase):
    def test_a_direction_is_a_tuple_of_which_three_items_are_read(self):
        _, skeleton = zemtest.unitCube(self, 1)
        canvas = ghostzemcanvas.GhostZEMCanvas()
        layer = canvaslayers.FaceGlyphLayer(canvas, "faces")
        layer.newGrid(skeleton.getPoints(), 1)
        element = skeleton.getElement(0)
        add = lambda direction: layer.addDirectedCell(element.getCellType(),
                                                      element.getPointIds(), direction)
        for direction in [0, 0, 1], (0, 0):
            with self.assertRaisesText(TypeError, "Type error in doubleDIMArray typemap. "
                                                  "Python tuple required."):
                add(direction)
        canvas.dolly_fill()
        self.assertEqual(layer.visibleBoundingBox(canvas.get_renderer())[0], 0)
        add((0, 0, 1, "not read"))
        canvas.dolly_fill()
        self.assertEqual(layer.visibleBoundingBox(canvas.get_renderer())[0], 1)


class Kinds(zemtest.TestCase):
    def test_a_layer_stands_for_its_ancestors_only(self):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        make = lambda kind: getattr(canvaslayers, kind)(canvas, kind)
        for function, arguments, kind, accepted in [
                ("ConeGlyphLayer_set_coneGeometry", (1.0, 8), "PointGlyphLayer", False),
                ("ConeGlyphLayer_set_coneGeometry", (1.0, 8), "EdgeGlyphLayer", True),
                ("ConeGlyphLayer_set_coneGeometry", (1.0, 8), "FaceGlyphLayer", True),
                ("SimpleWireframeCellLayer_set_lineWidth", (2,), "SingleVoxelLayer", True),
                ("SimpleWireframeCellLayer_set_lineWidth", (2,), "SimplePointCellLayer", False),
                ("SimpleCellLayer_clear", (), "LineSegmentLayer", True),
                ("SimpleCellLayer_clear", (), "MonochromeVoxelLayer", False),
                ("SimpleCellLayer_clear", (), "ImageCanvasLayer", False),
                ("ZEMCanvasLayer_setEmpty", (0,), "BoxWidgetLayer", True)]:
            layer = make(kind)
            call = getattr(canvaslayers_mod, function)
            if accepted:
                self.assertIsNone(call(layer, *arguments), function + " " + kind)
                continue
            with self.assertRaisesText(TypeError, "Type error in argument 1 of %s. Expected _%s_p."
                                       % (function, function.split("_")[0])):
                call(layer, *arguments)

    def test_only_the_image_layer_and_the_widgets_are_pickable(self):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        for kind, pickable in [("ImageCanvasLayer", 1), ("BoxWidgetLayer", 1),
                               ("SimpleFilledCellLayer", 0), ("FaceGlyphLayer", 0),
                               ("SingleVoxelLayer", 0), ("LineSegmentLayer", 0),
                               ("MonochromeVoxelLayer", 0)]:
            layer = getattr(canvaslayers, kind)(canvas, kind)
            self.assertEqual(layer.pickable(), pickable, kind)
        self.assertEqual(canvaslayers.PlaneAndArrowLayer(canvas, "plane", 0).pickable(), 1)
        with self.assertRaisesText(TypeError, "Type error in argument 2 of "
                                              "ImageCanvasLayer_set_image. Expected _ImageBase_p."):
            canvaslayers.ImageCanvasLayer(canvas, "image").set_image(voxelfilter.AllVoxels(),
                                                                    None, None)


class Widgets(zemtest.TestCase):
    def setUp(self):
        self.canvas = ghostzemcanvas.GhostZEMCanvas()

    def test_the_box_hands_out_new_objects_or_none(self):
        box = canvaslayers.BoxWidgetLayer(self.canvas, "box")
        box.set_box(geometry.CRectangularPrism((0, 0, 0), (1, 2, 3)))
        box.offset_cell(25, 1)
        corners = box.get_box()
        self.assertIsInstance(corners, geometry.CRectangularPrismPtr)
        self.assertEqual((corners.thisown, corners.zmax()), (1, 4))
        middle = box.get_cellCenter(21)
        self.assertIsInstance(middle, coord.CoordPtr)
        self.assertEqual([middle[i] for i in range(3)], [0, 1, 2])
        self.assertIsNone(box.get_cellCenter(3))
        self.assertIsNone(box.get_cellNormal_Coord3D(19))
        box.reset()
        self.assertEqual(box.get_box().zmax(), 4)

    def test_the_plane_answers_its_normal_centre_and_actors(self):
        plane = canvaslayers.PlaneAndArrowLayer(self.canvas, "plane", 1)
        plane.set_normal(direction.CUnitVectorDirection(0, 0, 1))
        plane.set_center((1, 2, 3))
        self.assertAlmostEqual(plane.get_offset(), 3)
        normal = plane.get_normal()
        self.assertIsInstance(normal, direction.CUnitVectorDirectionPtr)
        self.assertAlmostEqual(normal.z(), 1)
        self.assertEqual(plane.get_center(), Point(1, 2, 3))
        actor = plane.get_planeActor()
        self.assertTrue(actor.equals(plane.get_planeActor()))
        self.assertFalse(actor.equals(plane.get_arrowActor()))


# Two threads save one canvas again and again, each checking that its picture is whole, while a
# third adds layers, changes them and destroys them; prints "saved" and the number of pictures.
SAVED_WHILE_LAYERS_COME_AND_GO = """
import os, threading
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor
canvas = ghostzemcanvas.GhostZEMCanvas()
canvas.set_size(40, 30)
folder = %(folder)r
canvas.save_canvas(os.path.join(folder, "first.pnm"), imageformat.PNMImageFormat())
first = open(os.path.join(folder, "first.pnm"), "rb").read()
header = first[:-3 * 40 * 30]
done = threading.Event()
pictures = [0, 0]
failures = []

def save(number):
    path = os.path.join(folder, "picture%%d.pnm" %% number)
    try:
        while not done.is_set():
            canvas.save_canvas(path, imageformat.PNMImageFormat())
            picture = open(path, "rb").read()
            assert picture.startswith(header) and len(picture) == len(first), len(picture)
            pictures[number] += 1
    except Exception as error:
        failures.append(repr(error))
        done.set()

savers = [threading.Thread(target=save, args=(number,)) for number in range(2)]
for saver in savers:
    saver.start()
try:
    for turn in range(%(rounds)d):
        layers = []
        for number in range(3):
            layer = canvaslayers.LineSegmentLayer(canvas, "segments")
            for segment in range(20):
                layer.addSegment((segment, 0, 0), (segment, 1, number))
            layer.set_color(RGBColor(1, 0, 0))
            layer.set_lineWidth(2)
            layer.show(False)
            layer.setEmpty(False)
            layers.append(layer)
        box = canvaslayers.BoxWidgetLayer(canvas, "box")
        box.set_position((turn %% 5, 0, 0))
        layers[0].hide(False)
        layers[1].destroy()
        canvas.dolly_fill()
        for layer in layers + [box]:
            layer.destroy()
        del layers[:], box, layer
finally:
    done.set()
    for saver in savers:
        saver.join()
print "saved" if not failures else failures[0], min(pictures) > 0
"""


class LayersOfASavedCanvas(zemtest.TestCase):
    def test_layers_come_and_go_on_one_thread_while_two_others_save_the_canvas(self):
        # Enough rounds to crash every run of the unheld calls, fewer where a sanitizer slows them.
        rounds = 100 if limited.SANITIZED else 1000
        code = SAVED_WHILE_LAYERS_COME_AND_GO % dict(folder=self.temporaryFolder(), rounds=rounds)
        outcome = limited.run("import radare\nradare.start()\n" + code, timeout=240)
        self.assertEqual((outcome.status, outcome.out.strip()), (0, "saved True"),
                         outcome.err[-2000:])


if __name__ == "__main__":
    zemtest.main()
