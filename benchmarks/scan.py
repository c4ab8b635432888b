"""The example, the whole road, on a real scan: the shipped electrode tomogram at 256^3 voxels and,
for a larger scan, the same with each voxel split in eight (512^3).

    scripts/python benchmarks/scan.py [--baseline CHECKOUT] [--repeat 3] [--sizes 256,512]
                                      [--one-core CPU] [--threads 8] [--no-pictures] [--work DIR]

For each checkout, this one and the baseline's if one is given (a built checkout of the project
whose scripts/python runs its own build), each run is a fresh process, and the figures are the
medians of --repeat runs, the sides taking turns:

- the example on each size, with --cells 16 and the skeleton fitted, without its pictures (the
  voxels' picture alone would need some 170 bytes a voxel): each stage's seconds, the element
  counts, the homogeneity and the peak resident memory;
- the fitting alone at 256^3 on one core (taskset) and on --threads cores. Each run writes the
  fitted skeleton to the last digit, and the files of all runs must be the same;
- unless --no-pictures is given, the example at 256^3 with its four pictures: the pictures' seconds
  beside the fitting's and the whole run's. Here each side runs its own checkout's example, whose
  way of drawing is part of what is measured, on an X server of its own if there is no display.
  The pictures of every run are compared with the first run's of the first side, pixel by pixel,
  and the answers of every run with and without pictures must have the same bits.

Otherwise both sides run this checkout's example with their own libraries. The pages of the scan
are written as slice files once, to --work (a temporary folder by default).
"""
from __future__ import absolute_import, division, print_function

import argparse
import filecmp
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "examples"))
import tiffpages  # noqa: E402
import pngpixels  # noqa: E402

SCAN = os.path.join(ROOT, "examples", "data", "electrode.tiff")
CELLS = 16
STAGES = ("homogeneity", "refine", "snap", "anneal", "adapt", "mesh", "heat_assembly", "heat_solve",
          "elastic_assembly", "elastic_solve")
PICTURES = ("particles.png", "skeleton.png", "temperature.png", "stress.png")
ANSWERS = ("conductivity", "stiffness")


