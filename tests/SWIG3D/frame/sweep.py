"""Calls every function of the extension modules with one bad argument among live ones, and every
method of objects whose owners have been freed or that have been handed over.

Each module is swept in a child interpreter of its own, and so are the orphans, so that a crash
names what was swept and the call that it died in, which the child writes to stderr before making
it.
"""
import importlib
import itertools
import os
import re
import resource
import signal
import subprocess
import sys

import zemtest
from radare import shadow
from radare.SWIG.common import threadstate
from radare.common import stopping
from radare.common.color import RGBColor
from radare.common.primitives import Point, iPoint

# Their job is to end the process, or to take as long as they are told.
HOOKS = {"segfault", "spinCycle"}

# Bad first arguments of any kind, and every argument at once.
NUMBERS = [{"i": 0, "l": 0, "d": 0.0, "s": ""}, {"i": -1, "l": -1, "d": float("nan"), "s": "'\n"}]
OBJECTS = [None, "NULL", "_10_NoSuchClass_p", 7, [], [None], (), (None, None, None), object()]

GOOD_NUMBERS = {"i": 0, "l": 0, "b": 0, "c": "a", "d": 0.5, "s": "a"}
# A live object of a wrong class is added to these. The largest and the least int pass the
# parser, and overflow what adds to them or negates them.
BAD_VALUES = [None, -1, 2 ** 31 - 1, -2 ** 31, 2 ** 31, 2 ** 63, float("nan"), [], (0,)]
# The writable memory that a child may map, so that a huge size runs out of memory rather than
# taking the machine's. Address space would be the wrong measure: each of the child's threads
# (some 60, of VTK, Mesa, TBB and BLAS) reserves 64 MiB for its own malloc arena, unwritable until it
# is used, and how many arenas there are depends on how the threads' starts overlap; on a loaded
# machine they came to 2.4 GiB, and the child then ran out at 5 GiB of address space while it
# reported an error, which ends the process.
MEMORY = 5 << 30
# The variable of the options of the sanitizer that the interpreter runs under, if any.
SANITIZER_OPTIONS = next((variable for library, variable in [("libasan", "ASAN_OPTIONS"),
                                                             ("libtsan", "TSAN_OPTIONS")]
                          if library in os.environ.get("LD_PRELOAD", "")), None)
SANITIZED = SANITIZER_OPTIONS is not None
OUT_OF_MEMORY = re.compile("(Address|Thread)Sanitizer: (requested allocation size|allocator is out of memory)")
# A name that no registry holds, which an error message must quote safely.
BAD_NAME = "'\"\\\n"


def limitMemory():
    """Limits this process to MEMORY, unless a sanitizer, which reserves terabytes and has a limit
    of its own, runs it."""
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_DATA, (MEMORY, MEMORY))


def badCalls(format):
    """The calls of the first sweep: the numbers all zero or all bad, each object a bad one."""
    yield [None] * len(format)
    yield [None] * (len(format) + 1)
    for numbers, wrong in itertools.product(NUMBERS, OBJECTS if "O" in format else [None]):
        yield [numbers.get(letter, wrong) for letter in format]


def badValues(kind, live):
    """What the argument of that kind is given, one at a time."""
    wrong = live.wrongFor(kind)
    values = BAD_VALUES + [wrong]
    if kind == "s":
        values.append(BAD_NAME)
    if kind[:1] in ("[", "("):  # a bad item among good ones
        good = list(live.of(kind))
        for item in [None, -1, 2 ** 63, float("nan"), wrong]:
            items = (good or [None])[:-1] + [item]
            values.append(items if kind[0] == "[" else tuple(items))
    return values


