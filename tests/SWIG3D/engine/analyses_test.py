"""Analyses that answer from their own conditions, and changes made while an operation runs: two
analyses of one mesh, the callbacks of an assembly and a solve, and the voxels of a mesh given other
materials, or those of the group that chooses a subproblem's elements other groups, on one thread
while another thread assembles and solves."""
import os
import Queue
import sys
import threading

import limited
import zemtest
from radare.SWIG.common import zemerror
from radare.SWIG.engine import entiremeshsubproblem, femesh, masterelement, pixelgroupsubproblem
from radare.SWIG.engine import material as cmaterial
from radare.SWIG.engine.elements import tet10
from radare.SWIG.image import autogroupMP
from radare.common import switchboard, stopping
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material

# The unit cube, held at 0 on x = 0 and at `value` on x = 1, has the energy u . K u = c value^2:
# as heat with k = 2, c = 2; as strain along x with lambda = 0 and 2 mu = 2, whose uniform strain
# leaves the faces y, z free of traction, c = -2, since the force balance's K is negative definite.
PHYSICS = {
    "heat": (properties.isotropicConductivity("k", 2.0), problem.Temperature, problem.Heat_Eqn,
             2.0),
    "elasticity": (properties.isotropicElasticity("c", properties.isotropicStiffness(2.0, 0.0)),
                   problem.Displacement, problem.Force_Balance, -2.0),
}
VALUES = {"a": 1.0, "b": 5.0}
# The analysis `t` is held at 0 on x = 0, with the plane x = 1 tied and a force of FORCE into its
# first node (the other components held at 0 there): its value U there makes the sum of the tied
# equations f = c U, and so its energy u . K u = f U = f^2 / c.
FORCE = 2.0

# Steps of the analyses `a`, `b` and `t` of one mesh; each energy is that of its own conditions.
ORDERS = [
    "a fix, b fix, b assemble, b solve, a assemble, a solve, a energy, b energy",
    "a fix, a solve, b fix, b solve, a energy, b energy, a energy",
    "a fix, b fix, a assemble, b assemble, a solve, b solve, b energy, a energy",
    "a fix, a solve, b fix, a energy, b solve, a solve, b energy, a energy",
    "b fix, b solve, a fix, a solve, b energy, a energy, b energy",
    "t fix, t solve, b fix, b solve, t energy, b energy, t solve, t energy",
    "a fix, t fix, a solve, t assemble, t solve, a energy, t energy, a solve, t solve",
]

BUSY = "is running, and this one was started from it"


def meshOf(skeleton):
    tet10.tet10_4init()
    mesh = femesh.FEMesh(skeleton)
    skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
    return mesh


def fixEnds(analysis, field, value):
    for component in range(field.ndof()):
        analysis.fix(field, component, onPlane(0, 0.0), 0.0)
        analysis.fix(field, component, onPlane(0, 1.0), value if component == 0 else 0.0)


def tieEnd(analysis, field, force):
    for component in range(field.ndof()):
        analysis.fix(field, component, onPlane(0, 0.0), 0.0)
        if component > 0:
            analysis.fix(field, component, onPlane(0, 1.0), 0.0)
    analysis.tie(field, 0, onPlane(0, 1.0), lambda position: 0.0)
    analysis.force(field, 0, analysis.funcnodes(onPlane(0, 1.0))[0], force)


def energiesInChild(a, b):
    """The energies of a and b, rounded, as a child of fork finds them, or its refusal."""
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        try:
            try:
                answer = repr((round(a.energy(), 9), round(b.energy(), 9)))
            except zemerror.ErrUserError as error:
                answer = str(error)
            os.write(write, answer)
        finally:
            os._exit(0)
    os.close(write)
    os.waitpid(child, 0)
    answer = os.read(read, 300)
    os.close(read)
    return answer


