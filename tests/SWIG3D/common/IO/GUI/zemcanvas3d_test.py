import ctypes
import gc
import os
import sys
import threading

import zemtest
from guiwindow import screenPixel, spin, window, xdotool
import gtk
from radare.SWIG.common.IO import ghostzemcanvas, ghostzemcanvas_mod, gridlayers, imageformat, view
from radare.SWIG.common.IO.GUI import zemcanvas3d, zemcanvas3d_mod
from radare.SWIG.engine import cskeleton2, femesh, masterelement
from radare.SWIG.engine.IO import gridsource
from radare.SWIG.engine.elements import tet10
from radare.common.color import RGBColor
from radare.common.microstructure import Microstructure
from radare.engine import properties
from radare.engine.materialmanager import Material

RED = (255, 0, 0)


class Events(zemtest.TestCase):
    """The pointer and keys of the X server reach the callable, in render-window pixels."""

    def setUp(self):
        self.canvas = zemcanvas3d.ZEMCanvas3D(5)  # a GTK pixel is two of the render window's
        self.events = []
        self.canvas.set_mouse_callback(lambda *event: self.events.append(event))
        self.window = window(self.canvas.widget(), 150, 100)
        self.addCleanup(self.window.destroy)
        xdotool("mousemove", "1", "1")

    def take(self):
        """The events since the last call, moves left out."""
        events = [event for event in self.events if event[0] != "move"]
        del self.events[:]
        return events

    def test_the_table_of_events(self):
        self.assertEqual(list(self.canvas.get_size()), [300, 200, 0])
        self.canvas.setFixCanvasScaleBug(False)
        self.assertEqual(list(self.canvas.get_size()), [150, 100, 0])
        self.canvas.setFixCanvasScaleBug(True)
        self.take()
        xdotool("mousemove", "10", "20")
        self.assertEqual(self.events[-1][:3], ("move", 20.0, 40.0))
        steps = [
            (("click", "1"), [("down", 20.0, 40.0, 1, 0, 0), ("up", 20.0, 40.0, 1, 0, 0)]),
            (("click", "--repeat", "2", "--delay", "30", "3"),
             [("down", 20.0, 40.0, 3, 0, 0), ("up", 20.0, 40.0, 3, 0, 0)] * 2),
            (("click", "4"), [("scroll", 20.0, 40.0, 0, 0, 0)]),
            (("click", "5"), [("scroll", 20.0, 40.0, 1, 0, 0)]),
            (("keydown", "Control_L"), [("modkeys", 0.0, 0.0, 0, 0, 1)]),
            (("keydown", "Shift_L"), [("modkeys", 0.0, 0.0, 0, 1, 1)]),
            (("click", "2"), [("down", 20.0, 40.0, 2, 1, 1), ("up", 20.0, 40.0, 2, 1, 1)]),
            (("keyup", "Shift_L"), [("modkeys", 0.0, 0.0, 0, 0, 1)]),
            (("key", "a"), []),
            (("keyup", "Control_L"), [("modkeys", 0.0, 0.0, 0, 0, 0)]),
            (("mousemove", "400", "400"), []),  # leaving, after which the keys go elsewhere
            (("keydown", "Shift_L"), []),
            (("mousemove", "30", "30"), [("modkeys", 0.0, 0.0, 0, 1, 0)]),  # entering
            (("keyup", "Shift_L"), [("modkeys", 0.0, 0.0, 0, 0, 0)]),
        ]
        for step, expected in steps:
            xdotool(*step)
            self.assertEqual((step, self.take()), (step, expected))

    def test_a_move_tells_whether_it_is_a_hint(self):
        xdotool("mousemove", "50", "50")
        self.assertIn(self.events[-1][3], (0, 1))
        self.assertEqual(self.events[-1][4:], (0, 0))
        self.assertIn(1, [event[3] for event in self.events if event[0] == "move"])

    def test_the_callable_is_replaced_and_let_go(self):
        first = self.canvas.set_mouse_callback  # any callable of its own
        heldBefore = sys.getrefcount(first)
        self.canvas.set_mouse_callback(first)
        self.assertEqual(sys.getrefcount(first), heldBefore + 1)
        second = []
        self.canvas.set_mouse_callback(lambda *event: second.append(event[0]))
        self.assertEqual(sys.getrefcount(first), heldBefore)
        self.take()
        xdotool("mousemove", "20", "20", "click", "1")
        self.assertEqual(self.take(), [])
        self.assertEqual([name for name in second if name != "move"], ["down", "up"])

    def test_a_failing_callable_is_reported_and_kept(self):
        calls = []

        def failing(*event):
            calls.append(event[0])
            raise ValueError("from the callable")

        self.canvas.set_mouse_callback(failing)
        with open(os.devnull, "w") as quiet:
            saved, sys.stderr = sys.stderr, quiet
            try:
                xdotool("mousemove", "20", "20", "click", "1")
            finally:
                sys.stderr = saved
        self.assertEqual([name for name in calls if name != "move"], ["down", "up"])

    def test_a_camera_move_starts_where_the_button_went_down(self):
        self.canvas.set_camera_position(0, 0, 10)
        xdotool("mousemove", "20", "20", "mousedown", "1")
        self.addCleanup(xdotool, "mouseup", "1")
        self.canvas.mouse_tumble(70.0, 60.0)
        self.assertAllClose(self.canvas.get_camera_position(), [-4.698463, 3.420201, 8.137977],
                            1e-6)

    def test_a_drag_of_a_saved_canvas_moves_the_camera_as_alone_while_another_thread_saves(self):
        # A track follows the pointer in display pixels: the saver's tall window is not this wide
        # one's.
        folder = self.temporaryFolder()
        start = view.View((5, -7, 20), (2, 1.5, 0), (0, 1, 0), 40, 100, 60)

        def dragged(canvas):
            canvas.set_view(start, True)
            for x, y in [(30.0, 20.0), (55.0, 12.0), (41.0, 47.0)]:
                canvas.mouse_track(x, y)
            canvas.mouse_tumble(60.0, 40.0)
            canvas.mouse_dolly(62.0, 30.0)
            return canvas.get_camera_position(), canvas.get_camera_focal_point()

        def newCanvas():
            canvas = zemcanvas3d.ZEMCanvas3D(0)
            canvas.set_size(100, 60)
            return canvas

        # Each drag starts where the last one ended, on each canvas.
        alone, saved = newCanvas(), newCanvas()  # the one never saved
        saver = ghostzemcanvas.GhostZEMCanvas()
        saver.set_size(40, 90)
        path = os.path.join(folder, "saver.pnm")
        for turn in range(10):
            # Which leaves its renderer in the window of saves, where the saver then draws.
            saved.save_canvas(os.path.join(folder, "saved.pnm"), imageformat.PNMImageFormat())
            with zemtest.alongside(lambda: saver.save_canvas(path, imageformat.PNMImageFormat())):
                self.assertEqual((turn, dragged(saved)), (turn, dragged(alone)))

    def test_a_callable_is_checked(self):
        with self.assertRaisesText(TypeError, "Need a callable object!"):
            self.canvas.set_mouse_callback(3)
        with self.assertRaises(TypeError):
            zemcanvas3d_mod.ZEMCanvas3D_show(None)


