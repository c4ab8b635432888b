"""The effective conductivity and stiffness of a particle composite, from a stack of images.

    composite.py [SLICES_DIR] [--cells N] [--no-adapt] [--out DIR]

The images of the folder, in name order, are the z slices of a unit cube. Voxels darker than half
are the matrix, with conductivity 1 and Lame constants 1 and 0.5; the others are inclusions, with
conductivity 10 and Lame constants 6 and 9. Without a folder, a 64^3 stack of a few particles is
written to DIR/slices first. Unless --no-adapt is given, the skeleton is then fitted to the material:
refined where its elements are less than 90% one material, its nodes snapped onto the interfaces and
annealed.

Heat: T = 0 on x = 0 and T = 1 on x = 1, the other sides insulated. Elasticity: u = 0 on x = 0 and
u = (1, 0, 0) on x = 1, the other sides free. For each, |u . K u| over all degrees of freedom is the
effective conductance or stiffness of the cube along x. Both go to DIR/report.json, with the
homogeneity index of the skeleton before and after its fitting and the seconds that each step took.
"""
from __future__ import absolute_import, print_function

import argparse
import json
import os
import sys
import threading
import time

import radare
from radare.SWIG.common import colordifference, progress, zemerror
from radare.SWIG.engine import cfiddlenodes, crefine, crefinementcriterion, cskeleton2
from radare.SWIG.engine import cskeletonmodifier, csnapnodes, femesh, masterelement
from radare.SWIG.engine.elements import tet10
from radare.SWIG.image import pixelselectioncourieri, zemimage3d
from radare.common import switchboard
from radare.common.color import RGBColor
from radare.common.microstructure import Microstructure
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier

# A few particles in the unit cube: centre and radius.
PARTICLES = (((0.3, 0.3, 0.3), 0.2), ((0.7, 0.35, 0.6), 0.22), ((0.4, 0.7, 0.75), 0.18),
             ((0.75, 0.75, 0.2), 0.15))


def makeFolder(folder):
    try:
        if not os.path.isdir(folder):
            os.makedirs(folder)
    except OSError as error:
        raise zemerror.ErrUserError("Cannot make the folder %s: %s" % (folder, error.strerror))


def writeStack(folder, n, particles=PARTICLES):
    """n binary PGM slices of n x n voxels, white where a voxel's centre lies in a particle."""
    makeFolder(folder)

    def inside(*voxel):
        centre = [(i + 0.5) / n for i in voxel]
        return any(sum((c - p) ** 2 for c, p in zip(centre, middle)) < radius ** 2
                   for middle, radius in particles)

    for z in range(n):
        pixels = "".join(chr(255 if inside(x, y, z) else 0) for y in range(n) for x in range(n))
        with open(os.path.join(folder, "slice%04d.pgm" % z), "wb") as out:
            out.write("P5 %d %d 255\n" % (n, n) + pixels)


def slicesIn(folder):
    if not os.path.isdir(folder):
        raise zemerror.ErrUserError("There is no folder " + folder)
    names = sorted(name for name in os.listdir(folder) if not name.startswith("."))
    files = [os.path.join(folder, name) for name in names]
    if not files:
        raise zemerror.ErrUserError("The folder %s holds no images" % folder)
    return files


class Stopwatch(dict):
    """The seconds of each step, by name."""

    def __call__(self, name, step, *arguments):
        start = time.time()
        result = step(*arguments)
        self[name] = time.time() - start
        return result


class ProgressPrinter(object):
    """Shows each progress of the libraries on one line of the terminal while it runs."""

    def __init__(self, stream):
        self.stream, self.lock, self.watchers = stream, threading.Lock(), []
        switchboard.subscribe("new progress", self.watch)

    def close(self):
        """Waits a moment for the last lines, so that none is cut off at exit."""
        switchboard.unsubscribe("new progress", self.watch)
        for watcher in self.watchers:
            watcher.join(1.0)

    def watch(self, id):
        watcher = threading.Thread(target=self.show, args=(progress.findProgressByID(id),))
        watcher.daemon = True  # A progress that never finishes must not keep the program alive.
        watcher.start()
        self.watchers.append(watcher)

    def show(self, bar):
        while True:
            finished = bar.finished()
            with self.lock:
                self.stream.write("\r%s: %s\033[K%s" % (bar.name(), bar.message(),
                                                        "\n" if finished else ""))
                self.stream.flush()
            if finished:
                return
            time.sleep(0.2)


def fit(stages, seconds):
    """Fits the skeleton of the last stage to the material, and appends each stage that it makes.
    A stopped step ends the fitting with what it has."""
    heterogeneous = 0.9  # an element less than 90% one material
    criterion = cskeletonmodifier.AverageEnergy(0.9)
    anneal = cfiddlenodes.Anneal(cfiddlenodes.FiddleHeterogeneousElements(heterogeneous), criterion,
                                 0.0, 0.1)
    steps = [
        (crefine.Refine(crefinementcriterion.CheckHomogeneity(heterogeneous),
                        crefinementcriterion.Unconditionally(), 0.9), None),
        (csnapnodes.SnapNodes(csnapnodes.SnapHeterogenous(heterogeneous), criterion), None),
        (anneal, lambda deputy: [anneal.coreProcess(deputy) for sweep in range(3)]),
    ]
    start = time.time()
    for modifier, sweeps in steps:
        stage = applyModifier(stages[-1], modifier, sweeps)
        if stage is None:
            break
        stages.append(stage)
    seconds["adapt"] = time.time() - start