class TwoAnalyses(zemtest.TestCase):
    def twoSolvedAnalyses(self):
        """a (0 and 1) and b (0 and 5) of one mesh of copper, solved: energies 2 and 50. Skips
        under ThreadSanitizer, which ends a child of fork of a process with threads."""
        if "libtsan" in os.environ.get("LD_PRELOAD", ""):
            self.skipTest("ThreadSanitizer ends a child of fork of a process with threads")
        sample = zemtest.unitCube(self, 2)[0]
        copper = Material(self.id(), [PHYSICS["heat"][0]])
        copper.assignToAllPixels(sample)
        mesh = meshOf(self.grid(sample, 2))
        a, b = (Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)]) for _ in "ab")
        for each, value in (a, VALUES["a"]), (b, VALUES["b"]):
            fixEnds(each, problem.Temperature, value)
            each.solve(1e-12)
        return a, b

    def test_children_of_fork_made_in_a_step_find_each_analysis_with_its_own_values(self):
        # a (0 and 1) and b (0 and 5) of one mesh of copper, energies 2 and 50. A thread's fix
        # stops in its region, once it has put its analysis's values into the mesh, while the main
        # thread forks; the child asks each for its energy.
        a, b = self.twoSolvedAnalyses()
        values = {a: VALUES["a"], b: VALUES["b"]}
        for last, fixing in [(a, b), (b, a), (a, a)]:
            last.solve(1e-12)
            paused, go = threading.Event(), threading.Event()

            def region(position):
                paused.set()
                go.wait()
                return abs(position[0] - 1.0) < 1e-12

            fix = threading.Thread(target=fixing.fix,
                                   args=(problem.Temperature, 0, region, values[fixing]))
            fix.start()
            try:
                paused.wait()
                answer = energiesInChild(a, b)
            finally:
                go.set()
                fix.join()
            self.assertEqual(answer, repr((2.0, 50.0)), (last is a, fixing is a))
        self.assertAlmostEqual(a.energy(), 2.0, 9)
        self.assertAlmostEqual(b.energy(), 50.0, 9)

    def test_children_of_fork_made_at_each_call_of_anothers_steps_answer_or_refuse(self):
        # a (0 and 1) and b (0 and 5) of one mesh, both solved: energies 2 and 50. A thread solves
        # a and asks b for its energy, stopping before each call into the libraries, on its own
        # thread and on the steps' workers, while the main thread forks; the child asks each for
        # its energy, which must be its own or refused as changed at the fork.
        a, b = self.twoSolvedAnalyses()
        stops = Queue.Queue()

        def stopAtCalls(frame, event, argument):
            if event == "c_call":
                go = threading.Event()
                stops.put(go)
                go.wait()

        def profiled(work):
            def stopping(*arguments):
                sys.setprofile(stopAtCalls)
                try:
                    return work(*arguments)
                finally:
                    sys.setprofile(None)
            return stopping

        def steps():
            try:
                profiled(lambda: (a.solve(1e-12), b.energy()))()
            finally:
                stops.put(None)

        stopping.lendThrough(profiled)
        self.addCleanup(stopping._lenders.remove, profiled)
        driver = threading.Thread(target=steps)
        driver.start()
        answers = {}
        try:
            for go in iter(stops.get, None):
                answer = energiesInChild(a, b)
                answers[answer] = answers.get(answer, 0) + 1
                go.set()
        finally:
            sys.setprofile(None)
            driver.join()
        forked = ("The microstructure was being changed on another thread when this process was "
                  "forked from its parent, and cannot be used in it")
        self.assertEqual(set(answers) - set([repr((2.0, 50.0)), forked]), set(), answers)
        self.assertGreater(answers[repr((2.0, 50.0))], 100, answers)

    def test_two_analyses_of_one_mesh_each_answer_from_their_own_conditions(self):
        sample = zemtest.unitCube(self, 2)[0]
        for name, (property, field, equation, c) in sorted(PHYSICS.items()):
            material = Material(self.id() + name, [property])
            material.assignToAllPixels(sample)
            for order in ORDERS:
                mesh = meshOf(self.grid(sample, 2))
                analyses = dict((each, Analysis(mesh, [(field, equation)])) for each in "abt")
                expected = dict((each, c * value ** 2) for each, value in VALUES.items())
                expected["t"] = FORCE ** 2 / c
                energies, solved = [], set()
                for step in order.split(", "):
                    which, action = step.split()
                    analysis = analyses[which]
                    if action == "fix" and which == "t":
                        tieEnd(analysis, field, FORCE)
                    elif action == "fix":
                        fixEnds(analysis, field, VALUES[which])
                    elif action == "solve":
                        # A solve again starts from the analysis's own solution, which it keeps.
                        iterations = analysis.solve(1e-12).iterations
                        self.assertEqual(iterations > 0, which not in solved, (name, order))
                        solved.add(which)
                    elif action == "energy":
                        energies.append((which, round(analysis.energy(), 9)))
                    else:
                        getattr(analysis, action)()
                self.assertEqual(energies, [(which, expected[which]) for which, _ in energies],
                                 (name, order))

    def test_a_subproblem_is_one_analysiss_at_a_time(self):
        # Each numbers it for its own unknowns: a second numbering left the first with a system of
        # another size than its values ("Expected 468 values, got 117").
        sample = zemtest.unitCube(self, 2)[0]
        material = Material(self.id(), [PHYSICS["heat"][0], PHYSICS["elasticity"][0]])
        material.assignToAllPixels(sample)
        mesh = meshOf(self.grid(sample, 2))
        subproblem = entiremeshsubproblem.CEntireMeshSubProblem()
        heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)], subproblem)
        fixEnds(heat, problem.Temperature, 1.0)
        with self.assertRaisesText(zemerror.ErrUserError,
                                   "The subproblem is another analysis's, which numbers it for its "
                                   "own unknowns: give each analysis a subproblem of its own"):
            Analysis(mesh, [(problem.Displacement, problem.Force_Balance)], subproblem)
        heat.solve(1e-12)
        self.assertAlmostEqual(heat.energy(), 2.0, 9)
        elasticity = Analysis(mesh, [(problem.Displacement, problem.Force_Balance)])
        fixEnds(elasticity, problem.Displacement, 1.0)
        elasticity.solve(1e-12)
        self.assertAlmostEqual(elasticity.energy(), -2.0, 9)
        self.assertAlmostEqual(heat.energy(), 2.0, 9)
        del heat
        again = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)], subproblem)
        fixEnds(again, problem.Temperature, 1.0)
        again.solve(1e-12)
        self.assertAlmostEqual(again.energy(), 2.0, 9)

    def test_values_written_into_the_mesh_directly_stay_until_another_analysis_puts_its_own(self):
        sample = zemtest.unitCube(self, 2)[0]
        material = Material(self.id(), [PHYSICS["heat"][0]])
        material.assignToAllPixels(sample)
        mesh = meshOf(self.grid(sample, 2))
        temperature = problem.Temperature
        a, b = [Analysis(mesh, [(temperature, problem.Heat_Eqn)]) for _ in range(2)]
        fixEnds(a, temperature, 1.0)
        a.solve(1e-12)
        middle = a.funcnodes(lambda position: position == (0.5, 0.5, 0.5))[0]
        temperature.setvalue(mesh, middle, 0, 7.0)
        self.assertGreater(a.energy(), 2.0)  # the user's value, which a solve would smooth
        fixEnds(b, temperature, 5.0)
        self.assertEqual(temperature.value(mesh, middle, 0), 0.0)  # b's, which it never solved
        a.solve(1e-12)
        self.assertAlmostEqual(temperature.value(mesh, middle, 0), 0.5, 10)


