"""A picture saved in a child under the caps of a shared machine, on tasks or on address space: it
is drawn, or the save raises ErrResourceShortage and the child goes on to exit normally. Mesa's
renderer must neither hang waiting for a thread that could not start, nor end the process, nor
write a black picture."""
import os

import limited
import zemtest

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))))), "examples", "composite.py")

# ThreadSanitizer's own thread counts against a cap as well.
SANITIZER_THREADS = 1 if "libtsan" in os.environ.get("LD_PRELOAD", "") else 0

# Saves a wide red line on a blue canvas, anti-aliased as the example's pictures are, and prints
# the colour of the middle pixel, or what the save raised. %(before)s runs first.
DRAW = """
import radare
radare.start()
from radare.SWIG.common import zemerror
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor
%(before)s
canvas = ghostzemcanvas.GhostZEMCanvas()
canvas.set_size(200, 150)
canvas.setAntiAlias(True)
canvas.set_bgColor(RGBColor(0, 0, 1))
layer = canvaslayers.LineSegmentLayer(canvas, "line")
layer.addSegment((-1, 0, 0), (1, 0, 0))
layer.set_color(RGBColor(1, 0, 0))
layer.set_lineWidth(8)
canvas.dolly_fill()
path = %(path)r
try:
    canvas.save_canvas(path, imageformat.PNMImageFormat())
except zemerror.ErrResourceShortage as error:
    print "ErrResourceShortage: %%s" %% error
    print "written" if os.path.exists(path) else "nothing written"
else:
    pixels = bytearray(open(path, "rb").read()[-3 * 200 * 150:])
    print tuple(pixels[3 * (75 * 200 + 100):][:3])
"""

# Threads that hold every task that is left, started once the library has measured its own.
TAKE_THE_TASKS = """
import os, threading
held = threading.Event()
taken = []
while True:
    try:
        thread = threading.Thread(target=held.wait)
        thread.daemon = True
        thread.start()
    except Exception:
        break
    taken.append(thread)
"""

RED = "(255, 0, 0)"


class DrawingCaps(zemtest.TestCase):
    def draw(self, before="", environment=None, **caps):
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        outcome = limited.run("import os\n" + DRAW % dict(before=before, path=path), timeout=60,
                              environment=environment, **caps)
        self.assertEqual(outcome.status, 0, (caps, outcome.status, outcome.err[-2000:]))
        return outcome.out.splitlines()

    def assertDrawnOrShort(self, lines, caps):
        if lines != [RED]:
            self.assertEqual(len(lines), 2, (caps, lines))
            self.assertRegexpMatches(lines[0], "^ErrResourceShortage: ", caps)
            self.assertEqual(lines[1], "nothing written", caps)

    def test_under_a_pids_cgroup_it_draws_with_the_threads_that_can_be_had(self):
        for tasks in [2, 4, 8, 24]:
            self.assertEqual(self.draw(tasks=tasks + SANITIZER_THREADS), [RED], tasks)

    def test_tasks_taken_after_the_library_loaded_end_in_a_picture_or_a_shortage(self):
        for tasks in [8, 24]:
            caps = dict(tasks=tasks + SANITIZER_THREADS)
            self.assertDrawnOrShort(self.draw(TAKE_THE_TASKS, **caps), caps)

    def test_threads_that_the_user_asked_of_mesa_and_cannot_have_are_a_shortage(self):
        lines = self.draw(environment=dict(LP_NUM_THREADS="15"), tasks=24 + SANITIZER_THREADS)
        self.assertEqual(len(lines), 2, lines)
        self.assertRegexpMatches(lines[0], r"^ErrResourceShortage: Drawing needs 31 threads \(30 "
                                           r"of them Mesa's, LP_NUM_THREADS=15\), and only \d+ "
                                           r"can be started$")
        self.assertEqual(lines[1], "nothing written")

    def test_under_a_cap_on_address_space_it_draws_or_says_that_memory_is_short(self):
        limited.skipUnlessMemoryCaps(self)
        self.assertEqual(self.draw(address=1 << 30), [RED])
        for megabytes in [400, 500, 600, 700, 800]:
            caps = dict(address=megabytes << 20)
            self.assertDrawnOrShort(self.draw(**caps), caps)

    def test_the_example_draws_its_four_pictures_under_the_caps_at_which_its_other_work_runs(self):
        limited.skipUnlessMemoryCaps(self)  # and a sanitized example takes minutes
        pictures = ["particles.png", "skeleton.png", "temperature.png", "stress.png"]
        for number, caps in enumerate([dict(address=1 << 30), dict(tasks=8)]):
            out = os.path.join(self.temporaryFolder(), str(number))
            command = "import sys; sys.argv = ['composite.py', '--out', %r]; execfile(%r)" % (
                out, EXAMPLE)
            outcome = limited.run(command, timeout=300, **caps)
            self.assertEqual(outcome.status, 0, (caps, outcome.err[-2000:]))
            for name in pictures:
                # A black picture of the example's size takes 2 KB; the example's take 70 to 240.
                self.assertGreater(os.path.getsize(os.path.join(out, name)), 20000, (caps, name))


if __name__ == "__main__":
    zemtest.main()
