"""Saving off-screen canvases, and the example's pictures, beside a baseline checkout.

    scripts/python benchmarks/canvassave.py [--baseline CHECKOUT] [--repeat 3] [--saves-only]
        [--no-churn]

Each figure is taken in a fresh process, and is the median of --repeat runs, the sides taking turns
(a side is a built checkout whose scripts/python runs its own build). Without a display, each side
runs on an X server of its own. The figures:

- one canvas of 300 by 240 pixels saved 50 times, and one of 900 by 700 saved 20 times: seconds a
  save, after the first, and the address space (VmSize) after the first save and after the last;
- two Python threads, each saving its own canvas of 300 by 240 pixels 50 times: seconds in all;
- K = 2, 4 and 8 threads, each saving its own canvas of 300 by 240 pixels 100 times, after the
  main thread saved each canvas once, and where the threads saved them first: seconds in all;
- T = 4, 8 and 12 threads, each making a canvas of 300 by 240 pixels, saving it and dropping it,
  over and over for 8 seconds, in a process of their own that starts without a window of saves:
  the saves in all;
- the example (its own defaults): the seconds of its pictures, and for each of its four pictures
  the most pixels in which a run's differs from the first run's of the first side.
"""
from __future__ import absolute_import, division, print_function

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(HERE, "benchmarks"))
import pngpixels  # noqa: E402
PICTURES = ["particles.png", "skeleton.png", "temperature.png", "stress.png"]

SAVES = r"""
import os, sys, threading, time
import radare
radare.start()
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor

def addressSpace():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) / 1024.0

def newCanvas(width, height):
    canvas = ghostzemcanvas.GhostZEMCanvas()
    canvas.set_size(width, height)
    canvas.setAntiAlias(True)
    layer = canvaslayers.LineSegmentLayer(canvas, "line")
    layer.addSegment((-1, 0, 0), (1, 0, 0))
    layer.set_color(RGBColor(1, 0, 0))
    layer.set_lineWidth(8)
    canvas.dolly_fill()
    return canvas, layer

folder = sys.argv[1]
figures = {}
for width, height, saves in [(300, 240, 50), (900, 700, 20)]:
    canvas, layer = newCanvas(width, height)
    path = os.path.join(folder, "%d.pnm" % width)
    canvas.save_canvas(path, imageformat.PNMImageFormat())
    first = addressSpace()
    start = time.time()
    for _ in range(saves - 1):
        canvas.save_canvas(path, imageformat.PNMImageFormat())
    figures["%dx%d" % (width, height)] = [(time.time() - start) / (saves - 1), first,
                                          addressSpace()]

def saveFifty(canvas, number):
    for save in range(50):
        canvas.save_canvas(os.path.join(folder, "t%d.pnm" % number), imageformat.PNMImageFormat())

canvases = [newCanvas(300, 240) for _ in range(2)]
threads = [threading.Thread(target=saveFifty, args=(canvases[n][0], n)) for n in range(2)]
start = time.time()
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
figures["threads"] = time.time() - start

def saveHundred(canvas, number):
    for save in range(100):
        canvas.save_canvas(os.path.join(folder, "k%d.pnm" % number), imageformat.PNMImageFormat())

for count in [2, 4, 8]:
    for first in ["main", "threads"]:
        canvases = [newCanvas(300, 240) for _ in range(count)]
        if first == "main":
            for number, (canvas, _) in enumerate(canvases):
                canvas.save_canvas(os.path.join(folder, "k%d.pnm" % number),
                                   imageformat.PNMImageFormat())
        threads = [threading.Thread(target=saveHundred, args=(canvases[n][0], n))
                   for n in range(count)]
        start = time.time()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        figures["%d after %s" % (count, first)] = time.time() - start
        del canvases
print(repr(figures))
"""