class Live(object):
    """One live object for each class that can be made, from a few made by hand and then from the
    functions whose results are of that class, called with live arguments in turn."""

    def __init__(self, test):
        self.test = test
        self._objects = {}  # class name -> a live object, or None if it cannot be made
        self._made = []  # every live object, in the order of making
        self._dependents = []  # those made by a function that was given another
        self._making = set()
        self._ancestors, self._producers = {}, {}
        for name in shadow.extensionNames():
            extension = importlib.import_module(name)
            self._ancestors.update(extension.__classes__)
            for function, (_, resultClass, owned, kinds) in extension.__signatures__.items():
                if function.startswith("new_") and function[4:] in extension.__classes__:
                    resultClass, owned = function[4:], True
                if resultClass and not function.startswith("delete_"):
                    self._producers.setdefault(resultClass, []).append(
                        (function, getattr(extension, function), kinds, resultClass, owned))
        self._seed(test)

    def _seed(self, test):
        from radare.common.microstructure import Microstructure
        from radare.engine.analysis import Analysis
        from radare.engine import problem, properties
        from radare.engine.materialmanager import Material
        from radare.engine.propertyregistration import PythonProperty, PythonPropertyRegistration
        from radare.SWIG.common import corientation
        from radare.SWIG.image import zemimage3d
        from radare.SWIG.orientationmap import orientmapdata
        from radare.SWIG.engine import femesh, masterelement
        from radare.SWIG.engine.elements import tet10, tri6

        tet10.tet10_4init()
        tri6.tri6init()
        sample, skeleton = zemtest.unitCube(test, 1)
        name = test.id()  # Material names are global, and a child may make two sets.
        material = Material(name, [properties.isotropicConductivity("k", 1.0),
                                      properties.isotropicElasticity(
                                          "c", properties.isotropicStiffness(2.0, 1.0))])
        material.assignToAllPixels(sample)
        # Properties of the other kinds, on a material that no voxel has.
        extras = Material(name + " extras", [
            properties.color("c", RGBColor(0.5, 0.5, 0.5)),
            properties.orientation("o", properties.Orientation(corientation.COrientBunge(0.1, 0.2, 0.3))),
            properties.anisotropicLargeStrainElasticity("a", properties.cubicStiffness(3.0, 1.0, 1.0)),
            properties.viscosity("v", properties.IsotropicConstants(3, 1)),
            properties.chargeDensity("q", 1.0), properties.forceDensity("g", 0.0, 0.0, 1.0),
            properties.skeletonRelaxationRate("r", 1.0, 0.5),
            properties.anisotropicPiezoelectricity("d", properties.piezoelectricModuli({(0, 1, 2): 1.0}))])
        # A material has one elasticity, and an anisotropic one needs an orientation.
        elastic = [Material("%s elasticity %d" % (name, i), each) for i, each in enumerate([
            [properties.anisotropicElasticity("e", properties.cubicStiffness(3.0, 1.0, 1.0)),
             properties.orientation("o", properties.Orientation(corientation.COrientBunge(0, 0, 0)))],
            [properties.isotropicLargeStrainElasticity("l", properties.isotropicStiffness(2.0, 1.0))]])]
        mesh = femesh.FEMesh(skeleton)
        skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
        analysis = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
        image = zemimage3d.newImageFromData("sweep", (1.0, 1.0, 1.0), iPoint(1, 1, 1), [7, 7, 7])
        orientations = orientmapdata.OrientMap(iPoint(1, 1, 1), (1.0, 1.0, 1.0))
        written = [PythonPropertyRegistration(PythonProperty, "Flux", fluxes=[problem.Heat_Flux]),
                   PythonPropertyRegistration(PythonProperty, "Eqn", equations=[problem.Heat_Eqn])]
        made = [sample, sample.selection, sample.activeArea, sample.getGroup("g")[0], skeleton,
                material, mesh, analysis.subproblem, analysis.system, image, orientations]
        made += [registration("written") for registration in written]
        made += self._byHand(skeleton, mesh)
        self.kept = made + [analysis, written, extras, elastic]
        made += [getattr(problem, name) for name in sorted(vars(problem)) if name[0].isupper()]
        for each in made + [held for owner in [material, extras] + elastic for held in owner.properties]:
            self._add(each)

    def _byHand(self, skeleton, mesh):
        """Objects of the classes that no function of a live argument makes."""
        from radare.engine import outputs, problem
        from radare.SWIG.common import progress
        from radare.SWIG.engine import (cskeletonface, edge, edgeset, elementshape, masterelement,
                                        pypropertywrapper, sparsemat)

        line, triangle = (masterelement.getMasterElementByName(name) for name in ("D2_2", "T6_6"))
        bulk = mesh.getElement(0)
        corners = [bulk.getCornerNode(i) for i in range(4)]
        nodes = skeleton.getElement(0).getNodes()
        chain = edgeset.EdgeSet(mesh)
        chain.add(bulk, 0)
        matrix = sparsemat.SparseMat(2, 2)
        matrix.insert(0, 0, 1.0)
        matrix.insert(1, 1, 1.0)  # so that a factorisation of it succeeds
        matrix.consolidate()
        # A call that stops one of these stops the thread's others too, and Caller then gives the
        # thread a new state.
        made = [threadstate.getProgress("sweep " + kind, getattr(progress, kind))
                for kind in ("DEFINITE", "LOGDEFINITE", "INDEFINITE")]
        made += [elementshape.getShape("Tetrahedron"), line, triangle,
                 line.buildLite([Point(0, 0, 0), Point(1, 0, 0)]),
                 triangle.buildFaceBoundary(corners[:3], bulk), edge.BoundaryEdge(bulk, 0),
                 problem.Temperature.dof(corners[0], 0), problem.Heat_Eqn.nodaleqn(corners[0], 0),
                 matrix, matrix.row(0), skeleton.createOrientedFace(nodes[0], nodes[1], nodes[2]),
                 cskeletonface.orientFaces(skeleton, skeleton.getElementFaces(skeleton.getElement(0)),
                                           None),
                 outputs.Energy.instantiate({"etype": outputs.EnergyType("Total")}),
                 pypropertywrapper.PyPropertyElementData("sweep", []),
                 shadow.classNamed("EdgeNodeDistance")(chain.ndlist()[0]),
                 skeleton.getEdgeBoundaries()["XminYmin"].getOrientedSegments()[0],
                 bulk.integration_points(1)[0]]
        return made

    def _add(self, made):
        self._remember(made)
        for name in self.classesOf(made):
            self._objects.setdefault(name, made)

    def _lend(self):
        """For each class of which Python owns the object here, the objects that the functions of
        live arguments lend it, which must die with their owners."""
        for className, made in sorted(self._objects.items()):
            if made is None or not made.thisown:
                continue
            for producer in self._producers.get(className, ()):
                lent = None if producer[-1] else self._madeBy(*producer)
                if lent is not None:
                    self._remember(lent)

    def _remember(self, made):
        if not any(each is made for each in self._made):
            self._made.append(made)

    def classesOf(self, made):
        """The names of the native classes that the object is of, its own first."""
        names = [klass.__name__[:-len("Ptr")] if klass.__name__.endswith("Ptr") else klass.__name__
                 for klass in type(made).__mro__]
        return [name for i, name in enumerate(names) if name in self._ancestors and name not in names[:i]]

    def everything(self):
        """One object of each class that can be made, and those that Python is lent besides, in
        the order of making, in which an owner comes before what depends on it."""
        for className in sorted(self._ancestors):
            self.instance(className)
        self._lend()
        return list(self._made)

    def of(self, kind):
        """A good argument of that kind; None if none can be made."""
        if kind in GOOD_NUMBERS:
            return GOOD_NUMBERS[kind]
        if kind[:1] == "[":
            item = self.of(kind[1:-1]) if kind != "[]" else None
            return [item] if item is not None else []
        if kind[:1] == "(":
            return tuple(self.of(item) for item in kind[1:-1].split(","))
        if kind == "Point":
            return Point(0.5, 0.5, 0.5)
        if kind == "iPoint":
            return iPoint(0, 0, 0)
        if kind == "RGBColor":
            return RGBColor(0.5, 0.5, 0.5)
        return self.instance(kind.rstrip("?"))

    def instance(self, className):
        if className not in self._objects and className not in self._making:
            self._making.add(className)
            self._objects[className] = self._produce(className)
            self._making.discard(className)
        return self._objects.get(className)

    def isClass(self, kind):
        return kind.rstrip("?") in self._ancestors

    def wrongFor(self, kind):
        """A live object of another class than the kind's."""
        mesh = self.instance("FEMesh")
        className = kind.rstrip("?")
        if className == "FEMesh" or "FEMesh" in self._ancestors.get(className, ()):
            return self.instance("CMicrostructure")
        return mesh

    def _produce(self, className):
        candidates = [c for c, ancestors in self._ancestors.items()
                      if c == className or className in ancestors]
        producers = [p for c in candidates for p in self._producers.get(c, ())]
        producers.sort(key=lambda p: (not p[0].startswith("new_"), len(p[2]), p[0]))
        for producer in producers:
            made = self._madeBy(*producer)
            if made is not None:
                self._remember(made)
                return made
        return None

    def _madeBy(self, name, function, kinds, resultClass, owned):
        """The shadow of what the function gives for live arguments; None if it gives none."""
        arguments = [self.of(kind) if kind else None for kind in kinds]
        if any(a is None for a in arguments):
            return None
        try:
            made = function(*arguments)
        except Exception:
            return None
        if isinstance(made, str) and made != "NULL":
            made = shadow.classNamed(resultClass)(made)
            made.thisown = int(owned)
        if not isinstance(made, shadow.Shadow):
            return None
        if any(isinstance(a, shadow.Shadow) for a in arguments) and not self.isDependent(made):
            self._dependents.append(made)
        return made

    def isDependent(self, made):
        """Whether the object was made from another, which may end first."""
        return any(each is made for each in self._dependents)


