"""The effective conductivity and stiffness of a particle composite, from a stack of images.

    composite.py [SLICES_DIR] [--cells N] [--no-adapt] [--no-pictures] [--out DIR]

The images of the folder, in name order, are the z slices of a unit cube. Voxels darker than half
are the matrix, with conductivity 1 and Lame constants 1 and 0.5; the others are inclusions, with
conductivity 10 and Lame constants 6 and 9. Without a folder, a 64^3 stack of a few particles is
written to DIR/slices first. Unless --no-adapt is given, the skeleton is then fitted to the material:
refined where its elements are less than 90% one material, its nodes snapped onto the interfaces and
annealed.

Heat: T = 0 on x = 0 and T = 1 on x = 1, the other sides insulated. Elasticity: u = 0 on x = 0 and
u = (1, 0, 0) on x = 1, the other sides free. For each, |u . K u| over all degrees of freedom is the
effective conductance or stiffness of the cube along x. Both go to DIR/report.json, with the
homogeneity index and the number of elements of the skeleton before and after its fitting, and the
seconds that each step took.
Unless --no-pictures is given, four pictures go to DIR too: the particles' voxels, the fitted
skeleton cut open, the temperature, and the stress along x on the stretched mesh.
"""
from __future__ import absolute_import, print_function

import argparse
import bisect
import collections
import json
import os
import re
import sys
import threading
import time

import radare
from radare.SWIG.common import (colordifference, direction, progress, voxelfilter, writefile,
                                zemerror)
from radare.SWIG.common.IO import (canvaslayers, clip, ghostzemcanvas, gridlayers, imageformat,
                                   vtkColorLUT, vtkutils)
from radare.SWIG.engine import cfiddlenodes, crefine, crefinementcriterion, cskeleton2
from radare.SWIG.engine import (cskeletonmodifier, csnapnodes, femesh, masterelement, material,
                                skeletonfilter)
from radare.SWIG.engine.IO import gridsource
from radare.SWIG.engine.elements import tet10
from radare.SWIG.image import pixelselectioncourieri, zemimage3d
from radare.common import stopping, switchboard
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
    """The seconds of each step, by name, summed over the calls of a step taken in parts."""

    def __call__(self, name, step, *arguments):
        start = time.time()
        result = step(*arguments)
        self[name] = self.get(name, 0.0) + time.time() - start
        return result


class ProgressPrinter(object):
    """Shows each progress of the libraries on one line of the terminal while it runs.

    An operation's progresses go with it, so they are shown by the thread that waits for it, while
    they exist. Every long step below is such an operation. A line only moves forward: a progress
    that runs again, as each sweep of annealing does, gets a new line, and the line of the run
    before ends at its total even if no look saw that run end."""

    def __init__(self, stream):
        self.stream = stream
        self.shown = collections.OrderedDict()  # the last message of each progress shown, by id
        # The operation announces its progresses on its own thread, and the waiting thread shows
        # them.
        self.lock = threading.Lock()
        switchboard.subscribe("new progress", self.announced)
        stopping.watch(self.show)

    def close(self):
        switchboard.unsubscribe("new progress", self.announced)
        stopping.unwatch(self.show)

    def announced(self, id):
        with self.lock:
            if self.shown.get(id):  # it ended and runs again, and no look saw it end
                self.write(progress.findProgressByID(id).name(), atTotal(self.shown[id]), True)
            self.shown[id] = ""

    def show(self):
        with self.lock:
            for id in list(self.shown):
                bar = progress.findProgressByID(id)
                finished = bar is None or bar.finished()
                if bar is not None:
                    self.shown[id] = bar.message()
                    self.write(bar.name(), self.shown[id], finished)
                if finished:
                    del self.shown[id]
            self.stream.flush()

    def write(self, name, message, ends):
        self.stream.write("\r%s: %s\033[K%s" % (name, message, "\n" if ends else ""))


_NUMBER = r"[-+]?\d[\d.]*(?:e[-+]?\d+)?"


def atTotal(message):
    """The message of a count with the count at its total: "4087/4087 nodes" for "127/4087
    nodes"."""
    return re.sub(r"(?<![\w.])%s/(%s)" % (_NUMBER, _NUMBER), r"\1/\1", message, count=1)


def fit(stages, seconds):
    """Fits the skeleton of the last stage to the material. Each stage that it makes takes the
    place of the one before, whose skeleton is destroyed: it is not used again, and it holds the
    boundaries of the voxels that its elements were measured with. A stopped step ends the fitting
    with what it has."""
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
    for name, (modifier, sweeps) in zip(("refine", "snap", "anneal"), steps):
        stage = seconds(name, applyModifier, stages[-1], modifier, sweeps)
        if stage is None:
            break
        stages.append(stage)
        stages.pop(-2).skeleton.destroy()
    seconds["adapt"] = time.time() - start