# The threads start together once the library has loaded; each checks nothing of its pictures.
CHURN = r"""
import os, sys, threading, time
import radare
radare.start()
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, imageformat
from radare.common.color import RGBColor
""" + SAVES[SAVES.index("def newCanvas"):SAVES.index("folder = sys.argv[1]")] + r"""
folder, count, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
saved = [0] * count
go = threading.Event()
def churn(number):
    go.wait()
    path = os.path.join(folder, "c%d.pnm" % number)
    while time.time() < end:
        canvas, layer = newCanvas(300, 240)
        canvas.save_canvas(path, imageformat.PNMImageFormat())
        saved[number] += 1
        del canvas, layer
threads = [threading.Thread(target=churn, args=(n,)) for n in range(count)]
for thread in threads:
    thread.start()
end = time.time() + seconds
go.set()
for thread in threads:
    thread.join()
print(sum(saved))
"""
CHURNING = [4, 8, 12]


def withDisplay(command):
    if os.environ.get("DISPLAY"):
        return command
    return [os.path.join(HERE, "scripts", "with-display")] + command


def saves(side, churning):
    folder = tempfile.mkdtemp()
    out = subprocess.check_output(withDisplay([os.path.join(side, "scripts", "python"), "-c",
                                               SAVES, folder]))
    figures = eval(out.strip().splitlines()[-1])
    for count in churning:
        out = subprocess.check_output(withDisplay([os.path.join(side, "scripts", "python"), "-c",
                                                   CHURN, folder, str(count), "8"]))
        figures["%d churning" % count] = int(out.strip().splitlines()[-1])
    return figures


def example(side, out):
    subprocess.check_call(withDisplay([os.path.join(side, "scripts", "python"),
                                       os.path.join(side, "examples", "composite.py"), "--out",
                                       out]), stdout=open(os.devnull, "w"))
    with open(os.path.join(out, "report.json")) as report:
        return json.load(report)["seconds"]["pictures"]


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", metavar="CHECKOUT")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--saves-only", action="store_true", help="without the example")
    parser.add_argument("--no-churn", action="store_true",
                        help="without the threads that make, save and drop canvases")
    options = parser.parse_args(arguments)
    churning = [] if options.no_churn else CHURNING
    sides = [HERE] + ([os.path.abspath(options.baseline)] if options.baseline else [])
    runs = dict((side, []) for side in sides)
    pictures = dict((side, []) for side in sides)
    moved = dict((side, dict((name, 0) for name in PICTURES)) for side in sides)
    reference = None
    for turn in range(options.repeat):
        for side in sides:
            runs[side].append(saves(side, churning))
            if options.saves_only:
                continue
            out = tempfile.mkdtemp()
            pictures[side].append(example(side, out))
            reference = reference or out
            for name in PICTURES:
                moved[side][name] = max(moved[side][name], pngpixels.differing(
                    os.path.join(reference, name), os.path.join(out, name)))
    print("load: %s" % open("/proc/loadavg").read().strip())
    for side in sides:
        print(side)
        for size in ["300x240", "900x700"]:
            print("  %s: %.4f s a save, VmSize %.0f MiB after the first, %.0f MiB after the last"
                  % tuple([size] + [median(run[size][k] for run in runs[side]) for k in range(3)]))
        print("  two threads, 50 saves each: %.3f s" % median(run["threads"] for run in runs[side]))
        for count in [2, 4, 8]:
            print("  %d threads, 100 saves each: %.3f s after the main thread's saves, %.3f s "
                  "after their own" % tuple([count] + [median(run["%d after %s" % (count, first)]
                                                              for run in runs[side])
                                                       for first in ["main", "threads"]]))
        for count in churning:
            print("  %d threads making, saving and dropping canvases for 8 s: %d saves"
                  % (count, median(run["%d churning" % count] for run in runs[side])))
        if options.saves_only:
            continue
        print("  the example's pictures: %.3f s; pixels moved from the first run's: %s"
              % (median(pictures[side]), ", ".join("%s %d" % (name[:-4], moved[side][name])
                                                     for name in PICTURES)))


if __name__ == "__main__":
    main(sys.argv[1:])