class Callbacks(zemtest.TestCase):
    """What an operation's own callbacks do to the objects that it uses."""

    def fresh(self):
        """A new cube of copper (k = 2) with its analysis, held at 0 and 1; and the changes to
        make to it, by name, each with the energy once it is made outside any operation."""
        name = "%s %d" % (self.id(), len(self._cleanups))
        self.sample = Microstructure(name, (2, 2, 2), (1.0, 1.0, 1.0))
        self.addCleanup(self.sample.destroy)
        self.copper = Material(name, [properties.isotropicConductivity("k", 2.0)])
        self.copper.assignToAllPixels(self.sample)
        steel = Material(name + " steel", [properties.isotropicConductivity("k", 4.0)])
        self.skeleton = self.grid(self.sample, 2)
        self.mesh = meshOf(self.skeleton)
        self.heat = Analysis(self.mesh, [(problem.Temperature, problem.Heat_Eqn)])
        fixEnds(self.heat, problem.Temperature, 1.0)
        other = Analysis(self.mesh, [(problem.Temperature, problem.Heat_Eqn)])
        deputy = self.skeleton.deputyCopy()
        # the voxels of y >= 1/2, which give the halves side by side k = (2 + 4) / 2
        upper = [iPoint(x, 1, z) for x in range(2) for z in range(2)]
        conductivity = properties.isotropicConductivity
        return {
            "new properties": (lambda: self.copper.setProperties([conductivity("k", 3.0)]), 3.0),
            "a refresh": (lambda: (steel.assignToPixels(self.sample, upper),
                                   self.mesh.refreshMaterials(self.skeleton)), 3.0),
            "an element's refresh": (lambda: (steel.assignToAllPixels(self.sample),
                                              self.mesh.getElement(0).refreshMaterial(self.skeleton)),
                                     None),
            # A nested operation's worker is nested in the step too.
            "an element's refresh through stopping, from a deputy": (
                lambda: (steel.assignToAllPixels(self.sample),
                         stopping.run(self.mesh.getElement(0).refreshMaterial, deputy)), None),
            "a refresh through stopping": (lambda: (steel.assignToPixels(self.sample, upper),
                                                    stopping.run(self.mesh.refreshMaterials,
                                                                 self.skeleton)), 3.0),
            "a rename": (lambda: self.copper.rename(name + " renamed"), 2.0),
            "an assemble through stopping": (lambda: stopping.run(self.heat.assemble), 2.0),
            "an assemble": (self.heat.assemble, 2.0),
            "a solve": (lambda: self.heat.solve(1e-12), 2.0),
            "another analysis of the mesh": (other.energy, 2.0),
        }

    def test_a_change_from_a_progress_of_the_operation_raises_that_its_objects_are_busy(self):
        # The progress's first report, on the operation's worker, ends the operation with the
        # error; the objects are as they were, and the change made afterwards is seen.
        steps = [("assemble", lambda: self.heat.assemble()),
                 ("solve", lambda: self.heat.solve(1e-12))]
        for name in sorted(self.fresh()):
            for step, run in steps:
                change, after = self.fresh()[name]
                seen = []

                def once(id):
                    switchboard.unsubscribe("new progress", once)
                    seen.append(id)
                    change()

                switchboard.subscribe("new progress", once)
                try:
                    with self.assertRaises(zemerror.ErrUserError) as caught:
                        run()
                finally:
                    if not seen:
                        switchboard.unsubscribe("new progress", once)
                self.assertIn(BUSY, str(caught.exception), (name, step))
                solved = self.heat.solve(1e-12)
                self.assertGreater(solved.iterations, 0, (name, step))
                self.assertAlmostEqual(self.heat.energy(), 2.0, 9, (name, step))
                if after is not None:
                    change()
                    self.heat.solve(1e-12)
                    self.assertAlmostEqual(self.heat.energy(), after, 9, (name, step))

    def test_a_change_from_a_watcher_that_the_waiting_thread_calls_raises_there(self):
        # The operation goes on with its objects as they were, and solves.
        for name in sorted(self.fresh()):
            change = self.fresh()[name][0]
            outcomes = []

            def watcher():
                # (once: a nested operation's wait calls the watchers too)
                if not outcomes:
                    outcomes.append(None)
                    try:
                        change()
                        outcomes[0] = "changed"
                    except zemerror.ErrUserError as error:
                        outcomes[0] = str(error)

            stopping.watch(watcher)
            try:
                solved = self.heat.solve(1e-12)
            finally:
                stopping.unwatch(watcher)
            self.assertEqual(len(outcomes), 1, name)
            self.assertIn(BUSY, outcomes[0], name)
            self.assertGreater(solved.iterations, 0, name)
            self.assertAlmostEqual(self.heat.energy(), 2.0, 9, name)

    def test_reads_from_a_progress_of_the_operation_go_on_and_from_the_waiting_thread_are_busy(self):
        # The operation's worker waits for its progress's callback, so that caches which a query
        # fills meanwhile are whole before the step reads them; the waiting thread's watcher runs
        # beside the worker, where they would change under it. A new mesh is no step's.
        self.fresh()
        subproblem = self.heat.subproblem
        reads = [subproblem.nelements, subproblem.nfuncnodes, self.skeleton.nnodes,
                 lambda: len(self.heat.funcnodes(onPlane(0, 1.0))),
                 lambda: meshOf(self.skeleton).nelements()]
        expected = [read() for read in reads]
        for step, run in [("assemble", self.heat.assemble),
                          ("solve", lambda: self.heat.solve(1e-12))]:
            seen = []

            def once(id):
                switchboard.unsubscribe("new progress", once)
                seen.append([read() for read in reads])

            switchboard.subscribe("new progress", once)
            run()
            self.assertEqual(seen, [expected], step)
        outcomes = []

        def watcher():
            if not outcomes:
                try:
                    subproblem.nelements()
                    outcomes.append("ran")
                except zemerror.ErrUserError as error:
                    outcomes.append(str(error))

        stopping.watch(watcher)
        try:
            self.heat.solve(1e-12)
        finally:
            stopping.unwatch(watcher)
        self.assertIn(BUSY, outcomes[0])
        self.assertAlmostEqual(self.heat.energy(), 2.0, 9)

    def test_a_mesh_dropped_from_a_progress_of_the_operation_goes_when_the_operation_ends(self):
        # Freed at once, it could be what the step reads; refused, it would never go.
        self.fresh()
        for step, run in [("assemble", self.heat.assemble),
                          ("solve", lambda: self.heat.solve(1e-12))]:
            count = femesh.get_globalFEMeshCount()
            dropped, during = [meshOf(self.skeleton)], []

            def once(id):
                switchboard.unsubscribe("new progress", once)
                del dropped[:]
                during.append(femesh.get_globalFEMeshCount())

            switchboard.subscribe("new progress", once)
            run()
            self.assertEqual(during, [count + 1], step)
            self.assertEqual(femesh.get_globalFEMeshCount(), count, step)
        self.assertAlmostEqual(self.heat.energy(), 2.0, 9)

    def test_voxels_given_another_material_during_an_operation_change_no_element(self):
        # The microstructure is not the analysis's: its elements keep their materials until a
        # refresh.
        self.fresh()
        steel = Material(self.id() + " steel", [properties.isotropicConductivity("k", 4.0)])

        def assign(id):
            switchboard.unsubscribe("new progress", assign)
            steel.assignToAllPixels(self.sample)

        switchboard.subscribe("new progress", assign)
        self.heat.solve(1e-12)
        self.assertAlmostEqual(self.heat.energy(), 2.0, 9)
        self.mesh.refreshMaterials(self.skeleton)
        self.heat.solve(1e-12)
        self.assertAlmostEqual(self.heat.energy(), 4.0, 9)


