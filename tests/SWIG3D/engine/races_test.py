"""Calls on the objects of one microstructure from several threads at once, none nested: element
refreshes from a deputy beside an assembly, meshes made and freed beside refreshes, a selection
changed beside a group's use of it, categories asked for beside voxel changes and pixel-group
analyses, meshes made beside voxel changes, meshes that the collector frees beside solves, and a
seeded random mix of all of them on one small world, with garbage collected in between. Each race
runs in a child of its own, so that a crash is reported as one and ends no other test; every answer
that has a closed form is checked."""
import Queue
import gc
import os
import random
import sys
import threading
import time
import traceback

import limited
import zemtest
from holds_test import inThreads
from radare.SWIG.common import pixelselectioncourier, zemerror
from radare.SWIG.engine import (cskeleton2, cskeletonface, cskeletonsegment, femesh,
                                masterelement, pixelgroupsubproblem)
from radare.SWIG.engine.elements import tet10
from radare.common import switchboard
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material
from radare.engine.skeletonmodifier import SkeletonStage

# Every race's rounds are multiplied by this, and the mix runs for this many seconds, on so many
# threads, from this seed: CI's few seconds; a longer look sets them larger. ThreadSanitizer, which
# runs each call many times slower, reports a race in a tenth of the rounds that a crash needs.
THREAD_SANITIZER = "libtsan" in os.environ.get("LD_PRELOAD", "")
SCALE = float(os.environ.get("ZEM_RACE_SCALE", "0.1" if THREAD_SANITIZER else "1"))
MIX_SECONDS = float(os.environ.get("ZEM_MIX_SECONDS", "3" if THREAD_SANITIZER else "5"))
MIX_THREADS = int(os.environ.get("ZEM_MIX_THREADS", "4"))
MIX_SEED = int(os.environ.get("ZEM_MIX_SEED", "57"))

BUSY = "is running, and this one was started from it"

# A cube of side 1 held at 0 on x = 0 and at 1 on x = 1 has the energy u . K u = c: as heat with
# k = 2, c = 2; as strain along x with lambda = 0 and 2 mu = 2, whose uniform strain leaves the
# other faces free of traction, c = -2 (the force balance's K is negative definite). Of the upper
# half of it (y >= 1/2), half as much.
HEAT, ELASTICITY = 2.0, -2.0
TOLERANCE = 1e-6


def material(name):
    """Both materials of the races conduct and stretch alike: voxels that change from one to the
    other change their categories, and no answer."""
    return Material(name, [properties.isotropicConductivity("k", 2.0),
                           properties.isotropicElasticity("c", properties.isotropicStiffness(2.0,
                                                                                            0.0))])