# The pictures: their size in pixels, and the colours of the materials and of a scale.
PICTURE_SIZE = (900, 700)
MATRIX_COLOR, INCLUSION_COLOR = (0.75, 0.75, 0.78), (0.85, 0.33, 0.1)
SCALE = ((0.23, 0.3, 0.75), (0.87, 0.87, 0.87), (0.7, 0.02, 0.15))  # cool to warm


def lookupTable(colors, n):
    """A table of n colours running evenly through the given ones."""
    table = vtkColorLUT.New()
    vtkColorLUT.SetNumberOfColors(table, n)
    for i in range(n):
        where = float(i) / max(n - 1, 1) * (len(colors) - 1)
        low = max(min(int(where), len(colors) - 2), 0)
        high = min(low + 1, len(colors) - 1)
        color = [a + (where - low) * (b - a) for a, b in zip(colors[low], colors[high])]
        vtkColorLUT.SetTableValue(table, i, *(color + [1.0]))
    return table


def newCanvas():
    """A white canvas with axes."""
    canvas = ghostzemcanvas.GhostZEMCanvas()
    canvas.set_size(*PICTURE_SIZE)
    canvas.set_bgColor(RGBColor(1.0, 1.0, 1.0))
    canvas.setAntiAlias(True)
    canvas.toggleAxes(True)  # small, beside the cube, where they hide nothing
    canvas.setAxisOffset((-0.4, 0.3, 0.0))
    canvas.setAxisLength((0.25, 0.25, 0.25))
    canvas.setAxisLabelFontSize(18)
    canvas.setAxisLabelColor(RGBColor(0.0, 0.0, 0.0))
    canvas.showContourMap(False)
    return canvas


def widestLevel(sample):
    """The row of voxels along y where the inclusions, which are the selected voxels, are widest;
    the lowest of those that tie."""
    # The members come sorted by x, then y, then z, so the voxels of one x and one y are a run,
    # whose ends a bisection finds without a look at each voxel.
    members = sample.selection.members()
    if not members:
        return sample.sizeInPixels()[1] // 2
    ny = sample.sizeInPixels()[1]
    counts = [0] * ny
    for x in range(members[0][0], members[-1][0] + 1):
        start = bisect.bisect_left(members, (x,))
        for y in range(ny):
            end = bisect.bisect_left(members, (x, y + 1), start)
            counts[y] += end - start
            start = end
    return counts.index(max(counts))


def cutOpen(canvas, sample, level):
    """Takes away the near side of the cube, up to that row of voxels along y."""
    view = canvas.get_view()
    # Through the voxels' middles, where refined and snapped nodes lie.
    view.addClipPlane(clip.ClippingPlane(direction.CDirectionY(),
                                         (level + 0.5) * sample.sizeOfPixels()[1]))
    view.flipClipPlane(0)
    canvas.set_view(view, True)


def save(canvas, out, name, layers=()):
    """Saves a three-quarter view of the unit cube, with z up, from the side of y = 0, and then
    takes the layers off the canvas: a canvas is never freed, and would keep all that they drew."""
    canvas.set_camera_focal_point(0.5, 0.5, 0.5)
    canvas.set_camera_position(0.5, 0.5, 10.0)
    for half in range(2):  # down from above in two steps, which keep the view-up defined
        canvas.elevation(-45)
        canvas.orthogonalize_view_up()
    canvas.azimuth(-30)
    canvas.elevation(25)
    canvas.orthogonalize_view_up()
    canvas.zoom_fill()
    canvas.save_canvas(os.path.join(out, name), imageformat.PNGImageFormat())
    for layer in layers:
        layer.destroy()


def nodalValues(mesh, values):
    """The values at the points of the mesh's grid, which are each element's function nodes in
    turn. values(element, points) gives those of one element, from the master coordinates of its
    function nodes: a call for each element, not for each node."""
    points = {}  # by master element
    found = []
    for i in range(mesh.nelements()):
        element = mesh.getElement(i)
        master = element.masterelement()
        name = master.name()
        if name not in points:
            protonodes = [master.get_protonode(n) for n in range(master.nnodes())]
            points[name] = [node.mastercoord() for node in protonodes if node.func()]
        found.extend(values(element, points[name]))
    return found