class VoxelSubproblem(zemtest.TestCase):
    def test_a_change_of_its_voxels_from_a_progress_of_a_groups_analysis_is_busy(self):
        # The elements of a group's subproblem are chosen by their voxels at each step, which
        # holds them; the subproblem here is the upper half of a copper cube, of energy 1.
        name = self.id()
        sample = Microstructure(name, (2, 2, 2), (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        copper = Material(name, [properties.isotropicConductivity("k", 2.0)])
        steel = Material(name + " steel", [properties.isotropicConductivity("k", 4.0)])
        copper.assignToAllPixels(sample)
        upper = [iPoint(x, 1, z) for x in range(2) for z in range(2)]
        group = sample.getGroup("upper")[0]
        group.addPixels(upper)
        skeleton = self.grid(sample, 2)
        heat = Analysis(meshOf(skeleton), [(problem.Temperature, problem.Heat_Eqn)],
                        pixelgroupsubproblem.CPixelGroupSubProblem("upper"))
        fixEnds(heat, problem.Temperature, 1.0)
        changes = {
            "a group's voxels": group.clear,
            "a group's name": lambda: group.rename("lower"),
            "a material's voxels": lambda: steel.assignToPixels(sample, upper),
            "a material's voxels through stopping": lambda: stopping.run(steel.assignToPixels,
                                                                         sample, upper),
            "a group's voxels through two operations": lambda: stopping.run(stopping.run,
                                                                            group.clear),
            "a new group": lambda: sample.getGroup("new"),
            "a group's removal": lambda: sample.removeGroup("upper"),
            "a recategorize": sample.recategorize,
            "a named active area": lambda: sample.activeArea.named_clone("area"),
        }
        for change, call in sorted(changes.items()):
            def once(id):
                switchboard.unsubscribe("new progress", once)
                call()

            switchboard.subscribe("new progress", once)
            with self.assertRaises(zemerror.ErrUserError) as caught:
                heat.solve(1e-12)
            self.assertIn(BUSY, str(caught.exception), change)
            self.assertEqual(sample.groupNames(), ["upper"], change)
            heat.solve(1e-12)
            self.assertAlmostEqual(heat.energy(), 1.0, 9, change)

        # What only reads them goes on, the skeleton's and the subproblem's queries that bring
        # caches up to date included, as a search by a point does of the skeleton's locators; a
        # mesh dropped meanwhile goes once the step ends.
        subproblem = heat.subproblem
        reads = [lambda: sample.getGroup("upper")[1], lambda: len(sample.findGroup("upper")),
                 sample.nCategories, skeleton.nnodes, skeleton.getHomogeneityIndex,
                 lambda: tuple(skeleton.nearestNode((0.4, 0.6, 0.4)).position()),
                 lambda: skeleton.enclosingElement((0.4, 0.6, 0.4)).volume(),
                 subproblem.nelements, lambda: len(heat.funcnodes())]
        expected = [read() for read in reads]
        count = femesh.get_globalFEMeshCount()
        dropped, seen = [meshOf(skeleton)], []

        def readsAndDrops(id):
            switchboard.unsubscribe("new progress", readsAndDrops)
            seen.append([read() for read in reads])
            del dropped[:]

        switchboard.subscribe("new progress", readsAndDrops)
        heat.solve(1e-12)
        self.assertEqual(seen, [expected])
        self.assertEqual(femesh.get_globalFEMeshCount(), count)
        self.assertAlmostEqual(heat.energy(), 1.0, 9)


    def test_a_group_made_from_a_progress_is_busy_only_where_the_step_chooses_by_groups(self):
        # The whole mesh's step reads its elements' materials, and no group; a group's step reads
        # the groups, which a new one changes. Both find an existing group. Energies of the whole
        # copper cube and of its upper half, between 0 and 1.
        upper = [iPoint(x, 1, z) for x in range(2) for z in range(2)]
        steps = [("the whole mesh", None, 2.0, ["new", "upper"]),
                 ("a group", "upper", 1.0, BUSY)]
        for name, group, energy, expected in steps:
            sample = Microstructure(self.id() + name, (2, 2, 2), (1.0, 1.0, 1.0))
            self.addCleanup(sample.destroy)
            copper = Material(self.id() + name, [properties.isotropicConductivity("k", 2.0)])
            copper.assignToAllPixels(sample)
            sample.getGroup("upper")[0].addPixels(upper)
            subproblem = group and pixelgroupsubproblem.CPixelGroupSubProblem(group)
            heat = Analysis(meshOf(self.grid(sample, 2)), [(problem.Temperature,
                                                             problem.Heat_Eqn)], subproblem)
            fixEnds(heat, problem.Temperature, 1.0)
            found = []

            def once(id):
                switchboard.unsubscribe("new progress", once)
                found.append(sample.getGroup("upper")[1])
                try:
                    sample.getGroup("new")
                except zemerror.ErrUserError as error:
                    found.append(str(error))

            switchboard.subscribe("new progress", once)
            try:
                heat.solve(1e-12)
            except zemerror.ErrUserError as error:
                found.append(str(error))
            self.assertEqual(found[0], False, name)
            if expected == BUSY:
                self.assertIn(BUSY, found[1], name)
                self.assertEqual(sample.groupNames(), ["upper"], name)
                heat.solve(1e-12)
            else:
                self.assertEqual(sorted(sample.groupNames()), expected, name)
            self.assertAlmostEqual(heat.energy(), energy, 9, name)

    def test_a_groups_analysis_answers_for_the_elements_that_it_was_made_for_or_says_so(self):
        # The upper half of a copper cube has the energy 1 between its ends, the whole cube 2. Each
        # change is made between steps, to the group of an analysis that has solved; `again` is the
        # energy of that analysis afterwards, or None where it must be made anew, and `new` that of
        # a new analysis of the group.
        name = self.id()
        sample = Microstructure(name, (2, 2, 2), (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        copper = Material(name, [properties.isotropicConductivity("k", 2.0)])
        copper.assignToAllPixels(sample)
        upper = [iPoint(x, 1, z) for x in range(2) for z in range(2)]
        lower = [iPoint(x, 0, z) for x in range(2) for z in range(2)]
        skeleton = self.grid(sample, 2)
        mesh = meshOf(skeleton)
        group = sample.getGroup("half")[0]
        empty = (zemerror.ErrSetupError, "No element of the subproblem has a material")
        changes = [
            ("grown", lambda: group.addPixels(lower), None, 2.0),
            ("grown and refreshed", lambda: (group.addPixels(lower),
                                             mesh.refreshMaterials(skeleton)), None, 2.0),
            ("emptied", group.clear, None, empty),
            ("refilled", lambda: (group.clear(), group.addPixels(upper)), 1.0, 1.0),
            ("moved", lambda: (group.clear(), group.addPixels(lower)), None, 1.0),
            ("another group filled", lambda: sample.getGroup("other")[0].addPixels(lower), 1.0,
             1.0),
        ]

        def analysis():
            heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)],
                            pixelgroupsubproblem.CPixelGroupSubProblem("half"))
            fixEnds(heat, problem.Temperature, 1.0)
            heat.solve(1e-12)
            return heat.energy()

        for change, make, again, new in changes:
            group.clear()
            group.addPixels(upper)
            heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)],
                            pixelgroupsubproblem.CPixelGroupSubProblem("half"))
            fixEnds(heat, problem.Temperature, 1.0)
            heat.solve(1e-12)
            self.assertAlmostEqual(heat.energy(), 1.0, 9, change)
            make()
            steps = [heat.energy, lambda: heat.solve(1e-12),
                     lambda: fixEnds(heat, problem.Temperature, 1.0), heat.funcnodes]
            for step in steps:
                if again is None:
                    with self.assertRaises(zemerror.ErrSetupError) as caught:
                        step()
                    self.assertIn("The subproblem's elements have changed since the analysis was "
                                  "made", str(caught.exception), change)
            if again is not None:
                self.assertAlmostEqual(heat.energy(), again, 9, change)
            if isinstance(new, tuple):
                with self.assertRaises(new[0]) as caught:
                    analysis()
                self.assertEqual(str(caught.exception), new[1], change)
            else:
                self.assertAlmostEqual(analysis(), new, 9, change)
            mesh.refreshMaterials(skeleton)


