"""A picture saved in a child under the caps of a shared machine, on tasks or on address space: it
is drawn, or the save raises ErrResourceShortage and the child goes on to exit normally. Mesa's
renderer must neither hang waiting for a thread that could not start, nor end the process, nor
write a black picture."""
import os
import re
from multiprocessing.pool import ThreadPool

import limited
import scenes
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
""" + scenes.lineScene(200, 150, antiAlias=True) + """path = %(path)r
try:
    canvas.save_canvas(path, imageformat.PNMImageFormat())
except zemerror.ErrResourceShortage as error:
    print "ErrResourceShortage: %%s" %% error
    print "written" if os.path.exists(path) else "nothing written"
else:
    width, height = canvas.get_size()[:2]
    pixels = bytearray(open(path, "rb").read()[-3 * width * height:])
    print tuple(pixels[3 * (height // 2 * width + width // 2):][:3])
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

# Saves one canvas 500 times, each picture checked, and prints the address space after the first
# save and the most after any.
SAVED_AGAIN_AND_AGAIN = """
def addressSpace():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) << 10
first = most = None
for number in range(500):
    canvas.save_canvas(path, imageformat.PNMImageFormat())
    pixels = bytearray(open(path, "rb").read()[-3 * 300 * 240:])
    assert tuple(pixels[3 * (120 * 300 + 150):][:3]) == (255, 0, 0), number
    first = first or addressSpace()
    most = max(most, addressSpace())
print first, most
"""

# Caps the address space at %(above)d MiB above the process's size at its first save.
CAPPED_ABOVE = """
import resource
def addressSpace():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) << 10
resource.setrlimit(resource.RLIMIT_AS, (addressSpace() + (%(above)d << 20), resource.RLIM_INFINITY))
"""

# Under the cap, saves a canvas too large for it between saves of the first one, and prints what
# each of those three saves did: the middle pixel of the picture, or ErrResourceShortage.
SMALL_LARGE_SMALL = """
def saved(canvas):
    size = canvas.get_size()[:2]
    try:
        canvas.save_canvas(path, imageformat.PNMImageFormat())
    except zemerror.ErrResourceShortage:
        return "ErrResourceShortage"
    pixels = bytearray(open(path, "rb").read()[-3 * size[0] * size[1]:])
    return tuple(pixels[3 * (size[1] // 2 * size[0] + size[0] // 2):][:3])
large = ghostzemcanvas.GhostZEMCanvas()
large.set_size(4000, 4000)
print saved(canvas), saved(large), saved(canvas)
import sys
sys.exit(0)
"""

# Under the cap, once a save has drawn, saves a canvas wider than the renderer draws, which would
# also want more memory than the cap leaves, over an existing file; prints the error and the file.
BEYOND_THE_RENDERER = """
canvas.save_canvas(path, imageformat.PNMImageFormat())
for width, height, antiAlias in [(20000, 20000, False), (16385, 16385, False), (8000, 8000, True)]:
    large = ghostzemcanvas.GhostZEMCanvas()
    large.set_size(width, height)
    large.setAntiAlias(antiAlias)
    open(path, "wb").write("old")
    try:
        large.save_canvas(path, imageformat.PNMImageFormat())
    except zemerror.ErrError as error:
        print "%s: %s" % (type(error).__name__, error)
    print open(path, "rb").read()
    del large
import sys
sys.exit(0)
"""

# Saves once, then prints LP_NUM_THREADS as a child sees it.
CHILD_AFTER_A_SAVE = """
canvas.save_canvas(path, imageformat.PNMImageFormat())
import subprocess, sys
print subprocess.check_output([sys.executable, "-c", "import os; "
                               "print os.environ.get('LP_NUM_THREADS', 'unset')"]).strip()
"""

# Threads that each save a canvas of their own five times at once, then one more save of the
# first one's; prints what each save did, the colour of the middle pixel or the shortage. They
# start before the library loads, which measures the tasks that its loops can have.
THREADS_FIRST = """
import threading
go = threading.Event()
said = [[] for _ in range(%(threads)d)]
def run(number):
    go.wait()
    saves(number, said[number])
threads = [threading.Thread(target=run, args=(number,)) for number in range(%(threads)d)]
for thread in threads:
    thread.start()
"""
# What a save did, for BESIDE_EACH_OTHER and SAVE_AND_DROP: the colour of the middle pixel, or the
# shortage.
OUTCOME = """
def outcome(canvas, path):
    try:
        canvas.save_canvas(path, imageformat.PNMImageFormat())
    except zemerror.ErrResourceShortage as error:
        return "ErrResourceShortage: %s" % error
    pixels = bytearray(open(path, "rb").read()[-3 * 200 * 150:])
    return str(tuple(pixels[3 * (75 * 200 + 100):][:3]))
"""
# Lets THREADS_FIRST's threads go, waits for them, and prints what each save did, a line a thread,
# then what one more save of the first canvas did.
SAID = """
go.set()
for thread in threads:
    thread.join()
for lines in said:
    print "|".join(lines)
print outcome(canvas, path)
import sys
sys.exit(0)
"""
BESIDE_EACH_OTHER = OUTCOME + """
def saves(number, said):
    own = ghostzemcanvas.GhostZEMCanvas() if number else canvas
    own.set_size(200, 150)
    line = canvaslayers.LineSegmentLayer(own, "line")
    line.addSegment((-1, 0, 0), (1, 0, 0))
    line.set_color(RGBColor(1, 0, 0))
    line.set_lineWidth(8)
    own.set_bgColor(RGBColor(0, 0, 1))
    own.dolly_fill()
    said.extend(outcome(own, path + str(number)) for _ in range(5))
""" + SAID

# Each thread makes a canvas of its own, saves it and drops it, `rounds` times, which the code
# before this sets, then one more save of the first one's; prints what each save did, as
# BESIDE_EACH_OTHER does.
SAVE_AND_DROP = OUTCOME + """
def saves(number, said):
    for _ in range(rounds):
        own = ghostzemcanvas.GhostZEMCanvas()
        own.set_size(200, 150)
        own.setAntiAlias(True)
        line = canvaslayers.LineSegmentLayer(own, "line")
        line.addSegment((-1, 0, 0), (1, 0, 0))
        line.set_color(RGBColor(1, 0, 0))
        line.set_lineWidth(8)
        own.set_bgColor(RGBColor(0, 0, 1))
        own.dolly_fill()
        said.append(outcome(own, path + str(number)))
        del line, own
""" + SAID

# Takes every task that is free, for two milliseconds at a time, until THREADS_FIRST's threads are
# done: threads that Mesa's renderer was counted can be gone by the time it starts them.
THIEF = """
def steal():
    while any(thread.is_alive() for thread in threads):
        let, taken = threading.Event(), []
        while True:
            try:
                holder = threading.Thread(target=let.wait)
                holder.start()
            except Exception:
                break
            taken.append(holder)
        time.sleep(0.002)
        let.set()
        for holder in taken:
            holder.join()
        time.sleep(0.001)
import time
thief = threading.Thread(target=steal)
thief.start()
"""

# What a save that could not have its threads says.
THREADS_SHORT = (r"^ErrResourceShortage: Drawing needs \d+ threads .* and only \d+ "
                 r"(can|of its \d+ rasterizers could) be started$")

# Keeps the process to the first %(cpus)d of the CPUs that it may run on.
ON_FEWER_CPUS = """
import ctypes
libc = ctypes.CDLL(None, use_errno=True)
mask = bytearray(128)
buffer = ctypes.create_string_buffer(len(mask))
libc.sched_getaffinity(0, len(mask), buffer)
kept = 0
for bit in range(8 * len(mask)):
    if ord(buffer.raw[bit // 8]) >> bit %% 8 & 1 and kept < %(cpus)d:
        mask[bit // 8] |= 1 << bit %% 8
        kept += 1
assert libc.sched_setaffinity(0, len(mask), ctypes.create_string_buffer(str(mask), len(mask))) == 0
"""

# Prints the rasterizers of Mesa's renderer, which it names llvmpipe-N.
RASTERIZERS = """
print sum(open("/proc/self/task/%s/comm" % task).read().startswith("llvmpipe-")
          for task in os.listdir("/proc/self/task"))
"""


def cpus():
    """The CPUs that a child may run on, which Mesa's renderer counts by default."""
    import ctypes
    mask = ctypes.create_string_buffer(128)
    ctypes.CDLL(None, use_errno=True).sched_getaffinity(0, len(mask), mask)
    return sum(bin(ord(byte)).count("1") for byte in mask.raw)


class DrawingCaps(zemtest.TestCase):
    def draw(self, before="", environment=None, after="", size=(200, 150), first="", last="",
             **caps):
        path = os.path.join(self.temporaryFolder(), "picture.pnm")
        code = DRAW % dict(before=before, path=path) + last
        if size != (200, 150):
            code = code.replace("canvas.set_size(200, 150)", "canvas.set_size(%d, %d)" % size)
        save = "try:\n    canvas.save_canvas"
        code = code.replace(save, after + save, 1)
        # The user's environment: LP_NUM_THREADS as the test gives it, or not at all.
        unset = "" if "LP_NUM_THREADS" in (environment or {}) else (
            "os.environ.pop('LP_NUM_THREADS', None)\n")
        outcome = limited.run("import os\n" + unset + first + code, timeout=120,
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

    def test_the_renderer_starts_a_rasterizer_for_each_core_that_the_process_may_use(self):
        every = cpus()
        # CPUs that it may run on, the CPU time of a cpu cgroup's quota, in cores, and the
        # rasterizers: none for one core, where a draw runs on its own thread.
        table = [(1, None, 0), (2, None, 2), (3, None, 3), (every, None, min(every, 32)),
                 (every, 1.5, 2), (every, 0.5, 0), (2, 4, 2)]
        for cores, quota, rasterizers in table:
            case = (cores, quota)
            if cores > every or quota is not None and not limited.cpuCgroupsCanBeMade():
                continue
            lines = self.draw(first=ON_FEWER_CPUS % dict(cpus=cores), last=RASTERIZERS,
                              cores=quota)
            self.assertEqual(lines, [RED, str(rasterizers)], case)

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

    def test_threads_that_mesa_reads_otherwise_than_atoi_are_counted_as_mesa_counts_them(self):
        # Mesa reads the value with strtol in any base, takes one without digits for its default,
        # keeps it as an unsigned int and clamps it to 32.
        read = {"-1": 32, "abc": cpus(), "": cpus(), " ": cpus(), "0x10": 16, "64": 32,
                "1000": 32}
        for value, threads in sorted(read.items()):
            for tasks in [6, 12, 24, 40]:
                caps = dict(value=value, tasks=tasks)
                lines = self.draw(environment=dict(LP_NUM_THREADS=value),
                                  tasks=tasks + SANITIZER_THREADS)
                if lines == [RED]:
                    self.assertLessEqual(2 * threads + 1, tasks, caps)
                    continue
                self.assertEqual(len(lines), 2, (caps, lines))
                expected = (r"^ErrResourceShortage: Drawing needs %d threads \(%d of them Mesa's, "
                            r"LP_NUM_THREADS=%s, which Mesa reads as %d\), and only \d+ can be "
                            r"started$" % (2 * threads + 1, 2 * threads, re.escape(value), threads))
                self.assertRegexpMatches(lines[0], expected, caps)
                self.assertEqual(lines[1], "nothing written", caps)

    def test_a_child_started_after_a_save_gets_the_environment_that_the_user_gave(self):
        for given, seen in [(None, "unset"), ("3", "3")]:
            environment = dict(LP_NUM_THREADS=given) if given else None
            lines = self.draw(environment=environment, after=CHILD_AFTER_A_SAVE)
            self.assertEqual(lines, [seen, RED], given)

    def test_a_canvas_saved_500_times_keeps_its_address_space_under_a_cap(self):
        limited.skipUnlessMemoryCaps(self)
        lines = self.draw(after=SAVED_AGAIN_AND_AGAIN, size=(300, 240), address=1 << 30)
        first, most = map(int, lines[0].split())
        self.assertLess(most - first, 100 << 20, lines)
        self.assertEqual(lines[1], RED)

    def test_saves_beside_each_other_under_caps_draw_wait_or_say_what_ran_short(self):
        # Each thread's window starts its own screen of Mesa's threads, with its heaps and stacks:
        # a window that cannot have them must wait for another's or refuse, and a refusal must
        # leave the next save its room.
        cases = [(dict(tasks=tasks + SANITIZER_THREADS), 4, "threads") for tasks in (15, 25)]
        if not limited.SANITIZED:  # a sanitizer's shadow memory does not fit under such a cap
            cases += [(dict(address=megabytes << 20), 2, "memory") for megabytes in (700, 900, 1200)]
        for caps, threads, short in cases:
            lines = self.draw(first=THREADS_FIRST % dict(threads=threads), after=BESIDE_EACH_OTHER,
                              **caps)
            case = (caps, threads, lines)
            self.assertEqual(len(lines), threads + 1, case)
            outcomes = [said for line in lines[:-1] for said in line.split("|")]
            self.assertEqual(len(outcomes), 5 * threads, case)
            for said in outcomes:
                if said != RED:
                    self.assertRegexpMatches(said, r"^ErrResourceShortage: .*\b%s\b" % short, case)
            self.assertEqual(lines[-1], RED, case)

    def test_threads_that_save_and_drop_canvases_under_a_cap_on_tasks_draw_or_say_so(self):
        # VTK's loops on the saving threads had oneTBB start workers beyond its cap, which ended
        # the process when one could not start, or corrupted the heap as the failure unwound
        # through VTK, or took the threads that Mesa had been counted, which then hung.
        cases = [(15, 8), (20, 8), (20, 16), (30, 12), (40, 16)]

        def saved(case):
            tasks, threads = case
            return self.draw(first=THREADS_FIRST % dict(threads=threads),
                             after="rounds = 6\n" + SAVE_AND_DROP,
                             tasks=tasks + SANITIZER_THREADS)

        for case, lines in zip(cases, ThreadPool(2).map(saved, cases)):
            tasks, threads = case
            self.assertEqual(len(lines), threads + 1, (case, lines))
            outcomes = [said for line in lines[:-1] for said in line.split("|")]
            self.assertEqual(len(outcomes), 6 * threads, (case, lines))
            for said in outcomes:
                if said != RED:
                    self.assertRegexpMatches(said, THREADS_SHORT, case)
            self.assertEqual(lines[-1], RED, case)

    def test_saves_whose_counted_threads_another_thread_takes_draw_or_say_so(self):
        # Mesa's renderer went on without the rasterizers that it could not start, and its draws
        # waited for them for ever.
        after = THIEF + "rounds = 10\n" + SAVE_AND_DROP.replace(
            "print outcome(canvas, path)", "thief.join()\nprint outcome(canvas, path)")
        lines = self.draw(first=THREADS_FIRST % dict(threads=4), after=after,
                          tasks=40 + SANITIZER_THREADS)
        self.assertEqual(len(lines), 5, lines)
        outcomes = [said for line in lines[:-1] for said in line.split("|")]
        self.assertEqual(len(outcomes), 40, lines)
        for said in outcomes:
            if said != RED:
                self.assertRegexpMatches(said, THREADS_SHORT, lines)
        self.assertEqual(lines[-1], RED, lines)

    def test_a_picture_that_a_memory_cgroup_has_no_room_for_is_a_shortage(self):
        limited.skipUnlessMemoryCaps(self)
        self.assertEqual(self.draw(memory=1 << 30), [RED])
        for size, megabytes in [((2000, 2000), 300), ((4000, 4000), 1000)]:
            lines = self.draw(size=size, memory=megabytes << 20)
            self.assertEqual(len(lines), 2, (size, lines))
            self.assertRegexpMatches(lines[0], r"^ErrResourceShortage: Not enough memory to draw a "
                                     r"picture of %d by %d pixels, which takes about \d+ MiB, "
                                     r"where the memory cgroup leaves \d+ MiB$" % size)
            self.assertEqual(lines[1], "nothing written")

    def test_under_a_cap_on_address_space_it_draws_or_says_that_memory_is_short(self):
        limited.skipUnlessMemoryCaps(self)
        self.assertEqual(self.draw(address=1 << 30), [RED])
        for megabytes in [400, 500, 600, 700, 800]:
            caps = dict(address=megabytes << 20)
            self.assertDrawnOrShort(self.draw(**caps), caps)

    def test_under_any_cap_on_address_space_a_first_save_draws_or_says_that_memory_is_short(self):
        # Mesa's compiler and allocator crashed the process, and LLVM aborted it, under caps of 400
        # to 800 MiB above the process's size, where the threads were counted without the heaps
        # that glibc reserves for them; and a shortage of stacks was told as one of threads. A cap
        # that the process starts under holds malloc to one arena, which the threads share.
        limited.skipUnlessMemoryCaps(self)
        # Under none above the size, the interpreter has no room to raise the error.
        cases = [("above", megabytes, None) for megabytes in range(50, 1001, 50)]
        cases += [("above", megabytes, threads) for megabytes in (100, 300, 500, 700)
                  for threads in ("1", "2")]
        cases += [("from the start", megabytes, threads) for megabytes in range(250, 1251, 100)
                  for threads in (None, "4")]

        def drawn(case):
            kind, megabytes, threads = case
            environment = dict(LP_NUM_THREADS=threads) if threads else None
            if kind == "above":
                return self.draw(environment=environment,
                                 after=CAPPED_ABOVE % dict(above=megabytes))
            return self.draw(environment=environment, address=megabytes << 20)

        outcomes = zip(cases, ThreadPool(3).map(drawn, cases))
        for case, lines in outcomes:
            self.assertDrawnOrShort(lines, case)
            if lines != [RED]:
                self.assertRegexpMatches(lines[0], r"^ErrResourceShortage: Not enough memory to "
                                                   r"draw a picture of 200 by 150 pixels", case)
        roomy = [(case, lines) for case, lines in outcomes if case[1] >= 1000]
        self.assertEqual(roomy, [(case, [RED]) for case, _ in roomy])

    def test_a_save_refused_for_its_size_leaves_a_smaller_one_the_room_to_draw(self):
        limited.skipUnlessMemoryCaps(self)
        for above in 500, 800:
            lines = self.draw(after=CAPPED_ABOVE % dict(above=above) + SMALL_LARGE_SMALL)
            self.assertEqual(lines, ["%s ErrResourceShortage %s" % (RED, RED)], above)

    def test_a_canvas_larger_than_the_renderer_draws_is_refused_for_its_size_under_a_cap(self):
        # Its window's frame buffers would not fit under the cap either; but no memory would let it
        # draw, and the renderer, once known, names the size that it draws.
        limited.skipUnlessMemoryCaps(self)
        lines = self.draw(after=CAPPED_ABOVE % dict(above=800) + BEYOND_THE_RENDERER)
        message = ("ErrUserError: Cannot draw a picture of %d by %d pixels: the largest %spicture "
                   "that the renderer draws is %d by %d")
        self.assertEqual(lines, [message % (20000, 20000, "", 16384, 16384), "old",
                                 message % (16385, 16385, "", 16384, 16384), "old",
                                 message % (8000, 8000, "anti-aliased ", 7327, 7327), "old"])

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