def cube(name, voxels, cells, copper, arrangement="middling"):
    """A unit cube of voxels^3 voxels of copper, with the group "upper" of its upper half, and a
    skeleton of cells^3 grid cubes over it."""
    sample = Microstructure(name, (voxels,) * 3, (1.0, 1.0, 1.0))
    copper.assignToAllPixels(sample)
    upper = sample.getGroup("upper")[0]
    upper.addPixels([iPoint(x, y, z) for x in range(voxels) for y in range(voxels // 2, voxels)
                     for z in range(voxels)])
    return sample, grid(sample, cells, arrangement)


def grid(sample, cells, arrangement="middling"):
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    skeleton.createPointGrid(cells, cells, cells)
    skeleton.createTetra(cskeleton2.Arrangement(arrangement), cells, cells, cells)
    return skeleton


def meshOf(skeleton):
    """A mesh made the README's way."""
    tet10.tet10_4init()
    mesh = femesh.FEMesh(skeleton)
    skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
    return mesh


def analysis(mesh, field, equation, group=None):
    """Of the whole mesh, or of the group's elements; fixed at 0 on x = 0 and pulled to 1 along x
    on x = 1."""
    subproblem = pixelgroupsubproblem.CPixelGroupSubProblem(group) if group else None
    made = Analysis(mesh, [(field, equation)], subproblem)
    for component in range(field.ndof()):
        made.fix(field, component, onPlane(0, 0.0), 0.0)
        made.fix(field, component, onPlane(0, 1.0), 1.0 if component == 0 else 0.0)
    return made


def heat(mesh, group=None):
    return analysis(mesh, problem.Temperature, problem.Heat_Eqn, group)


def solvedEnergy(made, expected):
    made.solve(1e-10)
    energy = made.energy()
    if abs(energy - expected) > TOLERANCE:
        raise AssertionError("energy %r, not %r" % (energy, expected))
    return energy


def untilDone(done, work):
    """Does work() over and over until the event is set."""
    def loop():
        while not done.is_set():
            work()
    return loop


def rounds(count, done, work):
    """Does work() `count` times, then sets the event."""
    def loop():
        try:
            for _ in range(count):
                work()
        finally:
            done.set()
    return loop


def randomVoxels(rng, voxels, n=4):
    return [iPoint(rng.randrange(voxels), rng.randrange(voxels), rng.randrange(voxels))
            for _ in range(n)]


def changingVoxels(sample, voxels, materials, seed):
    """Gives a few voxels one of the materials, each time others."""
    rng = random.Random(seed)
    return lambda: rng.choice(materials).assignToPixels(sample, randomVoxels(rng, voxels))


# The races. Each takes its number of rounds, builds its world and runs its threads; a wrong answer
# or an error raises, and a crash ends the child.

def deputyRefreshBesideSolves(count):
    copper = material("copper")
    sample, skeleton = cube("sample", 8, 4, copper)
    mesh = meshOf(skeleton)
    made, deputy, done = heat(mesh), skeleton.deputyCopy(), threading.Event()

    def refreshAll():
        for index in range(mesh.nelements()):
            mesh.getElement(index).refreshMaterial(deputy)

    inThreads(rounds(count, done, lambda: solvedEnergy(made, HEAT)), untilDone(done, refreshAll))


def refreshesBesideMeshesMadeAndFreed(count):
    copper = material("copper")
    sample, skeleton = cube("sample", 4, 2, copper)
    mesh = meshOf(skeleton)
    made, done, others = heat(mesh), threading.Event(), []

    def refreshAll():
        for index in range(mesh.nelements()):
            mesh.getElement(index).refreshMaterial(skeleton)

    def makeAndFree():
        # Three others alive at a time, the oldest freed as a new one comes.
        others.append(meshOf(skeleton))
        if len(others) > 3:
            del others[0]

    inThreads(rounds(count, done, refreshAll), untilDone(done, makeAndFree))
    del others[:]
    solvedEnergy(made, HEAT)


def selectionBesideGroupUse(count):
    copper = material("copper")
    sample, skeleton = cube("sample", 32, 2, copper)
    selection, group, done = sample.selection, sample.getGroup("picked")[0], threading.Event()
    rng = random.Random(3)

    def change():
        point = iPoint(*[rng.randrange(32) for _ in range(3)])
        selection.select(pixelselectioncourier.PointSelection(sample, point))
        selection.invert()
        selection.clear()

    def addAndRemove():
        group.add(selection)
        group.remove(selection)

    inThreads(untilDone(done, change), rounds(count, done, addAndRemove))
    selection.clear()
    selection.invert()
    group.add(selection)
    if len(group.members()) != 32 ** 3:
        raise AssertionError("the group has %d voxels" % len(group.members()))


def categoriesBesideVoxelChangesAndGroupAnalyses(count, voxels=32):
    copper, brass = material("copper"), material("brass")
    sample, skeleton = cube("sample", voxels, 4, copper)
    # Three skeletons of the microstructure, each with a mesh and an analysis of the upper half.
    skeletons = [skeleton, grid(sample, 2), grid(sample, 4, "moderate")]
    analyses = [heat(meshOf(each), "upper") for each in skeletons]
    rng, done, solving = random.Random(4), threading.Event(), [len(analyses)]
    lock = threading.Lock()

    def ask():
        if sample.category(randomVoxels(rng, voxels, 1)[0]) < 0 or sample.nCategories() < 1:
            raise AssertionError("no category")

    def solves(made):
        try:
            for _ in range(count):
                solvedEnergy(made, HEAT / 2)
        finally:
            with lock:
                solving[0] -= 1
                if not solving[0]:
                    done.set()

    # Two threads ask, so that queries that find the categories stale meet each other too.
    inThreads(untilDone(done, ask), untilDone(done, ask),
              untilDone(done, changingVoxels(sample, voxels, [copper, brass], 5)),
              *[lambda made=made: solves(made) for made in analyses])


def meshesMadeBesideVoxelChanges(count):
    copper, brass = material("copper"), material("brass")
    sample, skeleton = cube("sample", 8, 4, copper)
    done = threading.Event()

    def make():
        mesh = meshOf(skeleton)
        if mesh.nelements() != skeleton.nelements():
            raise AssertionError("%d elements of %d" % (mesh.nelements(), skeleton.nelements()))

    inThreads(rounds(count, done, make), untilDone(done, changingVoxels(sample, 8, [copper, brass],
                                                                         6)))


def partsBesideTheirSkeletonsDestroyed(count):
    """Elements and nodes asked about on one thread while another destroys their skeleton: each
    answer is right, or the call is refused as made on an object that no longer exists."""
    copper = material("copper")
    sample, skeleton = cube("sample", 8, 2, copper)
    made, asked = Queue.Queue(), Queue.Queue()

    def destroying():
        try:
            for _ in range(count):
                new = grid(sample, 3)
                parts = [(new.getElement(i), new.getNode(i % new.nnodes()))
                         for i in range(new.nelements())]
                made.put([(each, each.volume(), node, tuple(node.position()))
                          for each, node in parts])
                asked.get()  # once the other thread has begun to ask
                new.destroy()
        finally:
            made.put(None)

    def asking():
        for parts in iter(made.get, None):
            asked.put(True)
            try:
                while True:
                    for each, volume, node, position in parts:
                        if each.volume() != volume or len(each.getNodes()) != 4:
                            raise AssertionError("an element changed")
                        if tuple(node.position()) != position:
                            raise AssertionError("a node moved")
            except zemerror.ErrProgrammingError as error:
                if "no longer exists" not in str(error):
                    raise

    inThreads(destroying, asking)


def partsInListsAndFromIteratorsBesideTheirSkeletonsDestroyed(count):
    """Segments sequenced from a list, nodes from a skeleton's iterator, a boundary's nodes, and a
    sequence of segments and a surface of faces that Python keeps, asked about on one thread while
    another destroys their skeleton: each answer is right, or the call is refused as made on an
    object that is gone."""
    copper = material("copper")
    sample, skeleton = cube("sample", 8, 2, copper)
    made, asked = Queue.Queue(), Queue.Queue()

    def asks(new):
        # Each is a query and its answer while the skeleton lives.
        segments = new.getEdgeBoundaries()["XminYmin"].getUnorientedSegments()
        nodes, corner = new.beginNodes(), new.getPointBoundaries()["XminYminZmin"]
        sequence = cskeletonsegment.sequenceSegments(segments, None)
        surface = cskeletonface.orientFaces(new, [
            each.get_face() for each in new.getFaceBoundaries()["Xmin"].getFaces()], None)
        queries = [
            lambda: cskeletonsegment.sequenceSegments(segments, None) is not None,
            lambda: tuple(nodes.dereference().position()),
            lambda: [tuple(each.position()) for each in corner.getNodes()],
            lambda: tuple(sequence.span()),
            lambda: tuple(surface.normal()),
        ]
        return [(query, query()) for query in queries]

    def destroying():
        try:
            for _ in range(count):
                new = grid(sample, 3)
                made.put(asks(new))
                asked.get()  # once the other thread has begun to ask
                new.destroy()
        finally:
            made.put(None)

    def asking():
        for queries in iter(made.get, None):
            asked.put(True)
            try:
                while True:
                    for query, answer in queries:
                        if query() != answer:
                            raise AssertionError("%r, not %r" % (query(), answer))
            except zemerror.ErrProgrammingError as error:
                if "no longer exists" not in str(error) and "does not exist" not in str(error):
                    raise

    inThreads(destroying, asking)


def trackersBesideTheirChanges(count):
    """A stage's selection and group of elements asked for on one thread while another selects and
    groups every element and then lets them all go again: each answer is a whole one, and none is
    left at the end."""
    copper = material("copper")
    sample, skeleton = cube("sample", 8, 3, copper)
    stage = SkeletonStage.start(skeleton)
    stage.addGroup("elements", "group")
    selection, groups = stage.selections["elements"], stage.groups["elements"]
    elements = [skeleton.getElement(i) for i in range(skeleton.nelements())]
    done = threading.Event()

    def changeAll():
        for each in elements:
            each.select([selection], [selection])
            each.add_to_group("group", [groups], [groups])
        for each in elements:
            each.deselect([selection], [selection])
            each.remove_from_group("group", [groups], [groups])

    def ask():
        if len(selection.get()) > len(elements) or len(groups.get_group("group")) > len(elements):
            raise AssertionError("more members than elements")

    inThreads(rounds(count, done, changeAll), untilDone(done, ask))
    if selection.get() or groups.get_group("group"):
        raise AssertionError("members left")


class _Unraisable(object):
    """Stands for sys.stderr, and keeps what the interpreter says of exceptions that destructors
    raised, which it can only print."""

    def __init__(self, stream):
        self.stream, self.ignored = stream, []

    def write(self, text):
        if text.startswith("Exception ") and "ignored" in text:
            self.ignored.append(text)
        self.stream.write(text)

    def flush(self):
        self.stream.flush()


def collectingOften(threshold, run):
    """Runs `run` with the collector's thresholds at `threshold`, and then collects: raises if the
    interpreter said that any destructor, a drop, raised meanwhile."""
    stderr, sys.stderr = sys.stderr, _Unraisable(sys.stderr)
    before = gc.get_threshold()
    gc.set_threshold(*threshold)
    try:
        run()
    finally:
        gc.set_threshold(*before)
        unraisable, sys.stderr = sys.stderr, stderr
    gc.collect()
    if unraisable.ignored:
        raise AssertionError("drops refused: %d, the first %r" % (len(unraisable.ignored),
                                                                  unraisable.ignored[0]))


def meshesDroppedByCollections(count):
    """Meshes in reference cycles, which the collector frees wherever it runs: between the solves
    of one thread, and so in their steps and on their workers; then on another thread, beside the
    solves. No drop waits for the mesh's hold or is refused, and each is freed."""
    copper = material("copper")
    sample, skeleton = cube("dropped", 4, 2, copper)
    made = heat(meshOf(skeleton))
    alive = femesh.get_globalFEMeshCount()

    def garbage():
        cycle = [meshOf(skeleton)]
        cycle.append(cycle)

    def solves():
        for _ in range(count):
            garbage()
            solvedEnergy(made, HEAT)

    done = threading.Event()

    def both():
        inThreads(solves)
        inThreads(rounds(count, done, lambda: solvedEnergy(made, HEAT)), untilDone(done, garbage))

    collectingOften((5, 1, 1), both)
    if femesh.get_globalFEMeshCount() != alive:
        raise AssertionError("%d meshes alive, not %d" % (femesh.get_globalFEMeshCount(), alive))


# The race's name -> its rounds in CI, each enough to show the crash of calls that nothing holds.
RACES = [
    ("deputyRefreshBesideSolves", 100),
    ("refreshesBesideMeshesMadeAndFreed", 300),
    ("selectionBesideGroupUse", 6000),
    ("categoriesBesideVoxelChangesAndGroupAnalyses", 40),
    ("meshesMadeBesideVoxelChanges", 100),
    ("partsBesideTheirSkeletonsDestroyed", 300),
    ("partsInListsAndFromIteratorsBesideTheirSkeletonsDestroyed", 300),
    ("trackersBesideTheirChanges", 30),
    ("meshesDroppedByCollections", 400),
]


class World(object):
    """The small shared world of the mix: two microstructures, groups, the selection, a skeleton
    and a deputy of it, two meshes of it, heat and elasticity analyses of the whole mesh and of the
    upper half; and a skeleton, mesh and analysis of the other microstructure."""

    def __init__(self):
        self.copper, self.brass = material("copper"), material("brass")
        self.sample, self.skeleton = cube("sample", 4, 2, self.copper)
        self.other, otherSkeleton = cube("other", 4, 2, self.copper)
        self.deputy = self.skeleton.deputyCopy()
        self.meshes = [meshOf(self.skeleton), meshOf(self.skeleton)]
        whole, half = self.meshes
        self.analyses = [
            (heat(whole), HEAT),
            (analysis(whole, problem.Displacement, problem.Force_Balance), ELASTICITY),
            (heat(half, "upper"), HEAT / 2),
            (analysis(half, problem.Displacement, problem.Force_Balance, "upper"), ELASTICITY / 2),
            (heat(meshOf(otherSkeleton)), HEAT),
        ]
        self.kept = [otherSkeleton]
        self.scratch = self.sample.getGroup("scratch")[0]


# How far the shared deputy moves its middle node, and then back.
MOVE = 0.125


def _solve(world, rng):
    made, energy = rng.choice(world.analyses)
    solvedEnergy(made, energy)


def _nearestNode(world, rng):
    # The grid point's node is the nearest, and lies within the shared deputy's move of it.
    point = [0.5 * rng.randrange(3) for _ in range(3)]
    position = world.skeleton.nearestNode(point).position()
    if sum((a - b) ** 2 for a, b in zip(position, point)) > MOVE ** 2:
        raise AssertionError("the node nearest %r is at %r" % (point, position))


def _homogeneity(world, rng):
    index = rng.choice([world.skeleton, world.deputy]).getHomogeneityIndex()
    if not 0.0 <= index <= 1.0 + 1e-12:
        raise AssertionError("homogeneity index %r" % index)


def _meshMade(world, rng):
    mesh = meshOf(world.skeleton)
    if mesh.nelements() != world.skeleton.nelements():
        raise AssertionError("%d elements" % mesh.nelements())


def _deputyMadeMovedAndDropped(world, rng):
    deputy = world.skeleton.deputyCopy()
    node = deputy.getNode(rng.randrange(deputy.nnodes()))
    deputy.moveNodeBy(node, (0.0, 0.0, 0.0))
    deputy.destroy()


def _sharedDeputyMoved(world, rng):
    # The middle node, along x and back again, by a step that adds up exactly: the moves of any
    # threads cancel, and the upper half keeps its elements.
    node = world.deputy.getNode(13)
    step = (rng.choice([-MOVE, MOVE]), 0.0, 0.0)
    world.deputy.moveNodeBy(node, step)
    world.deputy.moveNodeBy(node, tuple(-each for each in step))


def _elementRefreshed(world, rng):
    mesh = rng.choice(world.meshes)
    element = mesh.getElement(rng.randrange(mesh.nelements()))
    element.refreshMaterial(rng.choice([world.skeleton, world.deputy]))


def _meshRefreshed(world, rng):
    rng.choice(world.meshes).refreshMaterials(world.skeleton)


def _voxelsChanged(world, rng):
    sample = rng.choice([world.sample, world.other])
    rng.choice([world.copper, world.brass]).assignToPixels(sample, randomVoxels(rng, 4))


def _categories(world, rng):
    sample = rng.choice([world.sample, world.other])
    if sample.nCategories() < 1:
        raise AssertionError("no categories")
    sample.category(randomVoxels(rng, 4, 1)[0])


def _selection(world, rng):
    selection = world.sample.selection
    rng.choice([
        lambda: selection.select(pixelselectioncourier.PointSelection(world.sample,
                                                                      randomVoxels(rng, 4, 1)[0])),
        selection.clear, selection.invert])()


def _scratchGroup(world, rng):
    # A group that no analysis reads: its voxels change categories, and nothing else.
    rng.choice([lambda: world.scratch.add(world.sample.selection),
                lambda: world.scratch.remove(world.sample.selection),
                lambda: world.scratch.addPixels(randomVoxels(rng, 4, 1)),
                lambda: world.sample.getGroup("scratch"),
                world.scratch.clear])()


# What a thread of the mix may do, each a legitimate call on the shared world.
CALLS = [
    ("solve", _solve),
    ("nearest node", _nearestNode),
    ("homogeneity", _homogeneity),
    ("mesh made", _meshMade),
    ("deputy made, moved and dropped", _deputyMadeMovedAndDropped),
    ("shared deputy moved", _sharedDeputyMoved),
    ("element refreshed", _elementRefreshed),
    ("mesh refreshed", _meshRefreshed),
    ("voxels changed", _voxelsChanged),
    ("categories", _categories),
    ("selection changed", _selection),
    ("scratch group changed", _scratchGroup),
]


def garbage(world, rng):
    """Leaves a few reference cycles, some with a deputy or a mesh of the world's skeleton, for the
    collector to free wherever it next runs: in any call, step or worker of any thread."""
    for _ in range(rng.randrange(3)):
        cycle = [None]
        cycle.append(cycle)
        if rng.random() < 0.2:
            cycle.append(world.skeleton.deputyCopy())
        if rng.random() < 0.1:
            cycle.append(meshOf(world.skeleton))


def mix(seconds, threads, seed):
    """Runs the calls, drawn at random, on so many threads for so many seconds, with garbage left
    between them and collected often; prints how often each kind ran. A failed call raises with its
    kind and the thread's seed, and so, at the end, does a drop that the collector was refused."""
    world = World()
    ending = time.time() + seconds
    counts = dict((name, 0) for name, _ in CALLS)

    def thread(index):
        rng = random.Random(seed * 1000 + index)
        while time.time() < ending:
            name, call = rng.choice(CALLS)
            garbage(world, rng)
            try:
                call(world, rng)
            except Exception:
                raise AssertionError("%s on thread %d of seed %d: %s" % (
                    name, index, seed, traceback.format_exc()))
            counts[name] += 1

    collectingOften((50, 3, 3),
                    lambda: inThreads(*[lambda index=index: thread(index)
                                        for index in range(threads)]))
    for made, energy in world.analyses:
        solvedEnergy(made, energy)
    print " ".join("%s=%d" % (name.replace(" ", "_"), counts[name]) for name, _ in CALLS)


CHILD = """
import races_test
races_test.%s
print "whole"
"""


class Races(zemtest.TestCase):
    longMessage, maxDiff = True, None

    def inChild(self, call, timeout):
        child = limited.run(CHILD % call, timeout=timeout)
        ended = child.out.splitlines()[-1:] == ["whole"]
        return (child.status, ended), child

    def test_races_of_calls_on_one_microstructures_objects_give_the_answers_of_one_thread(self):
        failed = []
        for name, count in RACES:
            outcome, child = self.inChild("%s(%d)" % (name, max(1, int(count * SCALE))), 300)
            if outcome != (0, True):
                failed.append((name, outcome, child.err[-1500:]))
        self.assertEqual(failed, [])

    def test_a_random_mix_of_calls_from_several_threads_on_one_world_gives_true_answers(self):
        call = "mix(%r, %d, %d)" % (MIX_SECONDS, MIX_THREADS, MIX_SEED)
        outcome, child = self.inChild(call, 120 + 4 * MIX_SECONDS)
        self.assertEqual(outcome, (0, True),
                         (call, outcome, child.out[-500:], child.err[-3000:]))


class FromProgress(zemtest.TestCase):
    longMessage = True

    def test_an_element_refreshed_from_a_deputy_in_a_progress_of_an_assembly_is_busy(self):
        copper = material(self.id())
        sample, skeleton = cube(self.id(), 4, 2, copper)
        self.addCleanup(sample.destroy)
        self.addCleanup(skeleton.destroy)
        mesh = meshOf(skeleton)
        made, deputy = heat(mesh), skeleton.deputyCopy()
        self.addCleanup(deputy.destroy)
        for step in ("assemble", "solve"):
            seen = []

            def once(id):
                switchboard.unsubscribe("new progress", once)
                seen.append(id)
                mesh.getElement(0).refreshMaterial(deputy)

            switchboard.subscribe("new progress", once)
            try:
                getattr(made, step)()
                outcome = "ran"
            except zemerror.ErrUserError as error:
                outcome = str(error)
            finally:
                if not seen:
                    switchboard.unsubscribe("new progress", once)
            self.assertEqual(len(seen), 1, step)
            self.assertIn(BUSY, outcome, step)
            mesh.getElement(0).refreshMaterial(deputy)  # and outside it, it refreshes
            self.assertAlmostEqual(solvedEnergy(made, HEAT), HEAT, 9, step)


if __name__ == "__main__":
    zemtest.main()