class BadArguments(zemtest.TestCase):
    def test_the_calls_that_hold_their_objects_raise_the_bindings_type_errors(self):
        sample = zemtest.unitCube(self, 2)[0]
        material = Material(self.id(), [PHYSICS["heat"][0]])
        mesh = meshOf(self.grid(sample, 2))
        element = mesh.getElement(0)
        group = sample.getGroup("group")[0]
        calls = [
            ("assignToPixels", lambda: material.assignToPixels(), "takes exactly 3 arguments"),
            ("assignToAllPixels", lambda: material.assignToAllPixels(), "takes exactly 2"),
            ("removeMaterialFromPixels", lambda: cmaterial.removeMaterialFromPixels(),
             "takes exactly"),
            ("removeAllMaterials", lambda: cmaterial.removeAllMaterials(None),
             "Expected _CMicrostructure_p"),
            ("refreshMaterials", lambda: mesh.refreshMaterials(None),
             "argument 2 of FEMesh_refreshMaterials. Expected _CSkeletonBase_p"),
            ("refreshMaterials", lambda: mesh.refreshMaterials(), "takes exactly 2"),
            ("refreshMaterial", lambda: element.refreshMaterial(None),
             "argument 2 of Element_refreshMaterial. Expected _CSkeletonBase_p"),
            ("addPixels", lambda: group.addPixels(), "takes exactly 2"),
            ("autogroup", lambda: autogroupMP.autogroup(None, None, "group"),
             "argument 1 of autogroup. Expected _CMicrostructure_p"),
        ]
        for name, call, text in calls:
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertIn(text, str(caught.exception), name)