class Pictures(zemtest.TestCase):
    """What the screen shows, and the ways a canvas and its window may end."""

    def newCanvas(self):
        canvas = zemcanvas3d.ZEMCanvas3D(0)
        canvas.set_bgColor(RGBColor(1, 0, 0))
        return canvas

    def test_the_canvas_draws_again_when_it_is_uncovered(self):
        canvas = self.newCanvas()
        shown = window(canvas.widget(), 150, 100)
        self.assertEqual(screenPixel(75, 50), RED)
        cover = window(None, 200, 200)
        self.assertNotEqual(screenPixel(75, 50), RED)
        cover.destroy()
        spin()
        self.assertEqual(screenPixel(75, 50), RED)
        shown.destroy()

    def test_a_canvas_that_was_drawn_before_its_window_draws_in_it(self):
        canvas = self.newCanvas()
        canvas.set_size(40, 30)
        canvas.save_canvas(os.path.join(self.temporaryFolder(), "early"),
                           imageformat.PNMImageFormat())
        shown = window(canvas.widget(), 150, 100)
        self.assertEqual(list(canvas.get_size()), [150, 100, 0])
        self.assertEqual(screenPixel(140, 90), RED)
        shown.destroy()

    def test_the_window_and_the_canvas_end_in_either_order(self):
        canvas = self.newCanvas()
        shown = window(canvas.widget(), 150, 100)
        shown.destroy()
        spin()
        canvas.render()
        del canvas
        spin()

        canvas = self.newCanvas()
        shown = window(canvas.widget(), 150, 100)
        cover = window(None, 200, 200)
        cover.destroy()  # so a redraw may be queued when the canvas goes
        del canvas
        spin()
        self.assertNotEqual(screenPixel(75, 50), RED)
        shown.destroy()
        spin()

    def test_redraws_on_exposes_hold_the_meshes_that_another_thread_swaps_and_frees(self):
        """The main loop's redraws hold what the canvas's layers draw, as its calls do: a mesh
        given to the source waits for a redraw or is drawn whole, and the one that it replaces is
        freed only after the redraw."""
        tet10.tet10_4init()
        conductor = Material(self.id(), [properties.isotropicConductivity("k", 1.0)])
        samples, skeletons = [], []
        for i in range(2):
            sample = Microstructure(self.id() + str(i), (2, 2, 2), (1.0, 1.0, 1.0))
            conductor.assignToAllPixels(sample)
            samples.append(sample)
            skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
            self.addCleanup(skeleton.destroy)
            skeleton.createPointGrid(2 + i, 2 + i, 2 + i)
            skeleton.createTetra(cskeleton2.Arrangement("middling"), 2 + i, 2 + i, 2 + i)
            skeletons.append(skeleton)

        def meshOf(skeleton):
            mesh = femesh.FEMesh(skeleton)
            skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
            return mesh

        source, meshes = gridsource.newMeshGridSource(), [meshOf(skeletons[0])]
        source.setMesh(meshes[0])
        canvas = self.newCanvas()
        gridlayers.WireGridCanvasLayer(canvas, "wire", source).set_color(RGBColor(1, 1, 1))
        shown = window(canvas.widget(), 150, 100)
        self.addCleanup(shown.destroy)
        rounds, stop = [], threading.Event()

        def swaps():
            while not stop.is_set():
                rounds.append(None)
                meshes.append(meshOf(skeletons[len(rounds) % 2]))
                source.setMesh(meshes[-1])
                del meshes[0]
                gc.collect()

        area = ctypes.c_void_p(canvas.widget()._pointer)
        swapper = zemtest.Worker(swaps)
        try:
            for _ in range(200):
                gtk._library.gtk_widget_queue_draw(area)  # an expose, and a redraw from the idle
                spin(0)
        finally:
            stop.set()
            swapper.finish()
        self.assertGreater(len(rounds), 20)

    def test_the_canvas_module_takes_a_canvas_in_a_window(self):
        canvas = self.newCanvas()
        ghostzemcanvas_mod.GhostZEMCanvas_set_size(canvas, 64, 48)
        self.assertEqual(list(canvas.get_size()), [64, 48, 0])
        second = zemcanvas3d.ZEMCanvas3D(0)
        self.assertIsInstance(second.widget(), gtk.DrawingArea)
        self.assertNotEqual(second.widget(), canvas.widget())
        self.assertEqual(canvas.widget(), canvas.widget())


if __name__ == "__main__":
    zemtest.main()