def uncovered(live):
    """{class name: the functions that are swept only up to their argument of that class}, for
    the classes of which no live object can be made."""
    cut = {}
    for name in shadow.extensionNames():
        for function, (_, _, _, kinds) in importlib.import_module(name).__signatures__.items():
            for kind in kinds:
                if kind[:1] not in ("[", "(", "") and live.isClass(kind) and live.of(kind) is None:
                    cut.setdefault(kind.rstrip("?"), []).append(function)
                    break
    return cut


def shown(argument):
    """Its repr, or the default one where its own raises, as that of an iterator past its end."""
    try:
        return repr(argument)
    except Exception:
        return object.__repr__(argument)


class Caller(object):
    """Makes the calls of a sweep, numbered from 0 in their order; leaves out those before `first`.
    Each is written to stderr before it is made, so that the last line names a crash."""

    def __init__(self, first=0):
        self.first, self.count = first, 0

    def __call__(self, function, name, arguments):
        """The call's exception; None for a result, False if it was left out. Raises again what
        tells of a failure without an exception, or of an error message that is not quoted."""
        number, self.count = self.count, self.count + 1
        if number < self.first:
            return False
        sys.stderr.write("#%d %s(%s)\n" % (number, name, ", ".join(map(shown, arguments))))
        try:
            function(*arguments)
        except (SystemError, SyntaxError):
            raise
        except Exception as error:
            return error
        finally:
            # A stop holds for the life of the thread's state, and would cut every later call short.
            if stopping.stopped():
                threadstate.initThreadState()
        return None