# What the children below begin with: the copper cube of heatcube, 4 voxels a side in 2 cells, steel
# beside it, and the voxels of its halves y >= 1/2 and y < 1/2.
CUBE = """
import threading
import radare
from analyses_test import meshOf, fixEnds
from heatcube import conductingCube
from holds_test import inThreads
from radare.common import holds
from radare.common.primitives import iPoint
from radare.engine import problem, properties
from radare.engine.analysis import Analysis
from radare.engine.materialmanager import Material
from radare.SWIG.engine import pixelgroupsubproblem

radare.start()
skeleton, (sample, copper) = conductingCube(4, 2)
steel = Material("steel", [properties.isotropicConductivity("k", 4.0)])
upper = [iPoint(x, y, z) for x in range(4) for y in range(2, 4) for z in range(4)]
lower = [iPoint(x, y, z) for x in range(4) for y in range(2) for z in range(4)]
"""

# What they end with: their analysis, `heat`, assembled, solved and asked for its energy, round
# after round, on one thread while change(turn) makes a change at each turn on another; they print
# the energies that it saw, and whether any change was made.
ROUNDS = """
done = threading.Event()

def solves():
    try:
        energies = set()
        for _ in range(%(rounds)d):
            heat.assemble()
            heat.solve(1e-12)
            energies.add(round(heat.energy(), 9))
        return energies
    finally:
        done.set()

def changes():
    turn = 0
    while not done.is_set():
        change(turn)
        turn += 1
    return turn

energies, turns = inThreads(solves, changes)
print sorted(energies), turns > 0
del heat
skeleton.destroy()
"""