def run(slices, cells, out, adapt=True):
    """Runs the whole analysis, and returns the report that it wrote to out/report.json."""
    tet10.tet10_4init()
    seconds = Stopwatch()
    makeFolder(out)

    # 1. The images, as a unit cube of voxels.
    if slices is None:
        slices = os.path.join(out, "slices")
        writeStack(slices, 64)
    image = zemimage3d.ZEMImage3D("slices", slicesIn(slices), (1.0, 1.0, 1.0))
    sample = Microstructure("composite", image.sizeInPixels(), image.size())
    try:
        return analyse(image, sample, cells, adapt, seconds, out)
    finally:
        sample.destroy()


def analyse(image, sample, cells, adapt, seconds, out):
    # 2. The materials: the dark voxels are the matrix, the light ones the inclusions.
    def isotropic(k, lame, shear):
        return [properties.isotropicConductivity("k", k),
                properties.isotropicElasticity("c", properties.isotropicStiffness(lame + 2 * shear,
                                                                                  lame))]

    matrix = Material("matrix", isotropic(1.0, 1.0, 0.5))
    inclusion = Material("inclusion", isotropic(10.0, 6.0, 9.0))
    image.threshold(0.5)
    light = pixelselectioncourieri.ColorSelection(sample, image, RGBColor(1.0, 1.0, 1.0),
                                                  colordifference.DeltaGray(0.5))
    sample.selection.select(light)
    matrix.assignToAllPixels(sample)
    inclusion.assignToPixels(sample, sample.selection.members())

    # 3. The skeleton: cells^3 cubes of five tetrahedra each.
    def makeSkeleton():
        made = cskeleton2.newCSkeleton(sample, (False, False, False))
        made.createPointGrid(cells, cells, cells)
        made.createTetra(cskeleton2.Arrangement("middling"), cells, cells, cells)
        return made

    stages = [SkeletonStage.start(seconds("skeleton", makeSkeleton))]
    try:
        # 4. Unless told otherwise, the skeleton is fitted to the material.
        if adapt:
            fit(stages, seconds)
        skeleton = stages[-1].skeleton
        homogeneity = {"before": stages[0].skeleton.getHomogeneityIndex(),
                       "after": skeleton.getHomogeneityIndex()}

        # 5. The mesh, of quadratic tetrahedra. Each element takes the material that dominates
        # its voxels.
        def makeMesh():
            made = femesh.FEMesh(skeleton)
            skeleton.populate_femesh(made, masterelement.getMasterElementByName("TET4_10"))
            return made

        mesh = seconds("mesh", makeMesh)

        # 6. Heat, pulled from T = 0 on x = 0 to T = 1 on x = 1: the conductance along x.
        conductivity = stretch(mesh, problem.Temperature, problem.Heat_Eqn, "heat", seconds)

        # 7. Elasticity, pulled from u = 0 on x = 0 to u = (1, 0, 0) on x = 1: the stiffness.
        stiffness = stretch(mesh, problem.Displacement, problem.Force_Balance, "elastic", seconds)
    finally:
        for stage in reversed(stages):
            stage.skeleton.destroy()

    # 8. The report.
    report = {"conductivity": conductivity, "stiffness": stiffness, "homogeneity": homogeneity,
              "seconds": dict(seconds)}
    path = os.path.join(out, "report.json")
    try:
        with open(path, "w") as written:
            json.dump(report, written, indent=2, sort_keys=True)
    except IOError as error:
        raise zemerror.ErrUserError("Cannot write %s: %s" % (path, error.strerror))
    return report


def stretch(mesh, field, equation, name, seconds):
    """Fixes the field at 0 on x = 0, and its first component at 1 on x = 1 with the others at 0."""
    analysis = Analysis(mesh, [(field, equation)])
    for component in range(field.ndof()):
        analysis.fix(field, component, onPlane(0, 0.0), 0.0)
        analysis.fix(field, component, onPlane(0, 1.0), 1.0 if component == 0 else 0.0)
    seconds(name + "_assembly", analysis.assemble)
    seconds[name + "_solve"] = analysis.solve(1e-10).seconds
    return abs(analysis.energy())


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("slices", nargs="?", metavar="SLICES_DIR")
    parser.add_argument("--cells", type=int, default=8, metavar="N")
    parser.add_argument("--no-adapt", dest="adapt", action="store_false",
                        help="solve on the skeleton as it was made")
    parser.add_argument("--out", default="out", metavar="DIR")
    options = parser.parse_args(arguments)
    if options.cells < 1:
        parser.error("--cells must be at least 1")

    radare.start()
    printer = ProgressPrinter(sys.stderr) if sys.stderr.isatty() else None
    try:
        report = run(options.slices, options.cells, options.out, options.adapt)
    except zemerror.ErrUserError as error:
        sys.stderr.write("composite.py: %s\n" % error)
        return 1
    finally:
        if printer:
            printer.close()
    for name in "conductivity", "stiffness":
        print("%-13s %.10f" % (name, report[name]))
    print("homogeneity   %.6f before, %.6f after" % (report["homogeneity"]["before"],
                                                      report["homogeneity"]["after"]))
    for step, spent in sorted(report["seconds"].items()):
        print("%-17s %8.3f s" % (step, spent))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