def ranked(values, k):
    """The value that would stand at index k of the values sorted. Near either end, only the few
    beyond a guess from a sample are sorted."""
    n = len(values)
    if k < 0 or k >= n:
        raise IndexError("no rank %d among %d values" % (k, n))
    fromTop = k >= n // 2
    want = n - 1 - k if fromTop else k  # the rank from the near end
    if want < n // 8:
        sample = sorted(values[::64] if n > 64 * 64 else values)
        # The guess leaves three times as many of the sample's values beyond it as the rank asks
        # for, and a dozen more. Should that be too few of all the values, all are sorted.
        reach = min(len(sample) - 1, 3 * want * len(sample) // n + 12)
        if fromTop:
            limit = sample[-1 - reach]
            beyond = sorted(value for value in values if value >= limit)
            if len(beyond) > want:
                return beyond[-1 - want]
        else:
            limit = sample[reach]
            beyond = sorted(value for value in values if value <= limit)
            if len(beyond) > want:
                return beyond[want]
    return sorted(values)[k]


def contour(canvas, source, values, bands=16):
    """Bands of the values at the grid's points, with their scale. The scale leaves out the
    outer percent at either end, so that a few peaks at edges and corners do not wash out the
    rest: the end bands take them in."""
    layer = gridlayers.ContourGridCanvasLayer(canvas, "contours", source)
    layer.set_pointData(vtkutils.fillDataArray(values))
    outer = len(values) // 100
    low, high = ranked(values, outer), ranked(values, len(values) - 1 - outer)
    if high <= low:
        low, high = min(values), max(values) + 1.0
    layer.set_nContours(bands, low, high)
    layer.set_lookupTable(lookupTable(SCALE, bands), low, high)
    layer.installContourMap()
    canvas.showContourMap(True)
    return layer


def drawParticles(image, sample, out):
    """The voxels of the inclusions, which are the selected ones."""
    canvas = newCanvas()
    inclusions = voxelfilter.SelectedVoxels()
    inclusions.setMicrostructure(sample)
    voxels = canvaslayers.ImageCanvasLayer(canvas, "voxels")
    voxels.set_image(image, None, (0, 0, 0))
    voxels.set_filter(inclusions)
    tint = canvaslayers.MonochromeVoxelLayer(canvas, "inclusions")
    tint.set_image_layer(voxels)
    tint.set_filter(inclusions)
    tint.set_color(RGBColor(*INCLUSION_COLOR))
    # The tint covers every voxel that the image layer would draw, so that layer is only the
    # tint's source: shown, it would draw the same millions of faces once more, unseen.
    voxels.hide(True)
    tint.show(False)
    tint.setEmpty(False)
    save(canvas, out, "particles.png", (voxels, tint))


def drawSkeleton(sample, skeleton, out, level):
    """The skeleton's elements in the colours of their materials, cut open, with the edges of the
    faces that show: those of the cube's sides and of the cut."""
    canvas = newCanvas()
    source = gridsource.newSkeletonGridSource()
    source.setSkeleton(skeleton)
    elements = gridlayers.SolidFilledGridCanvasLayer(canvas, "materials", source)
    elements.set_CellData(skeleton.getMaterialCellData(skeletonfilter.NullFilter()))
    colors = [MATRIX_COLOR if material.getMaterialFromCategory(sample, category).name() == "matrix"
              else INCLUSION_COLOR for category in range(sample.nCategories())]
    elements.set_lookupTable(lookupTable(colors, len(colors)), 0, len(colors) - 1)
    # Not a wireframe of every edge, which on the cut shows edges of elements behind it too, and
    # near the refined particles hides the materials.
    edges = gridlayers.SegmentGridCanvasLayer(canvas, "edges", source)
    edges.set_color(RGBColor(0.2, 0.2, 0.2))
    cutOpen(canvas, sample, level)
    save(canvas, out, "skeleton.png", (elements, edges))


def drawMesh(sample, mesh, out, level, name, values, enhancement=0.0):
    """Contours on the mesh of values(element, points), as nodalValues takes it, cut open, its
    nodes moved by the enhancement times the displacement."""
    canvas = newCanvas()
    source = gridsource.newMeshGridSource()
    source.setMesh(mesh)
    source.setEnhancement(enhancement)
    layer = contour(canvas, source, nodalValues(mesh, values))
    cutOpen(canvas, sample, level)
    save(canvas, out, name, (layer,))


def drawPictures(sample, skeleton, mesh, out, level):
    """Saves the pictures of the skeleton and of the fields as PNG files in out, cut open at that
    row of voxels."""
    drawSkeleton(sample, skeleton, out, level)

    def temperature(element, points):
        return [value.value() for value in element.outputFields(mesh, problem.Temperature, points)]

    def stressXX(element, points):
        fluxes = element.outputFluxes(mesh, problem.Stress, points)
        return [value.value_list()[0] for value in fluxes]

    drawMesh(sample, mesh, out, level, "temperature.png", temperature)
    drawMesh(sample, mesh, out, level, "stress.png", stressXX, enhancement=0.25)


def run(slices, cells, out, adapt=True, pictures=True):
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
        # 2. The materials: the dark voxels are the matrix, the light ones the inclusions. Unless
        # told otherwise, their picture is drawn now, while little else is held. Then the image
        # goes: the voxels have all that the rest needs, and its 3 bytes a voxel are the largest
        # thing held after them.
        materials = assignMaterials(image, sample)  # the voxels keep them while these live
        level = None
        if pictures:
            seconds("pictures", drawParticles, image, sample, out)
            level = widestLevel(sample)
        del image
        return analyse(sample, cells, adapt, level, seconds, out)
    finally:
        sample.destroy()


def assignMaterials(image, sample):
    """The dark voxels are the matrix, the light ones the inclusions, which stay selected. The
    voxels have their materials while the two that this gives are alive."""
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
    inclusion.assignToPixelGroup(sample, sample.selection.getPixelGroup())
    return matrix, inclusion


def makeSkeleton(sample, cells):
    """cells^3 cubes of five tetrahedra each."""
    made = cskeleton2.newCSkeleton(sample, (False, False, False))
    made.createPointGrid(cells, cells, cells)
    made.createTetra(cskeleton2.Arrangement("middling"), cells, cells, cells)
    return made


def analyse(sample, cells, adapt, level, seconds, out):
    """Steps 3 to 9, on voxels that have their materials. The pictures are cut open at the row of
    voxels `level`, and without one there are none."""
    pictures = level is not None

    # 3. The skeleton: cells^3 cubes of five tetrahedra each.
    stages = [SkeletonStage.start(seconds("skeleton", stopping.run, makeSkeleton, sample, cells))]
    try:
        homogeneity = {"before": seconds("homogeneity", stopping.run,
                                         stages[0].skeleton.getHomogeneityIndex)}
        elements = {"before": stages[0].skeleton.nelements()}

        # 4. Unless told otherwise, the skeleton is fitted to the material.
        if adapt:
            fit(stages, seconds)
        skeleton = stages[-1].skeleton
        homogeneity["after"] = stopping.run(skeleton.getHomogeneityIndex)
        elements["after"] = skeleton.nelements()

        # 5. The mesh, of quadratic tetrahedra. Each element takes the material that dominates
        # its voxels.
        def makeMesh():
            made = femesh.FEMesh(skeleton)
            skeleton.populate_femesh(made, masterelement.getMasterElementByName("TET4_10"))
            return made

        mesh = seconds("mesh", stopping.run, makeMesh)
        if not pictures:  # which alone need the skeleton now, with the boundaries of the voxels
            while stages:
                stages.pop().skeleton.destroy()

        # 6. Heat, pulled from T = 0 on x = 0 to T = 1 on x = 1: the conductance along x.
        conductivity = stretch(mesh, problem.Temperature, problem.Heat_Eqn, "heat", seconds)

        # 7. Elasticity, pulled from u = 0 on x = 0 to u = (1, 0, 0) on x = 1: the stiffness.
        stiffness = stretch(mesh, problem.Displacement, problem.Force_Balance, "elastic", seconds)

        # 8. Unless told otherwise, the other pictures.
        if pictures:
            seconds("pictures", drawPictures, sample, skeleton, mesh, out, level)
    finally:
        for stage in reversed(stages):
            stage.skeleton.destroy()

    # 9. The report.
    report = {"conductivity": conductivity, "stiffness": stiffness, "homogeneity": homogeneity,
              "elements": elements, "seconds": dict(seconds)}
    # Written as the library writes every file: a save that fails leaves the old report whole.
    writefile.writeTextFile(os.path.join(out, "report.json"),
                            json.dumps(report, indent=2, sort_keys=True))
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
    parser.add_argument("--no-pictures", dest="pictures", action="store_false",
                        help="save no pictures")
    parser.add_argument("--out", default="out", metavar="DIR")
    options = parser.parse_args(arguments)
    if options.cells < 1:
        parser.error("--cells must be at least 1")

    radare.start()
    printer = ProgressPrinter(sys.stderr) if sys.stderr.isatty() else None
    try:
        report = run(options.slices, options.cells, options.out, options.adapt, options.pictures)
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
    print("elements      %d before, %d after" % (report["elements"]["before"],
                                                  report["elements"]["after"]))
    for step, spent in sorted(report["seconds"].items()):
        print("%-17s %8.3f s" % (step, spent))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