# A child that gives the upper voxels steel and copper by turns, and refreshes the mesh's
# materials; each energy is that of copper alone (2) or of the halves side by side (3).
REFRESHES = CUBE + """
mesh = meshOf(skeleton)
heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
fixEnds(heat, problem.Temperature, 1.0)

def change(turn):
    (steel if turn %% 2 == 0 else copper).assignToPixels(sample, upper)
    if turn %% 3 == 0:  # element by element, as one change
        with holds.held([holds.meshKey(mesh)]):
            for index in range(mesh.nelements()):
                mesh.getElement(index).refreshMaterial(skeleton)
    else:
        mesh.refreshMaterials(skeleton)
""" + ROUNDS

# A child that changes the voxels of the group that chooses the elements of its subproblem, the
# upper half, those of other groups, and the materials of the voxels outside it; each energy is
# that of the upper half of copper (1).
GROUPS = CUBE + """
group = sample.getGroup("upper")[0]
group.addPixels(upper)
heat = Analysis(meshOf(skeleton), [(problem.Temperature, problem.Heat_Eqn)],
                pixelgroupsubproblem.CPixelGroupSubProblem("upper"))
fixEnds(heat, problem.Temperature, 1.0)

def change(turn):
    if turn %% 4 == 0:  # as one change
        with holds.held([holds.microstructureKey(sample)]):
            group.clear()
            group.addPixels(upper)
    elif turn %% 4 == 1:
        (steel if turn %% 8 == 1 else copper).assignToPixels(sample, lower)
    elif turn %% 4 == 2:
        sample.getGroup("spare")[0].addPixels(lower[:turn %% 5 + 1])
        sample.removeGroup("spare")
    else:
        group.rename("top")
        group.rename("upper")
        sample.recategorize()
""" + ROUNDS


class Threads(zemtest.TestCase):
    def energiesOfRuns(self, child, rounds, runs):
        """The energies that each run of the child saw, which must end well and make changes."""
        seen = set()
        for run in range(runs):
            outcome = limited.run(child % dict(rounds=rounds), timeout=600)
            self.assertEqual(outcome.status, 0, (run, outcome.err))
            energies, changed = outcome.out.split("] ")
            self.assertEqual(changed.strip(), "True", run)
            seen.update(eval(energies + "]"))
        return seen

    def test_voxels_given_other_materials_and_refreshes_beside_assemblies_and_solves(self):
        rounds, runs = (40, 2) if limited.SANITIZED else (300, 6)
        self.assertLessEqual(self.energiesOfRuns(REFRESHES, rounds, runs), {2.0, 3.0})

    def test_the_voxels_of_a_subproblems_group_changed_beside_assemblies_and_solves(self):
        rounds, runs = (40, 2) if limited.SANITIZED else (300, 4)
        self.assertEqual(self.energiesOfRuns(GROUPS, rounds, runs), {1.0})

if __name__ == "__main__":
    zemtest.main()