def sweep(moduleName, live, call):
    """Sweeps one extension module; returns the broken rules, one line each."""
    module = importlib.import_module(moduleName)
    importlib.import_module(moduleName[:-len("_mod")])
    broken = []
    for name, (format, _, _, kinds) in sorted(module.__signatures__.items()):
        if name in HOOKS:
            continue
        function = getattr(module, name)
        for arguments in badCalls(format.replace("|", "")):
            call(function, name, arguments)
        good = [live.of(kind) if kind else None for kind in kinds]
        for position, kind in enumerate(kinds):
            others = good[:position] + good[position + 1:]
            for bad in badValues(kind, live):
                error = call(function, name, good[:position] + [bad] + good[position + 1:])
                needed = kind and kind[-1] != "?" and kind[0] not in "[(" and kind not in GOOD_NUMBERS
                if (bad is None and needed and live.isClass(kind) and None not in others
                        and error is not False and not isinstance(error, TypeError)):
                    broken.append("%s: None for argument %d, a %s, gave %r" %
                                  (name, position + 1, kind, error))
    return broken


# What Python hands over to a native owner, and the call that does it, under a name of its own.
HANDED_OVER = [
    ("SegmentSequence", lambda skeleton, sequence: skeleton.makeEdgeBoundary3D("orphan sequence", sequence)),
    ("OrientedSurface", lambda skeleton, surface: skeleton.makeFaceBoundary("orphan surface", surface)),
]
ENDS_AT_ONCE = 8
# Methods that end their object, which are called as ends of their own.
ENDS = {"destroy"}
# Halves of a lock's own pairs, which would leave it held or wait for a signal among the orphans'
# calls, whose order is not that of the pairs. The module sweep calls them.
PAIRED = re.compile(r"_(acquire|release|wait|write_pause|write_resume)$")