# Runs the example, given with its arguments, on libraries from before each stoppable operation
# ran on a thread of its own too: there it runs on the calling thread, as it did then.
RUN_EXAMPLE = """import runpy, sys
from radare.common import stopping
if not hasattr(stopping, "run"):
    stopping.run = lambda work, *arguments: work(*arguments)
    stopping.watch = stopping.unwatch = lambda watcher: None
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def run(command, cpus=None):
    """Runs the command, and gives its wall-clock seconds, its peak resident memory in bytes and
    its output."""
    if cpus is not None:
        command = ["taskset", "-c", cpus] + command
    start = time.time()
    child = subprocess.Popen(command, stdout=subprocess.PIPE)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.time() - start
    if status != 0:
        raise SystemExit("failed (%d): %s" % (status, " ".join(command)))
    return seconds, usage.ru_maxrss * 1024, output


class Side(object):
    def __init__(self, name, checkout, work):
        self.name, self.checkout, self.work = name, checkout, work
        self.python = os.path.join(checkout, "scripts", "python")
        self.figures = {}  # by figure's name, a list of values
        self.answers = {}  # by the number of elements before the fitting, the answers' texts

    def add(self, name, value):
        self.figures.setdefault(name, []).append(value)

    def example(self, size, slices):
        out = os.path.join(self.work, "%s-%d" % (self.name, size))
        seconds, peak, _ = run([self.python, "-c", RUN_EXAMPLE,
                                os.path.join(ROOT, "examples", "composite.py"), slices,
                                "--cells", str(CELLS), "--no-pictures", "--out", out])
        report = self.report(out)
        prefix = "%d^3 " % size
        self.add(prefix + "whole run, s", seconds)
        self.add(prefix + "peak memory, GB", peak / 1e9)
        for stage in STAGES:
            if stage in report["seconds"]:
                self.add(prefix + stage + ", s", report["seconds"][stage])
        for when in "before", "after":
            self.add(prefix + "elements " + when, report["elements"][when])
            self.add(prefix + "homogeneity " + when, report["homogeneity"][when])
        for answer in ANSWERS:
            self.add(prefix + answer, report[answer])

    def report(self, out):
        """The report that a run wrote to out; its answers, as the text that gives their bits, are
        kept by size to be compared."""
        with open(os.path.join(out, "report.json")) as written:
            report = json.load(written)
        self.answers.setdefault(report["elements"]["before"], set()).add(
            tuple(repr(report[answer]) for answer in ANSWERS))
        return report

    def pictures(self, slices, repeat):
        """The example at 256^3 with its pictures; gives the folder of the pictures."""
        out = os.path.join(self.work, "%s-pictures-%d" % (self.name, repeat))
        command = [self.python, "-c", RUN_EXAMPLE, os.path.join(self.checkout, "examples",
                                                                 "composite.py"),
                   slices, "--cells", str(CELLS), "--out", out]
        if not os.environ.get("DISPLAY"):
            command = [os.path.join(ROOT, "scripts", "with-display")] + command
        seconds, peak, _ = run(command)
        report = self.report(out)
        self.add("256^3 with pictures: whole run, s", seconds)
        self.add("256^3 with pictures: peak memory, GB", peak / 1e9)
        for stage in "adapt", "pictures":
            self.add("256^3 with pictures: %s, s" % stage, report["seconds"][stage])
        return out

    def fitting(self, slices, label, cpus):
        name = "256^3 fitting, %s, s" % label
        dump = os.path.join(self.work, "%s-%s-%d.skeleton" % (
            self.name, label.replace(" ", "-"), len(self.figures.get(name, ()))))
        _, _, output = run([self.python, os.path.join(HERE, "fittedskeleton.py"), slices,
                            str(CELLS), dump], cpus)
        steps = dict(line.split()[:2] for line in output.splitlines())
        self.add(name, float(steps["adapt"]))
        return dump


def median(values):
    ranked = sorted(values)
    middle = len(ranked) // 2
    return ranked[middle] if len(ranked) % 2 else (ranked[middle - 1] + ranked[middle]) / 2


def show(value):
    if isinstance(value, int) or float(value).is_integer():
        return "{:,}".format(int(value))
    return "%.10g" % value if abs(value) < 2 else "%.3f" % value


def report(sides):
    names = []
    for side in sides:
        names.extend(name for name in sorted(side.figures) if name not in names)
    heading = ["figure"] + [side.name for side in sides]
    if len(sides) == 2:
        heading.append("%s / %s" % (sides[0].name, sides[1].name))
    print("| " + " | ".join(heading) + " |")
    print("|" + "---|" * len(heading))
    for name in names:
        values = [median(side.figures[name]) if name in side.figures else None for side in sides]
        row = [name] + [show(value) if value is not None else "" for value in values]
        if len(sides) == 2:
            row.append("%.3f" % (values[0] / values[1]) if None not in values and values[1] else "")
        print("| " + " | ".join(row) + " |")


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--baseline", metavar="CHECKOUT")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sizes", default="256,512")
    parser.add_argument("--one-core", default="3", metavar="CPU")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--no-pictures", dest="pictures", action="store_false",
                        help="leave out the run with the pictures")
    parser.add_argument("--work", metavar="DIR")
    options = parser.parse_args(arguments)
    sizes = [int(size) for size in options.sizes.split(",") if size]
    if any(size % 256 for size in sizes):
        parser.error("--sizes must be multiples of 256")

    work = options.work or tempfile.mkdtemp(prefix="scan.")
    try:
        slices = {}
        for size in sizes:
            slices[size] = os.path.join(work, "slices%d" % size)
            if not os.path.isdir(slices[size]):
                tiffpages.writePages(SCAN, slices[size], size // 256)
        if 256 not in slices:
            slices[256] = os.path.join(work, "slices256")
            tiffpages.writePages(SCAN, slices[256])
        sides = [Side("this", ROOT, work)]
        if options.baseline:
            sides.append(Side("baseline", os.path.abspath(options.baseline), work))
        print("load average at the start: %.2f %.2f %.2f" % os.getloadavg(), file=sys.stderr)

        dumps, drawn = [], []
        for repeat in range(options.repeat):
            for side in sides:
                for size in sizes:
                    side.example(size, slices[size])
                if options.pictures:
                    drawn.append(side.pictures(slices[256], repeat))
                dumps.append(side.fitting(slices[256], "one core", options.one_core))
                dumps.append(side.fitting(slices[256], "%d threads" % options.threads,
                                          "0-%d" % (options.threads - 1)))
                print("%s: run %d of %d done, load %.2f" % (side.name, repeat + 1, options.repeat,
                                                            os.getloadavg()[0]), file=sys.stderr)
        print("load average at the end: %.2f %.2f %.2f" % os.getloadavg(), file=sys.stderr)
        report(sides)
        different = [dump for dump in dumps[1:] if not filecmp.cmp(dumps[0], dump, shallow=False)]
        print("\nfitted skeletons: %s" % ("all the same" if not different else
                                           "%s differ from %s" % (", ".join(different), dumps[0])))
        for picture in PICTURES if drawn else ():
            first = os.path.join(drawn[0], picture)
            counts = ["%d" % pngpixels.differing(first, os.path.join(out, picture))
                      for out in drawn[1:]]
            print("%s: pixels that differ from %s, run by run: %s" % (
                picture, os.path.basename(drawn[0]), ", ".join(counts) or "no other run"))
        answers = {}
        for side in sides:
            for elements, texts in side.answers.items():
                answers.setdefault(elements, set()).update(texts)
        unequal = dict((elements, texts) for elements, texts in answers.items() if len(texts) > 1)
        print("answers (%s): %s" % (", ".join(ANSWERS), "the same bits in every run" if not unequal
                                    else "differ: %r" % unequal))
        return 1 if different or unequal else 0
    finally:
        if not options.work:
            shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
