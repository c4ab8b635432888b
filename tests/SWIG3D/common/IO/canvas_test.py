import hashlib
import multiprocessing
import os
import re
import signal
import threading

import limited
import scenes
import zemtest
from radare.SWIG.common import direction, voxelfilter, zemerror
from radare.SWIG.common.IO import (canvaslayer, canvaslayers, clip, ghostzemcanvas, imageformat,
                                   view, vtkColorLUT)
from radare.common.color import RGBColor
from radare.SWIG.image import zemimage3d
from radare.common.primitives import iPoint

RED, BLUE = (255, 0, 0), (0, 0, 255)


class Pictures(zemtest.TestCase):
    """A wide red line along x, through the middle of a blue canvas."""

    def setUp(self):
        self.path = os.path.join(self.temporaryFolder(), "picture")
        self.canvas = ghostzemcanvas.GhostZEMCanvas()
        self.canvas.set_size(80, 60)
        self.canvas.set_bgColor(RGBColor(0, 0, 1))
        self.layer = canvaslayers.LineSegmentLayer(self.canvas, "line")
        self.layer.addSegment((-1, 0, 0), (1, 0, 0))
        self.layer.set_color(RGBColor(1, 0, 0))
        self.layer.set_lineWidth(8)
        self.canvas.dolly_fill()

    def middleRow(self, *fractions):
        self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
        width, height, _ = self.canvas.get_size()
        with open(self.path, "rb") as picture:
            content = picture.read()
        self.assertIn("\n%d %d\n" % (width, height), content[:80])
        pixels = bytearray(content[-3 * width * height:])
        starts = [3 * (height // 2 * width + int(f * width)) for f in fractions]
        return [tuple(pixels[start:start + 3]) for start in starts]

    def test_each_picture_shows_the_scene_as_it_is_then(self):
        self.assertEqual(self.middleRow(0.02, 0.4, 0.6), [BLUE, RED, RED])
        clipped = self.canvas.get_view()
        clipped.addClipPlane(clip.ClippingPlane(direction.CDirectionX(), 0))
        unclipped = self.canvas.set_view(clipped, True)
        self.canvas.set_size(200, 150)
        self.assertEqual(self.middleRow(0.02, 0.4, 0.6), [BLUE, RED, BLUE])
        self.canvas.set_view(unclipped, True)
        for antiAlias in True, True, False:
            self.canvas.setAntiAlias(antiAlias)
            self.assertEqual(self.middleRow(0.02, 0.6), [BLUE, RED])
        self.layer.hide(True)
        self.assertEqual(self.middleRow(0.4), [BLUE])

    def test_a_picture_drawn_as_before_an_anti_aliased_one_is_the_same_bytes_as_before(self):
        # Wide lines are drawn with multisampling on plain passes, and without on the
        # supersampling one.
        for width, height, lineWidth, antiAliasedFirst in [(120, 90, 3, False), (80, 60, 8, False),
                                                           (33, 77, 1, False), (200, 150, 5, True)]:
            case = (width, height, lineWidth, antiAliasedFirst)
            canvas, _ = lineCanvas(width, height, lineWidth)
            pictures = []
            for antiAlias in [antiAliasedFirst, not antiAliasedFirst] * 2:
                canvas.setAntiAlias(antiAlias)
                pictures.append(picture(canvas, self.path))
            self.assertEqual(pictures[2], pictures[0], case)
            self.assertEqual(pictures[3], pictures[1], case)
            self.assertNotEqual(pictures[1], pictures[0], case)

    def test_a_filter_tells_the_layer_that_it_is_given(self):
        every = voxelfilter.AllVoxels()
        composite = voxelfilter.VoxelNot(every)
        composite.setCanvasLayer(self.layer)
        every.setModified()
        composite.setModified()
        composite.setCanvasLayer(None)
        composite.setModified()
        with self.assertRaisesText(TypeError, "Type error in argument 2 of "
                                              "VoxelFilter_setCanvasLayer. Expected "
                                              "_ZEMCanvasLayerBase_p."):
            composite.setCanvasLayer(every)

    def test_every_format_writes_its_own_kind_of_file_or_raises(self):
        for format, suffix, magic in [(imageformat.BMPImageFormat(), "bmp", "BM"),
                                      (imageformat.EPSImageFormat(), "eps", "%!PS"),
                                      (imageformat.JPEGImageFormat(75), "jpg", "\xff\xd8"),
                                      (imageformat.PNGImageFormat(), "png", "\x89PNG"),
                                      (imageformat.PNMImageFormat(), "pnm", "P6"),
                                      (imageformat.TIFFImageFormat(), "tif", "II*")]:
            self.assertEqual(format.suffix(), suffix)
            self.canvas.save_canvas(self.path + "%d", format)
            with open(self.path + "%d", "rb") as picture:
                self.assertEqual(picture.read(len(magic)), magic)
            with self.assertRaises(zemerror.ErrUserError):
                self.canvas.save_canvas(os.path.join(self.path, "no such folder"), format)

    def test_a_canvas_larger_than_the_renderer_draws_is_refused_before_a_byte_is_written(self):
        # Mesa's renderer draws at most 16384 pixels a side, and the supersampling pass draws
        # sqrt(5) times as wide and tall: beyond that VTK read back none of the scene, unasked.
        largest = {False: 16384, True: 7327}
        cases = [(width, height, antiAlias) for antiAlias in (False, True)
                 for width, height in [(16384, 10), (10, 16384), (16385, 10), (10, 16385),
                                       (20000, 10), (10, 20000), (17000, 17), (7327, 10),
                                       (10, 7328)]]
        for width, height, antiAlias in cases:
            case = (width, height, antiAlias)
            self.canvas.set_size(width, height)
            self.canvas.setAntiAlias(antiAlias)
            with open(self.path, "wb") as old:
                old.write("old")
            if max(width, height) <= largest[antiAlias]:
                self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
                with open(self.path, "rb") as picture:
                    pixels = bytearray(picture.read()[-3 * width * height:])
                self.assertEqual(len(pixels), 3 * width * height, case)
                self.assertEqual(tuple(pixels[:3]), BLUE, case)
                self.assertEqual(tuple(pixels[3 * (height // 2 * width + width // 2):][:3]), RED,
                                 case)
                continue
            with self.assertRaises(zemerror.ErrUserError) as refused:
                self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
            self.assertEqual(str(refused.exception),
                             "Cannot draw a picture of %d by %d pixels: the largest %spicture that "
                             "the renderer draws is %d by %d"
                             % (width, height, "anti-aliased " if antiAlias else "",
                                largest[antiAlias], largest[antiAlias]), case)
            with open(self.path, "rb") as picture:
                self.assertEqual(picture.read(), "old", case)
        self.canvas.set_size(80, 60)
        self.assertEqual(self.middleRow(0.02, 0.4), [BLUE, RED])


def tasks():
    return len(os.listdir("/proc/self/task"))


def skipUnlessThreadsInForkedChildren(test):
    """Skips the test under ThreadSanitizer, which ends a child of a process of several threads that
    starts a thread, as Mesa's renderer does in the child's first draw."""
    if "libtsan" in os.environ.get("LD_PRELOAD", ""):
        test.skipTest("ThreadSanitizer starts no thread in a child of fork")


def lineCanvas(width, height, lineWidth=8):
    """A red line across a blue canvas, and its layer."""
    canvas = ghostzemcanvas.GhostZEMCanvas()
    canvas.set_size(width, height)
    canvas.set_bgColor(RGBColor(0, 0, 1))
    layer = canvaslayers.LineSegmentLayer(canvas, "line")
    layer.addSegment((-1, 0, 0), (1, 0, 0))
    layer.set_color(RGBColor(1, 0, 0))
    layer.set_lineWidth(lineWidth)
    canvas.dolly_fill()
    return canvas, layer


def picture(canvas, path):
    """The bytes of the canvas, saved."""
    canvas.save_canvas(path, imageformat.PNMImageFormat())
    with open(path, "rb") as saved:
        return saved.read()


def middle(canvas, path):
    """The colour of the middle pixel of the canvas, saved."""
    canvas.save_canvas(path, imageformat.PNMImageFormat())
    width, height, _ = canvas.get_size()
    with open(path, "rb") as picture:
        pixels = bytearray(picture.read()[-3 * width * height:])
    return tuple(pixels[3 * (height // 2 * width + width // 2):][:3])


def savesOf(canvas, folder):
    """Saves the canvas once a call, into the folder."""
    return lambda: canvas.save_canvas(os.path.join(folder, "saver.pnm"),
                                      imageformat.PNMImageFormat())


# A scene of each shape: wide, wider, and taller than wide.
SCENES = [(120, 90), (200, 150), (33, 77)]


def pictureOfScene(folder, number):
    """A digest of the picture of the scene that the job's number names."""
    canvas, _ = lineCanvas(*SCENES[number % len(SCENES)])
    path = os.path.join(folder, "scene-%d-%d.pnm" % (os.getpid(), number))
    canvas.save_canvas(path, imageformat.PNMImageFormat())
    with open(path, "rb") as picture:
        return hashlib.sha1(picture.read()).hexdigest()


def sceneInWorker(folderAndNumber):
    return pictureOfScene(*folderAndNumber)


def drawInWorker(folderAndSize):
    folder, size = folderAndSize
    canvas, _ = lineCanvas(*size)
    return middle(canvas, os.path.join(folder, "worker-%d.pnm" % os.getpid()))


# Canvases made, saved and dropped, while another keeps the window of saves and after it has gone:
# prints the tasks before the first save and after the last canvas, and for both runs VmSize and
# VmRSS, in KiB, after a fifth of the canvases and after the last.
DROPPED = """
import os
import radare
radare.start()
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
def status():
    return [int(line.split()[1]) for line in open("/proc/self/status")
            if line.startswith(("VmRSS:", "VmSize:"))]
def dropped(number):
    for _ in range(number):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        canvas.set_size(300, 240)
        layer = canvaslayers.LineSegmentLayer(canvas, "line")
        layer.addSegment((-1, 0, 0), (1, 0, 0))
        canvas.dolly_fill()
        canvas.save_canvas(%(path)r, imageformat.PNMImageFormat())
        del canvas, layer
        if _ == number // 5:  # once the allocator's heaps have grown to the saves
            first = status()
    return first + status()
print len(os.listdir("/proc/self/task"))
keeper = ghostzemcanvas.GhostZEMCanvas()
keeper.save_canvas(%(path)r, imageformat.PNMImageFormat())
kept = dropped(500)
del keeper
alone = dropped(40)
print len(os.listdir("/proc/self/task"))
print " ".join(map(str, kept + alone))
"""


# What the threads' scripts below share: eight threads, each running `work` on its number, and the
# count of each one's wrong pictures, printed once they end.
_THREADS_HEAD = """
import os, threading
import radare
radare.start()
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
def picture(canvas, path):
    canvas.save_canvas(path, imageformat.PNMImageFormat())
    return open(path, "rb").read()
wrong = [0] * 8
"""
_THREADS_TAIL = """
threads = [threading.Thread(target=work, args=(number,)) for number in range(len(wrong))]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print wrong
"""

# Threads that each make a canvas of a size of their own, save it plain, anti-aliased and plain
# again, and drop it, over and over: prints for each thread the rounds whose second plain picture
# was not the first, or whose anti-aliased picture was the plain one.
TOGGLING = _THREADS_HEAD + """
def work(number):
    path = os.path.join(%(folder)r, "%%d.pnm" %% number)
    for _ in range(30):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        canvas.set_size(100 + 10 * number, 80)
        layer = canvaslayers.LineSegmentLayer(canvas, "line")
        layer.addSegment((-1, 0, 0), (1, 0, 0))
        layer.set_lineWidth(3)
        canvas.dolly_fill()
        plain = picture(canvas, path)
        canvas.setAntiAlias(True)
        smooth = picture(canvas, path)
        canvas.setAntiAlias(False)
        wrong[number] += plain != picture(canvas, path) or smooth == plain
        del canvas, layer
""" + _THREADS_TAIL

# Threads that save their own canvases, each with its axes and their labels shown, in windows of
# saves that draw side by side; prints, for each thread, how many of its pictures showed no axes.
LABELLED = _THREADS_HEAD + """
def work(number):
    path = os.path.join(%(folder)r, "%%d.pnm" %% number)
    canvas = ghostzemcanvas.GhostZEMCanvas()
    canvas.set_size(100 + 10 * number, 80)
    layer = canvaslayers.LineSegmentLayer(canvas, "line")
    layer.addSegment((-1, 0, 0), (1, 0, 0))
    canvas.dolly_fill()
    bare = picture(canvas, path)
    canvas.toggleAxes(True)
    for _ in range(40):
        wrong[number] += picture(canvas, path) == bare
""" + _THREADS_TAIL


class SharedWindow(zemtest.TestCase):
    def test_fifty_canvases_saved_in_turns_each_show_their_own_scene_on_one_set_of_threads(self):
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        canvases = []
        for number in range(50):
            canvas = ghostzemcanvas.GhostZEMCanvas()
            canvas.set_size(40 + number, 30)
            canvas.set_bgColor(RGBColor(0, 0, number / 49.0))
            canvas.setAntiAlias(number % 2 == 0)
            canvases.append(canvas)
        threads = None
        for turn in range(2):
            for number, canvas in enumerate(canvases):
                canvas.save_canvas(path, imageformat.PNMImageFormat())
                with open(path, "rb") as picture:
                    content = picture.read()
                self.assertIn("\n%d 30\n" % (40 + number), content[:80])
                blue = int(number / 49.0 * 255 + 0.5)
                self.assertEqual(tuple(bytearray(content[-3:])), (0, 0, blue), (turn, number))
                threads = threads or tasks()
                self.assertEqual(tasks(), threads, (turn, number))


    def test_threads_that_save_at_once_each_get_their_own_scene(self):
        folder = self.temporaryFolder()
        # Of one size and of two, each thread its own canvases, and one canvas that both save.
        shared, _ = lineCanvas(120, 90)
        work = [[lineCanvas(120, 90), lineCanvas(100 + 10 * number, 80)] for number in range(3)]
        for number, canvases in enumerate(work):
            for canvas, _ in canvases:
                canvas.set_bgColor(RGBColor(0, number / 2.0, 1))
        seen = [[] for _ in work]

        def save(number):
            for turn in range(10):
                for canvas, _ in work[number] + [(shared, None)]:
                    path = os.path.join(folder, "%d.pnm" % number)
                    canvas.save_canvas(path, imageformat.PNMImageFormat())
                    with open(path, "rb") as picture:
                        content = picture.read()
                    size = re.search(r"\n(\d+) (\d+)\n", content[:80]).groups()
                    seen[number].append((list(size), tuple(bytearray(content[-3:]))))

        threads = [threading.Thread(target=save, args=(number,)) for number in range(len(work))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for number in range(len(work)):
            green = int(number / 2.0 * 255 + 0.5)
            expected = [(["120", "90"], (0, green, 255)), (["%d" % (100 + 10 * number), "80"],
                                                          (0, green, 255)),
                        (["120", "90"], BLUE)] * 10
            self.assertEqual(seen[number], expected, number)

    def test_threads_save_their_own_canvases_side_by_side_after_the_main_thread_saved_them(self):
        folder = self.temporaryFolder()
        for count in 2, 4, 8:
            work = [lineCanvas(60 + 10 * number, 50) for number in range(count)]
            for number, (canvas, _) in enumerate(work):
                canvas.set_bgColor(RGBColor(0, number / 7.0, 1))
                middle(canvas, os.path.join(folder, "main.pnm"))  # all in one window of saves
            seen = [[] for _ in work]

            def save(number):
                canvas = work[number][0]
                for _ in range(15):
                    path = os.path.join(folder, "%d.pnm" % number)
                    seen[number].append(middle(canvas, path))
                    with open(path, "rb") as picture:
                        content = picture.read()
                    size = re.search(r"\n(\d+) (\d+)\n", content[:80]).groups()
                    seen[number].append((size, tuple(bytearray(content[-3:]))))

            threads = [threading.Thread(target=save, args=(number,)) for number in range(count)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            for number in range(count):
                edge = (0, int(number / 7.0 * 255 + 0.5), 255)
                self.assertEqual(seen[number], [RED, (("%d" % (60 + 10 * number), "50"), edge)] * 15,
                                 (count, number))

    def test_threads_that_toggle_anti_aliasing_between_saves_draw_each_picture(self):
        # The pass that a toggle dropped freed what it drew with in a window of saves that another
        # thread's save drew in.
        outcome = limited.run(TOGGLING % dict(folder=self.temporaryFolder()), timeout=300)
        self.assertEqual(outcome.status, 0, outcome.err[-2000:])
        self.assertEqual(outcome.out.strip(), str([0] * 8))

    def test_threads_that_save_canvases_with_labelled_axes_side_by_side_draw_each_picture(self):
        # The text of two draws at once broke the caches of the font library.
        outcome = limited.run(LABELLED % dict(folder=self.temporaryFolder()), timeout=300)
        self.assertEqual(outcome.status, 0, outcome.err[-2000:])
        self.assertEqual(outcome.out.strip(), str([0] * 8))

    def test_picks_of_a_saved_canvas_answer_as_alone_while_another_thread_saves_in_its_window(self):
        folder = self.temporaryFolder()
        # 4 x 3 x 2 voxels, clicked from above, on a canvas of another size than the saver's.
        picked = ghostzemcanvas.GhostZEMCanvas()
        picked.set_size(100, 100)
        image = zemimage3d.newImageFromData("voxels", (4, 3, 2), iPoint(4, 3, 2), range(72))
        layer = canvaslayers.ImageCanvasLayer(picked, "image")
        layer.set_image(image, None, None)
        above = view.View((2, 1.5, 30), (2, 1.5, 0), (0, 1, 0), 15, 100, 100)
        picks = [("cell", lambda: picked.findClickedCellID((2.5, 1.5, 1.5), above, layer)),
                 ("centre", lambda: picked.findClickedCellCenter((0.5, 2.5, 1.5), above, layer)),
                 ("miss", lambda: picked.findClickedCellID((10, 10, 2), above, layer)),
                 ("position on actor",
                  lambda: picked.findClickedPositionOnActor((2.5, 1.5, 1.5), above, layer)),
                 ("display to physical", lambda: picked.display2Physical(above, 30, 20))]

        def plain(found):
            if isinstance(found, (int, list)):
                return map(plain, found) if isinstance(found, list) else found
            return [round(found[i], 9) for i in range(3)]  # a point, to rounding

        def answer(pick):
            try:
                return plain(pick())
            except Exception as error:
                return type(error).__name__

        def save():
            # Which leaves the renderer in the window of saves, where the other thread draws.
            picked.save_canvas(os.path.join(folder, "picked.pnm"), imageformat.PNMImageFormat())

        alone = []
        for _, pick in picks:
            save()
            alone.append(answer(pick))
        self.assertEqual((alone[0][0], alone[1], alone[2]), (18, [0.5, 2.5, 1.5], "ErrClickError"),
                         alone)
        saves = savesOf(lineCanvas(60, 40)[0], folder)
        for (name, pick), expected in zip(picks, alone):
            for turn in range(15):
                save()
                with zemtest.alongside(saves):
                    self.assertEqual((name, turn, answer(pick)), (name, turn, expected))

    def test_the_view_calls_of_a_saved_canvas_answer_as_alone_while_another_thread_saves_in_its_window(
            self):
        folder = self.temporaryFolder()

        # 4 x 3 x 2 voxels on a wide canvas; the saver's is tall, so that whatever is worked out
        # for the size of the window where the saver draws shows.
        def voxelCanvas():
            canvas = ghostzemcanvas.GhostZEMCanvas()
            canvas.set_size(100, 60)
            image = zemimage3d.newImageFromData("voxels", (4, 3, 2), iPoint(4, 3, 2), range(72))
            layer = canvaslayers.ImageCanvasLayer(canvas, "image")
            layer.set_image(image, None, None)
            return canvas, layer

        start = view.View((5, -7, 20), (2, 1.5, 0), (0, 1, 0), 40, 100, 60)
        aside = view.View((-3, 9, -12), (1, 1, 1), (1, 0, 0), 25, 100, 60)

        def box(canvas, layer):
            found, box = layer.visibleBoundingBox(canvas.get_renderer())
            return found, [box.xmin(), box.xmax(), box.ymin(), box.ymax(), box.zmin(), box.zmax()]

        def turns(canvas):
            for turn in [canvas.azimuth, canvas.elevation, canvas.roll, canvas.pitch, canvas.yaw]:
                turn(7)
            canvas.zoom(1.5)
            canvas.dolly(0.8)
            canvas.track(0.5, -0.25, 0)
            canvas.orthogonalize_view_up()

        calls = [("reset", lambda canvas, layer: canvas.reset()),
                 ("dolly_fill", lambda canvas, layer: canvas.dolly_fill()),
                 ("zoom_fill", lambda canvas, layer: canvas.zoom_fill()),
                 ("recenter", lambda canvas, layer: canvas.recenter()),
                 ("turns", lambda canvas, layer: turns(canvas)),
                 ("set_view", lambda canvas, layer: canvas.set_view(aside, True) and None),
                 ("clipping", lambda canvas, layer: canvas.recalculate_clipping()),
                 ("box", lambda canvas, layer: (canvas.zoom(6), box(canvas, layer))[1])]

        def answer(canvas, layer, call):
            canvas.set_view(start, True)
            result = call(canvas, layer)
            seen = canvas.get_view()
            return (result, list(seen.pos), list(seen.focal), list(seen.up), seen.angle,
                    seen.size_x, seen.size_y, canvas.get_camera_position(),
                    canvas.get_camera_view_angle())

        alone = voxelCanvas()  # never saved
        expected = [answer(alone[0], alone[1], call) for _, call in calls]
        tall = voxelCanvas()
        tall[0].set_size(40, 90)  # the saver's size, for which a reset places the camera elsewhere
        self.assertNotEqual(answer(tall[0], tall[1], calls[0][1])[1], expected[0][1])
        saved, layer = voxelCanvas()
        saves = savesOf(lineCanvas(40, 90)[0], folder)
        for (name, call), wanted in zip(calls, expected):
            for turn in range(10):
                # Which leaves its renderer in the window of saves, where the saver then draws.
                saved.save_canvas(os.path.join(folder, "saved.pnm"), imageformat.PNMImageFormat())
                with zemtest.alongside(saves):
                    for _ in range(5):
                        self.assertEqual((name, turn, answer(saved, layer, call)),
                                         (name, turn, wanted))

    def test_a_child_of_fork_draws_its_own_canvases_and_the_inherited_one_as_the_parent_draws_on(
            self):
        skipUnlessThreadsInForkedChildren(self)
        folder = self.temporaryFolder()
        canvas, _ = lineCanvas(300, 240)
        self.assertEqual(middle(canvas, os.path.join(folder, "parent.pnm")), RED)
        # Of the parent's size, which the child's window must not take from the parent's, and of
        # another, for which the parent's would be made anew.
        for size in (300, 240), (200, 150):
            reader, writer = os.pipe()
            child = os.fork()
            if child == 0:
                try:
                    signal.alarm(30)
                    os.close(reader)
                    own, _ = lineCanvas(*size)
                    said = [middle(own, os.path.join(folder, "child.pnm")),
                            middle(canvas, os.path.join(folder, "inherited.pnm"))]
                    os.write(writer, repr(said))
                finally:
                    os._exit(0)
            os.close(writer)
            drawn = [middle(canvas, os.path.join(folder, "parent.pnm")) for _ in range(5)]
            said = os.read(reader, 1000)
            os.close(reader)
            self.assertEqual(os.waitpid(child, 0)[1], 0, size)
            self.assertEqual(said, repr([RED, RED]), size)
            self.assertEqual(drawn + [middle(canvas, os.path.join(folder, "parent.pnm"))],
                             [RED] * 6, size)

    def test_a_child_forked_while_other_threads_save_a_canvas_draws_it(self):
        skipUnlessThreadsInForkedChildren(self)
        folder = self.temporaryFolder()
        canvas, _ = lineCanvas(300, 240)
        stop = threading.Event()

        def save(number):
            while not stop.is_set():
                middle(canvas, os.path.join(folder, "%d.pnm" % number))

        threads = [threading.Thread(target=save, args=(number,)) for number in range(2)]
        for thread in threads:
            thread.start()
        statuses = []
        try:
            # A thread that waited to draw the canvas as the fork came held its draws in the child.
            while len(statuses) < 8 and not any(statuses):
                child = os.fork()
                if child == 0:
                    try:
                        signal.alarm(30)
                        drawn = middle(canvas, os.path.join(folder, "child.pnm"))
                        os._exit(0 if drawn == RED else 1)
                    finally:
                        os._exit(2)
                statuses.append(os.waitpid(child, 0)[1])
        finally:
            stop.set()
            for thread in threads:
                thread.join()
        self.assertEqual(statuses, [0] * 8)

    def test_the_workers_of_a_pool_forked_after_a_save_draw(self):
        skipUnlessThreadsInForkedChildren(self)
        folder = self.temporaryFolder()
        canvas, _ = lineCanvas(300, 240)
        self.assertEqual(middle(canvas, os.path.join(folder, "p.pnm")), RED)
        pool = multiprocessing.Pool(2)
        self.addCleanup(pool.terminate)
        work = [(folder, size) for size in [(300, 240), (200, 150)] * 3]
        self.assertEqual(pool.map_async(drawInWorker, work).get(60), [RED] * len(work))
        self.assertEqual(middle(canvas, os.path.join(folder, "p.pnm")), RED)

    def test_the_workers_of_a_pool_draw_each_scene_as_the_parent_does(self):
        skipUnlessThreadsInForkedChildren(self)
        folder = self.temporaryFolder()
        keeper, _ = lineCanvas(50, 50)  # the parent holds a window of saves
        self.assertEqual(middle(keeper, os.path.join(folder, "keeper.pnm")), RED)
        expected = [pictureOfScene(folder, number) for number in range(len(SCENES))]
        # The canvases of a worker's jobs are freed and made again at the same addresses.
        for run in range(3):
            pool = multiprocessing.Pool(2)
            self.addCleanup(pool.terminate)
            drawn = pool.map_async(sceneInWorker, [(folder, n) for n in range(60)]).get(120)
            pool.terminate()
            wrong = [n for n, picture in enumerate(drawn) if picture != expected[n % len(SCENES)]]
            self.assertEqual(wrong, [], run)

    def test_canvases_that_python_drops_give_back_their_memory_and_the_last_its_threads(self):
        limited.skipUnlessMemoryCaps(self)  # a sanitizer's shadow grows with the threads
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        outcome = limited.run(DROPPED % dict(path=path), timeout=300)
        self.assertEqual(outcome.status, 0, outcome.err[-2000:])
        lines = outcome.out.splitlines()
        self.assertEqual(lines[0], lines[1])
        figures = map(int, lines[2].split())
        for name, first, last in [("kept", figures[0:2], figures[2:4]),
                                  ("alone", figures[4:6], figures[6:8])]:
            # Each canvas kept 1.9 MiB, and each window made anew 10 MiB of address space.
            self.assertLess(last[0] - first[0], 40 << 10, (name, figures))
            self.assertLess(last[1] - first[1], 20 << 10, (name, figures))


# Starts an X server of its own when told "start", and answers its number; kills it when told
# "kill", and answers once it is gone. The number of a server killed stays taken until the next one
# has started, by a socket bound to its name that listens to nothing, so that a client finds no
# server there at once: other programs start servers on the lowest free number too, and one of
# theirs would answer for the server killed.
SERVER_STARTER = r"""
import os, socket, subprocess, sys
server, taken = None, []
for line in iter(sys.stdin.readline, ""):
    if line == "start\n":
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp"],
                                  stderr=open(os.devnull, "w"))
        os.close(write)
        number = ""
        while not number.endswith("\n"):
            more = os.read(read, 10)
            if not more:
                break
            number += more
        os.close(read)
        while taken:
            taken.pop().close()
        sys.stdout.write(number if number.endswith("\n") else "\n")
    else:
        server.kill()
        server.wait()
        name = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        name.bind("\0/tmp/.X11-unix/X" + number.strip())
        taken.append(name)
        sys.stdout.write("killed\n")
    sys.stdout.flush()
if server and server.poll() is None:
    server.kill()
"""


# Saves on X servers of its own, which it kills between saves and during one, and prints what
# each save did: the middle pixel, or the shortage that it raised. It ends through its `finally`
# and its `atexit`, which print as well.
LOST_SERVER = """
import atexit, os, subprocess, sys, threading, time
# The servers are started by a process that has no threads, and is started before any: a child
# forked from a process whose threads draw can find a lock of the allocator held for ever, as the
# sanitizer's is, and never start the server.
starter = subprocess.Popen(
    [sys.executable, "-c", """ + repr(SERVER_STARTER) + """], stdin=subprocess.PIPE,
    stdout=subprocess.PIPE, env=dict((k, v) for k, v in os.environ.items() if k != "LD_PRELOAD"))
import radare
radare.start()
from radare.SWIG.common import zemerror
from radare.SWIG.common import direction
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat, view
from radare.common.color import RGBColor
atexit.register(lambda: sys.stdout.write("atexit\\n"))

class Server(object):
    def kill(self):
        starter.stdin.write("kill\\n")
        starter.stdin.flush()

    def wait(self):
        starter.stdout.readline()

def server():
    starter.stdin.write("start\\n")
    starter.stdin.flush()
    number = starter.stdout.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    return Server()

def kill(process):
    process.kill()
    process.wait()

def lineCanvas():
""" + scenes.lineScene(60, 40, indent="    ") + """    canvas.layer = layer
    return canvas
""" + scenes.SAVED + """
def outcome(canvas):
    return saved(canvas, %(path)r)

# A canvas that picks draws in a window of its own.
picking = ghostzemcanvas.GhostZEMCanvas()
picking.set_size(200, 200)
plate = canvaslayers.PlaneAndArrowLayer(picking, "plate", False)
plate.set_normal(direction.CUnitVectorDirection(0, 0, 1))
front = view.View((0, 0, 20), [0, 0, 0], (0, 1, 0), 20, 200, 200)

def picked():
    try:
        position = picking.findClickedPositionOnActor((0.1, 0.1, 0), front, plate)
    except zemerror.ErrResourceShortage as error:
        return str(error).replace(os.environ["DISPLAY"], "DISPLAY")
    return "%%.2f %%.2f %%.2f" %% tuple(position[k] for k in range(3))

try:
    x = server()
    drawn = lineCanvas()
    print "before:", outcome(drawn), picked()
    kill(x)
    print "new:", outcome(lineCanvas())
    print "drawn:", outcome(drawn)
    print "picked:", picked()
    x = server()
    print "next server:", outcome(lineCanvas()), outcome(drawn), picked()

    stop, said = threading.Event(), []
    def saves():
        canvas = lineCanvas()
        while not stop.is_set():
            said.append(outcome(canvas))
    thread = threading.Thread(target=saves)
    thread.start()
    while len(said) < 3:
        time.sleep(0.01)
    kill(x)
    time.sleep(0.5)
    stop.set()
    thread.join()
    print "during:", "|".join(sorted(set(said)))
    print "new:", outcome(lineCanvas())
    print "drawn:", outcome(drawn)
    print "picked:", picked()
    x = server()
    print "next server:", outcome(lineCanvas()), outcome(drawn), picked()
    kill(x)
finally:
    print "finally"
"""


# Eight threads save on an X server of its own, half of them canvases made anew for each save and
# half a canvas that picks between saves, while the server is killed and a new one started, three
# times. Prints, for each kill, what the saves and picks did while no server was there and after the
# next one came, and ends through its `finally` and its `atexit`.
LOST_UNDER_THREADS = LOST_SERVER[:LOST_SERVER.index("try:\n    x = server()")] + """
import re

def saver(number):
    def saves():
        canvas = lineCanvas()
        while not stop.is_set():
            if number %% 2:
                del canvas.layer  # which holds the canvas, and would keep it
                canvas = lineCanvas()
            said.append(outcome(canvas, number))
            if number %% 4 == 2:
                said.append(pickedIn(picking[number]))
    return saves

def outcome(canvas, number):
    path = %(path)r + str(number)
    try:
        canvas.save_canvas(path, imageformat.PNMImageFormat())
    except zemerror.ErrResourceShortage as error:
        return anyDisplay(error)
    pixels = bytearray(open(path, "rb").read()[-3 * 60 * 40:])
    return str(tuple(pixels[3 * (20 * 60 + 30):][:3]))

def anyDisplay(error):
    # A save that began before the next server came names the display that it found gone.
    return re.sub(r":[0-9]+\\b", "DISPLAY", str(error))

def pickedIn(canvas):
    try:
        position = canvas.findClickedPositionOnActor((0.1, 0.1, 0), front, plates[canvas])
    except zemerror.ErrResourceShortage as error:
        return anyDisplay(error)
    return "%%.2f" %% position[0]

picking, plates = {}, {}
for number in 2, 6:
    picking[number] = ghostzemcanvas.GhostZEMCanvas()
    picking[number].set_size(200, 200)
    plates[picking[number]] = canvaslayers.PlaneAndArrowLayer(picking[number], "plate", False)
    plates[picking[number]].set_normal(direction.CUnitVectorDirection(0, 0, 1))
def resident():
    return int(re.search(r"VmRSS:\s*(\d+)", open("/proc/self/status").read()).group(1)) >> 10

def rasterizers():
    named = []
    for task in os.listdir("/proc/self/task"):
        try:
            named.append(open("/proc/self/task/%%s/comm" %% task).read())
        except IOError:  # a thread that has just ended
            pass
    return sum(name.startswith("llvmpipe-") for name in named)

def waitFor(done):
    global most
    while not done():
        most = max(most, resident())
        time.sleep(0.01)

try:
    x = server()
    stop, said = threading.Event(), []
    threads = [threading.Thread(target=saver(number)) for number in range(8)]
    for thread in threads:
        thread.start()
    for _ in range(3):
        while len(said) < 40:
            time.sleep(0.01)
        if _ == 0:
            atFirstKill = most = resident()
        kill(x)
        waitFor(lambda: any(text.startswith(("Drawing", "The X")) for text in said[-20:]))
        time.sleep(0.2)
        during = set(said)
        x = server()
        del said[:]
        waitFor(lambda: len(said) >= 200)
        print "during:", "|".join(sorted(during))
        print "after:", "|".join(sorted(set(said[-40:])))
        print "rasterizers:", rasterizers()
    print "grew:", most - atFirstKill
    stop.set()
    for thread in threads:
        thread.join()
    kill(x)
finally:
    print "finally"
"""


# Canvases dropped, and with the last of them the window of saves and its connection, as the X
# server that they drew on is being killed; then a save on the next server. The prelude is
# LOST_SERVER's, without its canvas that picks, which would keep the window of saves.
SERVER_GOES_AS_CLOSED = LOST_SERVER.split("\n# A canvas that picks")[0] + """
for round in range(3):
    x = server()
    canvas = lineCanvas()
    drew = outcome(canvas)
    x.kill()  # not waited for: it dies while the canvas goes
    del canvas.layer, canvas  # which hold each other
    x.wait()
    print "dropped:", drew
x = server()
print "next server:", outcome(lineCanvas())
kill(x)
"""


class LostServer(zemtest.TestCase):
    def test_a_server_that_goes_between_saves_or_during_one_is_a_shortage_until_the_next(self):
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        outcome = limited.run(LOST_SERVER % dict(path=path), timeout=120)
        self.assertEqual(outcome.status, 0, outcome.err[-2000:])
        self.assertNotIn("XIO", outcome.err)
        closed = "Drawing needs an X display, and DISPLAY=DISPLAY cannot be opened"
        gone = "The X display DISPLAY has gone, and the picture could not be drawn"
        lines = outcome.out.splitlines()
        # The first save after the server went finds its socket closed, or, where the server had
        # sent something first, finds it gone as it draws.
        # So does the first pick in the canvas's own window.
        self.assertIn(lines[1], ["new: " + closed, "new: " + gone])
        self.assertIn(lines[3], ["picked: " + closed, "picked: " + gone])
        drew = "next server: (255, 0, 0) (255, 0, 0) 0.10 0.10 0.00"
        self.assertEqual([lines[0], lines[2], lines[4]],
                         ["before: (255, 0, 0) 0.10 0.10 0.00", "drawn: " + closed, drew])
        # Saves drew until the server went; one that it went during found it gone, and those after
        # could not open it again.
        self.assertTrue(lines[5].startswith("during: "), lines[5])
        during = set(lines[5][len("during: "):].split("|"))
        self.assertTrue(during <= set(["(255, 0, 0)", closed, gone]), during)
        self.assertIn("(255, 0, 0)", during)
        self.assertTrue(during & set([closed, gone]), during)
        self.assertEqual(lines[6:], ["new: " + closed, "drawn: " + closed, "picked: " + closed,
                                     drew, "finally", "atexit"])

    def test_a_window_closed_as_its_server_goes_leaves_the_process_drawing_on_the_next(self):
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        outcome = limited.run(SERVER_GOES_AS_CLOSED % dict(path=path), timeout=120)
        self.assertEqual((outcome.status, outcome.out),
                         (0, "dropped: (255, 0, 0)\n" * 3 + "next server: (255, 0, 0)\natexit\n"),
                         outcome.err[-2000:])

    def test_threads_that_save_and_pick_as_servers_go_and_come_raise_meanwhile_and_draw_after(self):
        if "libtsan" in os.environ.get("LD_PRELOAD", ""):
            self.skipTest("ThreadSanitizer reports a race inside libxcb, which is not built with it, "
                          "as the connections of several threads break; not yet looked into")
        path = os.path.join(self.temporaryFolder(), "picture")
        outcome = limited.run(LOST_UNDER_THREADS % dict(path=path), timeout=240)
        self.assertEqual(outcome.status, 0, outcome.err[-2000:])
        self.assertNotIn("X Error", outcome.err)
        closed = "Drawing needs an X display, and DISPLAY=DISPLAY cannot be opened"
        gone = "The X display DISPLAY has gone, and the picture could not be drawn"
        lines = outcome.out.splitlines()
        self.assertEqual(lines[-2:], ["finally", "atexit"], outcome.out)
        self.assertEqual(len(lines), 12, outcome.out)
        for during, after in zip(lines[0:9:3], lines[1:9:3]):
            said = set(during[len("during: "):].split("|"))
            self.assertTrue(said <= set(["(255, 0, 0)", "0.10", closed, gone]), during)
            self.assertTrue(said & set([closed, gone]), during)
            # Each kind of call draws on the next server, each thread's window made anew.
            self.assertEqual(after, "after: (255, 0, 0)|0.10")
        # The screens on a server that went end with their rasterizers, which would otherwise be
        # three times as many after the third server as after the first.
        rasterizers = [int(line.split()[1]) for line in lines[2:9:3]]
        self.assertTrue(0 < rasterizers[2] < 2 * rasterizers[0], rasterizers)
        # Mesa sized the frame buffers of a picture read back as the server went by a reply that
        # never came, up to several GiB, and kept each lost screen's memory; the sanitizers' own
        # memory grows with what the threads free.
        if not limited.SANITIZED:
            self.assertLess(int(lines[9].split()[1]), 300, lines[9])


# Children of fork that save a canvas of their own while a thread of the parent saves, then leave
# by sys.exit, with 0 or 3, or at the end of the program, and say so first; on three CPUs, where
# the threads of Mesa's screens meet the exit most often. Prints the statuses and what they said.
FORKED_EXITS = """
import ctypes, os, sys, threading
cpus = (ctypes.c_ulong * 16)()
libc = ctypes.CDLL(None, use_errno=True)
libc.sched_getaffinity(0, ctypes.sizeof(cpus), cpus)
allowed = [cpu for cpu in range(64) if cpus[0] >> cpu & 1][:3]
cpus[0] = sum(1 << cpu for cpu in allowed)
libc.sched_setaffinity(0, ctypes.sizeof(cpus), cpus)
import radare
radare.start()
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor

def canvas(width, height):
    made = ghostzemcanvas.GhostZEMCanvas()
    made.set_size(width, height)
    made.layer = canvaslayers.LineSegmentLayer(made, "line")
    made.layer.addSegment((-1, 0, 0), (1, 0, 0))
    made.dolly_fill()
    return made

def save(made, name):
    made.save_canvas(os.path.join(%(folder)r, name), imageformat.PNMImageFormat())

parent = canvas(300, 240)
save(parent, "parent.pnm")
stop = threading.Event()
def saves():
    while not stop.is_set():
        save(parent, "parent.pnm")
thread = threading.Thread(target=saves)
thread.start()
ways = ["exit 0", "exit 3", "end"] * 5
statuses, said = [], []
child = None
for way in ways:
    reader, writer = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(reader)
        save(canvas(200, 150), "child.pnm")
        sys.stdout = os.fdopen(writer, "w")
        sys.stdout.write(way)
        if way != "end":
            sys.exit(int(way.split()[1]))
        break
    os.close(writer)
    statuses.append(os.waitpid(child, 0)[1])
    said.append(os.read(reader, 100))
    os.close(reader)
if child:
    stop.set()
    thread.join()
    print statuses
    print said == ways
"""


# A first save with one descriptor free, on the display that the tests run on, which asks a cookie,
# or on an X server of its own that asks none; then once the descriptors are back.
ONE_DESCRIPTOR = """
import os, resource, subprocess, sys
import radare
radare.start()
from radare.SWIG.common import zemerror
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor

if %(own)r:
    read, write = os.pipe()
    environment = dict((k, v) for k, v in os.environ.items() if k != "LD_PRELOAD")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp"],
                              stderr=open(os.devnull, "w"), env=environment)
    os.close(write)
    number = ""
    while not number.endswith("\\n"):
        number += os.read(read, 10)
    os.close(read)
    os.environ["DISPLAY"] = ":" + number.strip()
    os.environ.pop("XAUTHORITY", None)

""" + scenes.lineScene(60, 40) + scenes.SAVED + """
def outcome():
    return saved(canvas, %(path)r)

resource.setrlimit(resource.RLIMIT_NOFILE, (256, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
held = []
try:
    while True:
        held.append(os.open("/", os.O_RDONLY))
except OSError:
    pass
os.close(held.pop())
print outcome()
for descriptor in held:
    os.close(descriptor)
print outcome()
del canvas, layer  # which closes the window of saves while the server is there
if %(own)r:
    server.kill()
"""


# Saves whose files find no descriptor free, once the window of saves is made, with 0 to 2 free:
# the window, and its connection, are kept for the next save.
FILE_SHORTAGE = """
import os, resource
import radare
radare.start()
from radare.SWIG.common import zemerror
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor

""" + scenes.lineScene(60, 40) + scenes.SAVED + """
def outcome():
    return saved(canvas, %(path)r, "PATH")

print outcome()
resource.setrlimit(resource.RLIMIT_NOFILE, (256, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
for free in range(3):
    before = sorted(os.listdir("/proc/self/fd"))
    held = []
    try:
        while True:
            held.append(os.open("/", os.O_RDONLY))
    except OSError:
        pass
    for _ in range(free):
        os.close(held.pop())
    print outcome()
    for descriptor in held:
        os.close(descriptor)
    print sorted(os.listdir("/proc/self/fd")) == before, outcome()
"""


class Forks(zemtest.TestCase):
    def test_children_that_draw_beside_a_drawing_thread_of_the_parent_exit_as_they_ask(self):
        skipUnlessThreadsInForkedChildren(self)
        outcome = limited.run(FORKED_EXITS % dict(folder=self.temporaryFolder()), timeout=300)
        self.assertEqual((outcome.status, outcome.out), (0, "%r\nTrue\n" % ([0, 3 << 8, 0] * 5)),
                         outcome.err[-2000:])


class Descriptors(zemtest.TestCase):
    def test_a_save_with_one_descriptor_free_says_so_and_draws_once_they_are_back(self):
        limited.skipUnlessDescriptorCaps(self)
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        short = ("Not enough file descriptors to open the X display DISPLAY=DISPLAY: drawing takes "
                 "2, and 1 is free")
        for own in False, True:  # a display that asks a cookie, and one that asks none
            outcome = limited.run(ONE_DESCRIPTOR % dict(path=path, own=own), timeout=60)
            self.assertEqual((outcome.status, outcome.out), (0, short + "\n(255, 0, 0)\n"),
                             (own, outcome.err[-2000:]))

    def test_a_save_whose_file_finds_no_descriptor_keeps_its_window_for_the_next(self):
        limited.skipUnlessDescriptorCaps(self)
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        short = "Cannot write the file PATH: Too many open files\nTrue (255, 0, 0)\n"
        outcome = limited.run(FILE_SHORTAGE % dict(path=path), timeout=60)
        self.assertEqual((outcome.status, outcome.out), (0, "(255, 0, 0)\n" + short * 3),
                         outcome.err[-2000:])


class Conversions(zemtest.TestCase):
    def test_camera_views_and_boxes(self):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        front = view.View((0, 0, 10), [0, 0, 0], (0, 1, 0), 30, 1000, 1000)
        self.assertIsInstance(canvas.set_view(front, True), view.ViewPtr)
        self.assertIsNone(canvas.set_view(front, True))
        canvas.track(1, 0, 0)
        self.assertEqual(canvas.get_camera_position(), [1, 0, 10])
        self.assertEqual(canvas.get_size(), iPoint(1000, 1000, 0))

        layer = canvaslayers.SingleVoxelLayer(canvas, "voxel")
        self.assertIsInstance(layer, canvaslayer.SimpleWireframeCellLayerPtr)
        self.assertEqual(layer.visibleBoundingBox(canvas.get_renderer())[0], 0)
        layer.set_voxel(iPoint(1, 0, 0), (1, 1, 2))
        found, box = layer.visibleBoundingBox(canvas.get_renderer())
        self.assertEqual((found, box.thisown, box.zmax()), (1, 1, 2))

        for layers, error in [([layer], zemerror.ErrClickError), ((layer,), TypeError),
                              ([layer.this], AttributeError), ([front], TypeError)]:
            with self.assertRaises(error):
                canvas.findClickedCellCenterMulti((0, 0, 0), front, layers)

    def test_planes_and_tables(self):
        plane = clip.ClippingPlane(direction.CUnitVectorDirection(0, 0, 1), 2)
        copy = plane.clone()
        self.assertTrue(copy == plane)
        copy.flip()
        self.assertFalse(copy == plane)
        self.assertIsInstance(plane.normal(), direction.CUnitVectorDirectionPtr)

        table = vtkColorLUT.New()
        vtkColorLUT.SetNumberOfColors(table, 4)
        vtkColorLUT.SetTableValue(table, 3, 1, 0, 0, 1)
        with self.assertRaises(zemerror.ErrBadIndex):
            vtkColorLUT.SetTableValue(table, 4, 1, 0, 0, 1)


if __name__ == "__main__":
    zemtest.main()