def keptAfterTheirCall(test):
    """What Python keeps of calls that are over: the progresses of an operation, whose worker's
    state ends with it, and the arguments that a property written in Python was handed."""
    from radare.SWIG.common import cdebug, progress
    from radare.SWIG.engine import cskeleton2, femesh, masterelement
    from radare.common.microstructure import Microstructure
    from radare.engine.analysis import Analysis
    from radare.engine.materialmanager import Material
    from radare.engine.problem import Heat_Eqn, Heat_Flux, Temperature
    from radare.engine.propertyregistration import PythonProperty, PythonPropertyRegistration

    def operation():
        cdebug.spinCycle(1)
        return [threadstate.getProgress("sweep operation", progress.DEFINITE),
                threadstate.findThreadState().getProgress("sweep state", progress.INDEFINITE),
                progress.findProgress("SpinCycle")]

    class Keeping(PythonProperty):
        """A flux law that keeps what it is given."""

        kept = []

        def constant_in_space(self):
            return True

        def integration_order(self, subproblem, element):
            return 1

        def flux_matrix(self, *arguments):
            Keeping.kept[:] = [a for a in arguments if isinstance(a, shadow.Shadow)]

    name = test.id() + " keeping"
    sample = Microstructure(name, (1, 1, 1), (1.0, 1.0, 1.0))
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    skeleton.createPointGrid(1, 1, 1)
    skeleton.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)
    law = PythonPropertyRegistration(Keeping, "Keeping", fields=[Temperature], fluxes=[Heat_Flux])
    material = Material(name, [law("keeping")])
    mesh = femesh.FEMesh(skeleton)
    skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"), material)
    Analysis(mesh, [(Temperature, Heat_Eqn)]).assemble()
    test.kept = [sample, skeleton, mesh, material]
    return stopping.run(operation) + Keeping.kept


def orphanSweep(live, victims, call):
    """Ends the objects of `victims` one at a time, as the application layer may: hands over what a
    native owner takes, frees what Python owns, in any order, and destroys the skeletons; what was
    made from another is freed last, after its owner. After each end it calls every method of every
    victim, and of what Python kept after its call; each call must end in a result or an exception,
    and one on an object that is gone, in an exception. Returns the broken rules, one line each."""
    methods = {}
    for name in shadow.extensionNames():
        module = importlib.import_module(name)
        for function, (_, _, _, kinds) in sorted(module.__signatures__.items()):
            ours = kinds and live.isClass(kinds[0]) and "delete_" not in function
            if (ours and function not in HOOKS and function.split("_")[-1] not in ENDS
                    and not PAIRED.search(function)):
                methods.setdefault(kinds[0].rstrip("?"), []).append((function, getattr(module, function), kinds))
    objects = victims.everything()
    gone = keptAfterTheirCall(victims.test)
    calls = [(made, name, function, [live.of(kind) if kind else None for kind in kinds[1:]])
             for made in objects + gone for className in victims.classesOf(made)
             for name, function, kinds in methods.get(className, ())]
    skeleton = victims.instance("CSkeletonBase")
    ends = [(className + " handed over", handOver, [skeleton, victims.instance(className)])
            for className, handOver in HANDED_OVER]
    owned = [made for made in objects if made.thisown and made._delete]
    ends += [("delete_" + type(made).__name__, type(made)._delete, [made])
             for made in owned if not victims.isDependent(made)]
    ends += [("destroy", type(made).destroy, [made]) for made in objects
             if isinstance(made, shadow.classNamed("CSkeletonBase"))]
    ends += [("delete_" + type(made).__name__, type(made)._delete, [made])
             for made in owned if victims.isDependent(made)]
    broken = []

    def mustFail(made, name, function, arguments):
        if call(function, name, arguments) is None:
            broken.append("%s(%s) of an object that is gone gave a result" % (name, shown(made)))

    # In batches, which keeps the calls few: an owner dies in an earlier batch than what it owns.
    for first in range(0, len(ends), ENDS_AT_ONCE):
        for endName, end, ended in ends[first:first + ENDS_AT_ONCE]:
            if call(end, endName, ended) is None and endName.startswith("delete_"):
                ended[0].thisown = 0
                gone.append(ended[0])
        for made, name, function, arguments in calls:
            if any(each is made for each in gone):
                mustFail(made, name, function, [made] + arguments)
            else:
                call(function, name, [made] + arguments)
        for made in gone:
            if made._delete:
                mustFail(made, "delete_" + type(made).__name__, type(made)._delete, [made])
    return broken


class SweepTest(zemtest.TestCase):
    """Sweeps the modules whose dotted names under radare.SWIG match `modules`, with threading on
    and off, each in a child of its own."""

    modules = None  # a regular expression
    # For one child, which ends by SIGALRM if it hangs. Under the race detector the orphans' child
    # alone takes about two minutes; the test as a whole has ten.
    seconds = 480 if SANITIZED else 120

    def test_every_call_ends_in_a_result_or_an_exception(self):
        names = [name for name in shadow.extensionNames()
                 if re.match("(%s)$" % self.modules, name[len("radare.SWIG."):])]
        self.assertTrue(names)
        failures = [self.sweepInChildren(name, threading)
                    for name, threading in itertools.product(names, ["1", "0"])]
        self.assertFalse(any(failures), "\n".join(filter(None, failures)))

    def sweepInChildren(self, name, threading):
        """What went wrong, or "". A child that a sanitizer stops for want of memory, as a huge size
        may ask for, is followed by one that begins after that call."""
        environment = dict(os.environ)
        if SANITIZED:
            environment[SANITIZER_OPTIONS] = (environment.get(SANITIZER_OPTIONS, "") +
                                              ":max_allocation_size_mb=%d" % (MEMORY >> 21))
        first = 0
        while True:
            child = subprocess.Popen(
                [sys.executable, "-B", os.path.abspath(__file__), name, threading, str(self.seconds),
                 str(first)],
                cwd=self.temporaryFolder(), env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            broken, calls = child.communicate()
            last = re.findall(r"^#(\d+) ", calls, re.M)
            if child.returncode and SANITIZED and last and OUT_OF_MEMORY.search(calls):
                first = int(last[-1]) + 1
                continue
            if child.returncode or broken:
                return "%s, threading %s, ended with %d:\n%s%s" % (name, threading, child.returncode,
                                                                   broken, calls[-3000:])
            return ""


class OrphanTest(SweepTest):
    """Sweeps the orphans in a child."""

    def test_every_call_ends_in_a_result_or_an_exception(self):
        failure = self.sweepInChildren(ORPHANS, "1")
        self.assertFalse(failure, failure)


ORPHANS = "orphans"  # in place of a module's name


class Victims(zemtest.TestCase):
    """Names the second set of live objects, whose names must differ from the first's."""

    def runTest(self):
        pass


class OneModule(zemtest.TestCase):
    """What a child does: prints the rules that the module in argv[1] breaks, or sweeps the orphans
    if argv[1] is ORPHANS, with threading on if argv[2] is 1, ending by SIGALRM after argv[3]
    seconds, from the call numbered argv[4]."""

    def runTest(self):
        limitMemory()
        signal.alarm(int(sys.argv[3]))
        threadstate.cvar.threading_enabled = int(sys.argv[2])
        call = Caller(int(sys.argv[4]))
        victims = Victims()
        broken = (orphanSweep(Live(self), Live(victims), call) if sys.argv[1] == ORPHANS
                  else sweep(sys.argv[1], Live(self), call))
        for line in broken:
            print line


class Coverage(zemtest.TestCase):
    """What `sweep.py --coverage` prints: the classes without a live object, and the count of
    functions that each leaves swept only in part."""

    def runTest(self):
        cut = uncovered(Live(self))
        for className in sorted(cut, key=lambda c: (-len(cut[c]), c)):
            print len(cut[className]), className
        print "%d functions in part, for %d classes" % (sum(map(len, cut.values())), len(cut))


if __name__ == "__main__":
    (Coverage() if sys.argv[1:] == ["--coverage"] else OneModule()).runTest()
