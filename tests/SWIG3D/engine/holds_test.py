"""Two threads that drive one skeleton, mesh or analysis at once: each operation waits for the
other's to end, so both get the answers of one thread alone, and neither crashes. Where waiting
could never end, one of them says that the objects are busy instead."""
import gc
import os
import random
import signal
import sys
import thread
import threading
import time
import unittest

import limited
import zemtest
from heatcube import heatAnalysis
from radare.SWIG.common import lock, progress, threadstate, threadstate_mod, zemerror
from radare.SWIG.engine import crefine, crefinementcriterion as criteria, cskeleton2
from radare.SWIG.engine import cskeletonface, cskeletonnode2, cskeletonsegment, edgeset, femesh
from radare.SWIG.engine import cskeletonnode2_mod, cskeletonselectable, femesh_mod, masterelement
from radare.SWIG.engine import meshdatacache
from radare.SWIG.engine.elements import tet10
from radare.SWIG.engine import zemerror2
from radare.common import holds, stopping, switchboard
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import problem, properties
from radare.engine.materialmanager import Material, getMaterial
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier, rationalize

# Each run of two threads goes through this many rounds in each, and is made this many times.
ROUNDS, RUNS = 4, 6
# What a change from a callback of a call, or of a step, that reads what it changes raises.
CALL_BUSY = "is running, and this one was started from it"

# A child that races a change of the cube's material, made by `change`, against another thread's
# rounds, each of which assembles, solves and asks for the energy of the analysis (of a new one if
# `fresh`); it prints the energies of a run without the change, then those of each run, and a crash
# ends it.
RACE = """
import random, threading, time
import radare
from heatcube import conductingCube, heatAnalysis
from holds_test import inThreads
from radare.engine import properties

radare.start()

def unchanged(kept, done):
    pass

def dropped(kept, done):
    time.sleep(random.uniform(0, 0.02))
    del kept[:]  # the last of the user's references to the material

def renamed(kept, done):
    # and given new properties of the same conductivity, which free the old ones
    kept[1].rename("brass")
    while not done.is_set():
        kept[1].setProperties([properties.isotropicConductivity("k", 2.0)])

def renaming(kept, done):
    while not done.is_set():
        kept[1].rename("brass" if kept[1].name() == "copper" else "copper")

def race(change, fresh):
    skeleton, kept = conductingCube(8, 4)
    kept, analyses, done = list(kept), [heatAnalysis(skeleton)], threading.Event()

    def rounds():
        try:
            for _ in range(%(rounds)d):
                if fresh:
                    analyses[:] = [heatAnalysis(skeleton)]
                heat = analyses[0]
                heat.assemble()
                heat.solve(1e-10)
                yield heat.energy()
        finally:
            done.set()

    energies = inThreads(lambda: list(rounds()), lambda: change(kept, done))[0]
    print(repr(energies))
    del analyses[:], kept[:]
    skeleton.destroy()

race(unchanged, %(fresh)s)
for _ in range(%(runs)d):
    race(%(change)s, %(fresh)s)
"""

# Children of fork made while one thread of the parent solves an analysis and another refines a
# skeleton, over and over. Each child first runs a small analysis and refinement of its own on a
# thread that it starts, which may get the identity of one of those threads; then it either uses
# the parent's analysis and skeleton and prints what came of it ("use"), or only exits through
# sys.exit with them alive ("exit"). A child that waits is ended by its alarm. The parent prints
# each child's exit status.
FORKS = """
import os, signal, sys, threading, time
import radare
from heatcube import conductingCube, heatAnalysis
from holds_test import _refinement
from radare.SWIG.common import threadstate, zemerror
from radare.SWIG.engine import cskeleton2, zemerror2
from radare.common.microstructure import Microstructure
from radare.engine import properties
from radare.engine.materialmanager import Material
from radare.engine.skeletonmodifier import SkeletonStage, applyModifier

radare.start()
def grid(sample, n):
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    skeleton.createPointGrid(n, n, n)
    skeleton.createTetra(cskeleton2.Arrangement("middling"), n, n, n)
    return skeleton

skeleton, kept = conductingCube(8, 4)
busy = heatAnalysis(skeleton)
busy.assemble()
stage = SkeletonStage.start(grid(kept[0], 2))
running = [threading.Event(), threading.Event()]

def forEver(index, work):
    def loop():
        threadstate.ZEMThreadState().thisown = 0  # the thread's for good
        while True:
            running[index].set()
            work()
    worker = threading.Thread(target=loop)
    worker.daemon = True
    worker.start()

def solving():
    try:
        busy.solve(1e-300, 300)
    except zemerror2.ErrConvergenceFailure:
        pass

forEver(0, solving)
forEver(1, lambda: applyModifier(stage, _refinement()).skeleton.destroy())
for each in running:
    each.wait()

def outcome(work):
    try:
        work()
        return "used"
    except zemerror.ErrUserError as error:
        return "refused: %%s" %% error

def child(end, number):
    signal.alarm(30)
    done = []
    def small():
        state = threadstate.ZEMThreadState()
        sample = Microstructure("small %%d" %% number, (4, 4, 4), (1.0, 1.0, 1.0))
        brass = Material("brass %%d" %% number, [properties.isotropicConductivity("k", 1.0)])
        brass.assignToAllPixels(sample)
        own = grid(sample, 2)
        heat = heatAnalysis(own)
        heat.solve(1e-8)
        applyModifier(SkeletonStage.start(own), _refinement())
        done.append(brass)
    mine = threading.Thread(target=small)
    mine.start()
    mine.join()
    if not done:
        os._exit(2)
    if end == "exit":
        sys.exit(0)
    print outcome(lambda: busy.solve(1e-8))
    print outcome(lambda: applyModifier(stage, _refinement()))
    sys.stdout.flush()
    os._exit(0)

for number in range(%(children)d):
    time.sleep(0.01 * (number %% 7))
    pid = os.fork()
    if pid == 0:
        try:
            child("%(end)s", number)
        except SystemExit:  # which ends the child as the interpreter ends
            raise
        except BaseException:
            os._exit(1)
    status = os.waitpid(pid, 0)[1]
    print "ended", status
    sys.stdout.flush()
os._exit(0)
"""


def inThreads(*works):
    """What each work returns, run at once on threads of their own, each with a thread state, as the
    application's threads have; the first exception is raised."""
    outcomes = [None] * len(works)
    start = threading.Event()

    def run(index):
        state = threadstate.ZEMThreadState()
        start.wait()
        try:
            outcomes[index] = (True, works[index]())
        except Exception:
            outcomes[index] = (False, sys.exc_info())
        finally:
            state.thisown = 0
            threadstate_mod.delete_ZEMThreadState(state)

    threads = [threading.Thread(target=run, args=(index,)) for index in range(len(works))]
    for each in threads:
        each.start()
    start.set()
    for each in threads:
        each.join()
    for ok, outcome in outcomes:
        if not ok:
            raise outcome[0], outcome[1], outcome[2]
    return [outcome for _, outcome in outcomes]


class Drivers(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (8, 8, 8), (1.0, 1.0, 1.0))
        self.copper = Material(self.id(), [properties.isotropicConductivity("k", 2.0)])
        self.copper.assignToAllPixels(self.sample)
        self.skeleton = self.grid(self.sample, 4)
        self.stage = SkeletonStage.start(self.skeleton)

    def refined(self):
        refine = crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)
        result = applyModifier(self.stage, refine).skeleton
        # The check reads, and the destruction changes, the stage's objects, the parents of the
        # result's, which the other thread's refinement gives children meanwhile: they are no
        # operation of the drivers, and so they hold the skeleton themselves.
        with holds.held([holds.skeletonKey(result)]):
            try:
                return (result.nnodes(), result.nelements(), zemtest.brokenInvariants(result),
                        repr(result.getHomogeneityIndex()))
            finally:
                result.destroy()

    def rounds(self, heat):
        """Each round assembles, solves and refines; its answers, every bit of them."""
        answers = []
        for _ in range(ROUNDS):
            heat.assemble()
            solved = heat.solve(1e-10)
            answers.append((solved.iterations, repr(solved.residual), repr(heat.energy()))
                           + self.refined())
        return answers

    def test_two_threads_that_assemble_solve_and_refine_get_the_answers_of_one(self):
        # The rounds of both threads take turns, in an order that varies: all together they are
        # the rounds of one thread that does them all.
        alone = heatAnalysis(self.skeleton)
        expected = sorted(self.rounds(alone) + self.rounds(alone))
        for run in range(RUNS):
            heat = heatAnalysis(self.skeleton)
            first, second = inThreads(lambda: self.rounds(heat), lambda: self.rounds(heat))
            self.assertEqual(sorted(first + second), expected, run)

    def test_two_threads_may_make_use_of_and_question_one_analysis_at_once(self):
        heat = heatAnalysis(self.skeleton)
        for _ in range(2):  # and each solve after the first starts from the solution
            heat.assemble()
            solved = heat.solve(1e-10)
        energy, nodes = heat.energy(), len(heat.funcnodes())

        def resolve():
            return [(heat.assemble(), heat.solve(1e-10).residual)[1] for _ in range(ROUNDS)]

        def question():
            # A second analysis of the same mesh, and the conditions that the first holds to.
            answers = []
            for _ in range(ROUNDS):
                heatAnalysis(self.skeleton)
                heat.fix(problem.Temperature, 0, lambda position: position[0] == 0.0, 0.0)
                answers.append((len(heat.funcnodes()), repr(heat.energy())))
            return answers

        for run in range(RUNS):
            residuals, answers = inThreads(resolve, question)
            self.assertEqual(residuals, [solved.residual] * ROUNDS, run)
            self.assertEqual(answers, [(nodes, repr(energy))] * ROUNDS, run)

    def test_a_material_given_its_properties_again_while_another_thread_solves_with_it(self):
        # They stay prepared, so that every solve has the serial answer.
        heat = heatAnalysis(self.skeleton)
        for _ in range(2):  # and each solve after the first starts from the solution
            heat.assemble()
            heat.solve(1e-10)
        energy = heat.energy()

        solved = threading.Event()

        def solves():
            try:
                return [(heat.assemble(), heat.solve(1e-10), heat.energy())[2]
                        for _ in range(ROUNDS)]
            finally:
                solved.set()

        def again():
            while not solved.is_set():
                self.copper.setProperties(self.copper.properties)

        for run in range(RUNS):
            solved.clear()
            self.assertEqual(inThreads(solves, again)[0], [energy] * ROUNDS, run)

    def test_a_material_dropped_or_renamed_while_another_thread_assembles_and_solves(self):
        # The analysis keeps its material, and holds it by what it is rather than by its name.
        for change, fresh in [("dropped", False), ("renamed", False), ("renaming", True)]:
            child = limited.run(RACE % dict(rounds=ROUNDS, runs=RUNS, change=change, fresh=fresh))
            alone = child.out.splitlines()[:1]
            self.assertEqual((child.status, child.out.splitlines()), (0, alone * (RUNS + 1)),
                             (change, fresh, child.err))

    def test_children_of_fork_neither_wait_for_the_parents_threads_nor_use_what_they_changed(self):
        _skipChildrenThatStartThreads(whileOthersAllocate=True)
        # The parent's threads held the mesh, or the skeleton, at most forks: a child refuses
        # those, and uses those that were free, and the material, which a solve only reads.
        refusals = set(["refused: The microstructure was being changed on another thread when "
                        "this process was forked from its parent, and cannot be used in it"])
        # Where no fork of a run of children came while a parent's thread was in a call (one in six
        # runs at a load of 29), the children are forked again, up to three runs in all.
        for end, children, runs in [("use", 12, 3), ("exit", 40, 1)]:
            seen = set()
            for _ in range(runs):
                child = limited.run(FORKS % dict(end=end, children=children), timeout=600)
                lines = child.out.splitlines()
                ended = [line for line in lines if line.startswith("ended")]
                self.assertEqual((child.status, ended), (0, ["ended 0"] * children),
                                 (end, child.out, child.err))
                used = set(line for line in lines if not line.startswith("ended"))
                self.assertLessEqual(used, refusals | set(["used"]), (end, child.err))
                seen |= used
                if seen & refusals:
                    break
            if end == "use":
                self.assertTrue(seen & refusals, child.out)

    def test_two_threads_that_modify_one_skeleton_get_the_skeletons_of_one(self):
        def copied():
            copy = rationalize(self.stage, lambda skeleton: None).skeleton
            with holds.held([holds.skeletonKey(copy)]):
                try:
                    return copy.nnodes(), copy.nelements(), zemtest.brokenInvariants(copy)
                finally:
                    copy.destroy()

        def modify():
            return [(self.refined(), copied()) for _ in range(ROUNDS)]

        expected = modify()
        for run in range(RUNS):
            self.assertEqual(inThreads(modify, modify), [expected, expected], run)


class Lifetimes(zemtest.TestCase):
    """A destroy on one thread, of what an operation of another uses, and operations that a
    modifier's callback runs through stopping on its own skeleton."""

    def setUp(self):
        self.copper = Material(self.id(), [properties.isotropicConductivity("k", 2.0)])
        self.sample = self.microstructure()

    def microstructure(self):
        """A new one, of copper, with a group."""
        sample = Microstructure("%s %d" % (self.id(), len(self._cleanups)), (8, 8, 8),
                                (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        self.copper.assignToAllPixels(sample)
        sample.getGroup("all")
        return sample

    def skeleton(self, sample=None):
        """A skeleton of 4 x 4 x 4 cubes, which the caller destroys."""
        skeleton = cskeleton2.newCSkeleton(sample or self.sample, (False, False, False))
        skeleton.createPointGrid(4, 4, 4)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 4, 4, 4)
        return skeleton

    def test_a_destroy_waits_for_the_operation_of_another_thread_that_uses_what_it_frees(self):
        # Each tells that it has ended while it still holds its objects, which the destroy may
        # take as soon as they are let go.
        def refining(stage, started, ended):
            # The callback keeps the hold for a while after the refinement, as a slower one would.
            result = applyModifier(stage, _refinement(),
                                   lambda result: (started.set(), time.sleep(0.2), ended()))
            return result.skeleton.destroy

        cases = [
            ("skeleton", lambda: SkeletonStage.start(self.skeleton()), refining,
             lambda stage: stage.skeleton.destroy()),
            ("microstructure", lambda: SkeletonStage.start(self.grid(self.microstructure(), 4)),
             refining, lambda stage: stage.skeleton.getMicrostructure().destroy()),
        ]
        for run in range(3):
            for name, make, operate, destroy in cases:
                target = make()
                started, ended, after = threading.Event(), [], []
                worker = zemtest.Worker(lambda: after.append(
                    operate(target, started, lambda: ended.append("operation"))))
                # The operation holds its objects from before its callback starts.
                while not started.wait(1e-3) and worker.is_alive():
                    pass
                self.assertTrue(started.is_set(), (name, run))
                destroy(target)
                ended.append("destroy")
                worker.finish()
                after[0]()
                self.assertEqual(ended, ["operation", "destroy"], (name, run))

    def test_a_drop_while_another_thread_holds_what_it_frees_goes_on_and_frees_it_after(self):
        # Waiting could never end where the holder waits for the dropping thread, as a solve's
        # caller waits for its worker.
        skeleton = self.grid(self.sample, 2)
        tet10.tet10_4init()
        for whole in (True, False):
            mesh = femesh.FEMesh(skeleton)
            skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
            alive = femesh.get_globalFEMeshCount()
            release, other = _heldByAnotherThread(holds.meshKey(mesh), shared=not whole)
            try:
                cycle = [mesh]
                cycle.append(cycle)
                del mesh, cycle
                gc.collect()
                self.assertEqual(femesh.get_globalFEMeshCount(), alive, whole)
            finally:
                release.set()
                other.join()
            self.assertEqual(femesh.get_globalFEMeshCount(), alive - 1, whole)

    def test_modifications_of_skeletons_of_two_microstructures_run_side_by_side(self):
        # Each waits in its callback for the other's: one after the other, the first would wait in
        # vain. (Those of one microstructure, which shares one hold, run one after the other.) The
        # microstructure is left to its first reader to categorize.
        stages = [SkeletonStage.start(self.skeleton()),
                  SkeletonStage.start(self.skeleton(self.microstructure()))]
        self.sample.recategorize()
        reached = [threading.Event() for _ in stages]
        met = []

        def meeting(index):
            def callback(result):
                reached[index].set()
                met.append(reached[1 - index].wait(10))
            return applyModifier(stages[index], _refinement(), callback)

        results = inThreads(lambda: meeting(0), lambda: meeting(1))
        self.assertEqual(met, [True, True])
        for stage in results + stages:
            stage.skeleton.destroy()

    def test_an_operation_that_a_modifier_runs_through_stopping_on_its_own_skeleton_runs(self):
        stage = SkeletonStage.start(self.skeleton())
        self.addCleanup(stage.skeleton.destroy)
        inner = []

        def refineAgain(result):
            # On the stage, which the modification holds, and with a modifier of its own.
            inner.append(stopping.run(applyModifier, stage, _refinement()).skeleton)

        outer = _endingWithin(30, lambda: applyModifier(stage, _refinement(), refineAgain))
        self.assertEqual((outer.skeleton.nnodes(), outer.skeleton.nelements()),
                         (inner[0].nnodes(), inner[0].nelements()))
        for skeleton in inner[0], outer.skeleton:
            skeleton.destroy()

    def test_operations_run_from_a_progress_of_a_call_outside_any_operation_are_that_calls(self):
        # A mesh built with no operation of the drivers around it: the call takes a chain of its
        # own, and an operation that its progress runs through stopping holds what it holds, as
        # the progress's own calls do, where in any other chain it would wait for ever. The
        # building reads the voxels, which such an operation may read and not change.
        steel = Material(self.id() + " steel", [properties.isotropicConductivity("k", 4.0)])

        def refused(change):
            try:
                return change()
            except zemerror.ErrUserError as error:
                return "busy" if CALL_BUSY in str(error) else str(error)

        runs = [("a read", self.sample.nCategories, 1),
                ("a change", lambda: refused(lambda: steel.assignToAllPixels(self.sample)), "busy"),
                ("a new group", lambda: refused(lambda: self.sample.getGroup("new")[1]), "busy"),
                ("through two operations", lambda: stopping.run(self.sample.nCategories), 1)]
        skeleton = self.skeleton()
        self.addCleanup(skeleton.destroy)
        tet10.tet10_4init()
        for name, work, expected in runs:
            outcomes = []

            def once(id):
                switchboard.unsubscribe("new progress", once)
                outcomes.append(stopping.run(work))

            def build():
                mesh = femesh.FEMesh(skeleton)
                skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
                return mesh.nelements()

            switchboard.subscribe("new progress", once)
            try:
                self.assertEqual(_endingWithin(30, build), skeleton.nelements(), name)
            finally:
                if not outcomes:
                    switchboard.unsubscribe("new progress", once)
            self.assertEqual(outcomes, [expected], name)
        self.assertEqual(self.sample.groupNames(), ["all"])

    def test_a_nested_operation_that_would_wait_for_ever_raises_that_its_objects_are_busy(self):
        # The other thread holds one object and waits for the skeleton, which the modification
        # holds while it runs, through stopping, an operation that wants the other's object.
        stage = SkeletonStage.start(self.skeleton())
        self.addCleanup(stage.skeleton.destroy)
        other = ("the other object", 8)
        has, modifying, outcomes, chains = threading.Event(), threading.Event(), [], []

        def otherThread():
            with holds.held([other]):
                chains.append(holds._chains[thread.get_ident()].number)
                has.set()
                modifying.wait()
                _heldRun([holds.skeletonKey(stage.skeleton)])

        def wantOther(result):
            has.wait()
            modifying.set()
            mine = holds._chains[thread.get_ident()].number
            while not lock._waitsOn(chains, mine):
                time.sleep(1e-3)
            try:
                stopping.run(_heldRun, [other])
            except zemerror.ErrUserError as error:
                outcomes.append(str(error))

        worker = zemtest.Worker(otherThread)
        result = _endingWithin(30, lambda: applyModifier(stage, _refinement(), wantOther))
        worker.finish()
        result.skeleton.destroy()
        self.assertEqual(outcomes, ["The other object is busy: the operation that holds it waits "
                                    "for what this one holds"])


def _skipChildrenThatStartThreads(whileOthersAllocate):
    """Skips a test whose children of fork start threads where a sanitizer cannot have them."""
    preloaded = os.environ.get("LD_PRELOAD", "")
    if "libtsan" in preloaded:
        raise unittest.SkipTest("ThreadSanitizer ends a child of a process with threads that "
                                "starts a thread")
    if whileOthersAllocate and "libasan" in preloaded:
        raise unittest.SkipTest("GCC 12's AddressSanitizer does not guard its allocator across a "
                                "fork from a process whose other threads allocate")


def _refinement():
    return crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)


def _endingWithin(seconds, work):
    """What work() returns, run on a thread of its own; fails the test if that has not ended within
    that many seconds."""
    outcome = []
    worker = zemtest.Worker(lambda: outcome.append(work()))
    worker.join(seconds)
    if worker.is_alive():
        raise AssertionError("the work did not end within %s s" % seconds)
    worker.finish()
    return outcome[0]


class Holds(zemtest.TestCase):
    def tearDown(self):
        self.assertEqual((holds._holders, holds._sharers), ({}, {}))

    def test_operations_that_would_wait_for_each_other_for_ever_raise_that_they_are_busy(self):
        # Each holds one object and then, still holding it, asks for the other's.
        left, right = ("the left object", 1), ("the right object", 2)
        has = {left: threading.Event(), right: threading.Event()}

        def crossing(mine, theirs):
            try:
                with holds.held([mine]):
                    has[mine].set()
                    has[theirs].wait()
                    with holds.held([theirs]):
                        return "done"
            except zemerror.ErrUserError as error:
                return str(error)

        outcomes = inThreads(lambda: crossing(left, right), lambda: crossing(right, left))
        busy = ["The %s object is busy: the operation that holds it waits for what this one "
                "holds" % side for side in ("right", "left")]
        self.assertIn(outcomes, [["done", busy[1]], [busy[0], "done"]])

    def test_a_material_is_held_by_what_it_is_whatever_it_is_called(self):
        copper = Material(self.id())
        key = holds.materialKey(copper)
        copper.rename(self.id() + " renamed")
        renamed = holds.materialKey(copper)
        self.assertEqual((renamed, hash(renamed)), (key, hash(key)))
        self.assertIs(getMaterial(self.id() + " renamed"), copper)
        self.assertNotEqual(holds.materialKey(Material(self.id())), key)

    def test_shared_holds_keep_out_only_whole_ones(self):
        key = ("the object", 8)
        for heldShared, wantedShared, waits in [(True, True, False), (True, False, True),
                                                 (False, True, True)]:
            release, other = _heldByAnotherThread(key, heldShared)
            try:
                took = threading.Event()
                wanted = zemtest.Worker(
                    lambda: (_heldRun(*([], [key]) if wantedShared else ([key],)), took.set()))
                self.assertEqual(took.wait(0.3 if waits else 10), not waits, (heldShared, waits))
            finally:
                release.set()
                other.join()
            wanted.finish()
            self.assertTrue(took.is_set())

    def test_an_operation_lends_its_holds_to_those_that_it_runs(self):
        key = ("the object", 3)
        with holds.held([key]):
            self.assertEqual(stopping.run(_heldRun, [key]), "ran")

    def test_an_exception_while_waiting_leaves_nothing_held(self):
        key = ("the object", 4)
        release, other = _heldByAnotherThread(key)

        def interrupt(number, frame):
            raise KeyboardInterrupt()

        previous = signal.signal(signal.SIGALRM, interrupt)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            started = time.time()
            with self.assertRaises(KeyboardInterrupt):
                _heldRun([("the second object", 5), key])
            self.assertLess(time.time() - started, 1.0)
        finally:
            signal.signal(signal.SIGALRM, previous)
            release.set()
            other.join()
        self.assertEqual(_heldRun([key]), "ran")

    def test_ctrl_cs_at_any_moment_of_steps_on_the_main_thread_leave_nothing_held(self):
        # Cheap steps, one after another: the Ctrl-Cs come as often in the records' bookkeeping as
        # in the steps themselves.
        # A hold that a Ctrl-C cut off from its `with` goes once the exception is forgotten. (A
        # Ctrl-C whose handler Python runs in a destructor is lost, which the second's bound
        # on each round allows for.)
        moments = random.Random(5)

        def interrupt(started, delay):
            started.wait()
            time.sleep(delay)
            os.kill(os.getpid(), signal.SIGINT)

        for _ in range(300):
            # Counted from the timer's start, not from the thread's: a Ctrl-C inside the start of a
            # thread, in threading's own locks, left one of them released twice.
            started = threading.Event()
            timer = threading.Thread(target=interrupt, args=(started, moments.uniform(1e-4, 2e-3)))
            try:
                timer.start()
                started.set()
                ending = time.time() + 1.0
                while time.time() < ending:
                    _heldRun([("the object", 7)])
                timer.join()  # a Ctrl-C that comes late is raised here
            except KeyboardInterrupt:
                pass
            timer.join()
            sys.exc_clear()
            self.assertEqual(holds._holders, {})
            self.assertTrue(holds._condition.acquire(False))
            holds._condition.release()

    def test_memory_that_runs_out_at_any_call_of_the_bookkeeping_leaves_nothing_held(self):
        # Each round fails the n-th call that the records' code makes, as one fails where memory runs
        # out. Whatever it left counted, another thread then takes the objects, at once: also a
        # microstructure's hold, which the libraries keep, taken with them.
        sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        outer, keys, shared = ("the outer object", 9), [
            ("the object", 10), ("the second", 11), holds.microstructureKey(sample)], [
            ("the shared object", 12)]

        def steps():
            with holds.held([outer]):
                _heldRun(keys, shared)

        for nested in (False, True):
            n, came = 0, True
            while came:
                n += 1
                came = _failingTheNthCall(steps if nested else lambda: _heldRun(keys, shared), n,
                                          inside=_heldRun.__code__ if nested else None)
                sys.exc_clear()  # and with it the frames of the failure
                other = zemtest.Worker(lambda: _heldRun([outer] + keys + shared))
                other.join(5)
                self.assertFalse(other.is_alive(), (nested, n))
                other.finish()
                self.assertEqual((holds._holders, holds._sharers), ({}, {}), (nested, n))
                self.assertNotIn(threading.current_thread().ident, holds._chains)
            self.assertGreater(n, 20)

    def test_a_child_of_fork_frees_what_others_held_and_refuses_what_they_were_changing(self):
        _skipChildrenThatStartThreads(whileOthersAllocate=False)
        # A microstructure that another thread changes, and objects that others only read.
        sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        whole = holds.microstructureKey(sample)
        read, shared = ("the material", 12), ("the skeleton", 13)
        others = [_heldByAnotherThread(whole), _heldByAnotherThread(read),
                  _heldByAnotherThread(shared, shared=True)]
        try:
            read, write = os.pipe()
            child = os.fork()
            if child == 0:
                try:
                    signal.alarm(20)
                    os.close(read)
                    outcomes = []

                    def inChild():  # on a thread that may have the identity of one of the others
                        outcomes.append((_heldRun([shared]), _heldRun([read])))
                        # held whole between calls of the libraries, and so whole
                        outcomes.append((_heldRun([whole]), sample.getGroup("forked")[1]))
                        outcomes.append(sorted(holds._holders) + sorted(holds._sharers))

                    mine = threading.Thread(target=inChild)
                    mine.start()
                    mine.join()
                    os.write(write, repr(outcomes))
                finally:
                    os._exit(0)
            os.close(write)
            with os.fdopen(read) as said:
                outcomes = said.read()
            self.assertEqual(os.waitpid(child, 0)[1], 0)
        finally:
            for release, other in others:
                release.set()
                other.join()
        self.assertEqual(outcomes, repr([("ran", "ran"), ("ran", True), []]))

    def test_destructors_that_a_collection_in_the_bookkeeping_runs_do_their_part_after_it(self):
        # Any allocation may collect garbage, and so run destructors, such as a mesh's, which hold
        # what they free: here the hashing of a key while the records' lock is taken.
        freed = []

        class Owner(object):
            thisown = 1

            def __init__(self, name):
                self.name = name

            def __del__(self):
                if self.thisown:
                    self.delete(self)

        Owner.delete = staticmethod(holds.freedOutsideRecords(lambda owner: freed.append(owner.name)))

        class CollectingKey(tuple):
            def __hash__(self):
                if holds._condition._Condition__lock.locked():
                    gc.collect()
                return tuple.__hash__(self)

        def collectedWhileHolding():
            for name in range(5):
                gc.disable()
                try:
                    cycle = [Owner(name)]
                    cycle.append(cycle)  # which only a collection frees
                    del cycle
                finally:
                    gc.enable()
                _heldRun([CollectingKey(("the object", 9))])
                # A `with` that a Ctrl-C cut off, whose holds go with it, in the same way.
                cycle = [holds.held([("the forgotten", name)])]
                cycle[0].__enter__()
                cycle.append(cycle)
                gc.disable()
                del cycle
                gc.enable()
                _heldRun([CollectingKey(("the object", 9))])

        _endingWithin(30, collectedWhileHolding)
        self.assertEqual(sorted(freed), range(5))  # each once

    def test_an_operation_that_is_stopped_while_it_waits_ends_at_once(self):
        key = ("the object", 6)
        release, other = _heldByAnotherThread(key)
        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
        started = time.time()
        try:
            with self.assertRaises(KeyboardInterrupt):
                stopping.run(_heldRun, [key])
            self.assertLess(time.time() - started, 1.0)
            self.assertEqual(holds._holders.keys(), [key])
        finally:
            release.set()
            other.join()


class HeldByConstruction(zemtest.TestCase):
    def test_every_call_on_a_microstructures_objects_waits_while_another_thread_holds_it(self):
        # The call of the libraries themselves, made by no driver: each waits for the other
        # thread's operation, and then runs.
        sample = Microstructure(self.id(), (4, 4, 4), (1.0, 1.0, 1.0))
        steel = Material(self.id(), [properties.isotropicConductivity("k", 4.0)])
        steel.assignToAllPixels(sample)
        skeleton = self.grid(sample, 2)
        deputy = skeleton.deputyCopy()
        self.addCleanup(sample.destroy)
        self.addCleanup(deputy.destroy)
        tet10.tet10_4init()
        mesh = femesh.FEMesh(skeleton)
        skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
        element, group = mesh.getElement(0), sample.getGroup("group")[0]
        tetrahedron, node = skeleton.getElement(0), deputy.getNode(0)
        segments = skeleton.getEdgeBoundaries()["XminYmin"].getUnorientedSegments()
        nodes, corner = skeleton.beginNodes(), skeleton.getPointBoundaries()["XminYminZmin"]
        elements = mesh.element_iterator()
        stage = SkeletonStage.start(skeleton)
        stage.addGroup("elements", "group")
        pins = stage.pins
        sequence = cskeletonsegment.sequenceSegments(segments, None)
        gaussPoint = element.integration_points(1)[0]
        walk = skeleton.enclosingElement((0.1, 0.2, 0.4)).startLinearXSection(
            skeleton, (0.1, 0.2, 0.4), (0.9, 0.8, 0.6))
        surface = cskeletonface.orientFaces(skeleton, [
            each.get_face() for each in skeleton.getFaceBoundaries()["Xmin"].getFaces()], None)
        calls = {
            "a voxel's material": lambda: steel.assignToPixels(sample, [iPoint(0, 0, 0)]),
            "a group's voxels": lambda: group.addPixels([iPoint(1, 1, 1)]),
            "a group found": lambda: sample.getGroup("group"),
            "a category": lambda: sample.category(iPoint(0, 0, 0)),
            "a skeleton's query": skeleton.nelements,
            "a deputy's query": deputy.nnodes,
            "a mesh made": lambda: femesh.FEMesh(skeleton),
            "a mesh's query": mesh.nelements,
            "an element's refresh from a deputy": lambda: element.refreshMaterial(deputy),
            # Parts, which reach the microstructure through what handed them out.
            "a mesh element's query": element.nnodes,
            "a mesh node's position": lambda: element.getCornerNode(0).position(),
            "a skeleton element's volume": tetrahedron.volume,
            "a deputy's node moved": lambda: node.moveTo((0.0, 0.0, 0.0)),
            # Parts reached through a list, an iterator or a boundary.
            "segments sequenced": lambda: cskeletonsegment.sequenceSegments(segments, None),
            "a skeleton iterator's node": lambda: nodes.dereference().position(),
            "a boundary's nodes": lambda: [each.position() for each in corner.getNodes()],
            "a mesh iterator's element": lambda: elements.element().nnodes(),
            # What reaches the microstructure through the skeleton that it was made for or from.
            "a selection tracker's members": stage.selections["elements"].get,
            "a group tracker's group": lambda: stage.groups["elements"].get_group("group"),
            "a deputy's tracker's members": lambda: cskeletonselectable.CDeputySelectionTracker(
                stage.selections["nodes"]).get(),
            "a pinned node tracker's nodes": pins.get,
            "nodes pinned from a selection": lambda: cskeletonnode2_mod.CSkeletonNode_pinSelection(
                stage.selections["nodes"], [pins], []),
            "a segment sequence's span": sequence.span,
            "an oriented surface's normal": surface.normal,
            "a mesh element's Gauss point's weight": gaussPoint.weight,
            "a line's walk's element's volume": lambda: walk.getElement().volume(),
            "an edge set's size": edgeset.EdgeSet(mesh).size,
        }
        for name, call in sorted(calls.items()):
            release, other = _heldByAnotherThread(holds.microstructureKey(sample))
            done = threading.Event()
            caller = threading.Thread(target=lambda: (call(), done.set()))
            caller.start()
            try:
                self.assertFalse(done.wait(0.2), name)
            finally:
                release.set()
                other.join()
            caller.join(10)
            self.assertTrue(done.is_set(), name)

    def test_a_part_by_a_pointer_string_written_by_hand_is_refused(self):
        # Only a call hands out what a part's calls hold; a copy as a plain str carries nothing.
        sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        skeleton = self.grid(sample, 1)
        node, segments = skeleton.getNode(0), [skeleton.getSegmentByNodeIndices(0, 1)]
        written = str(node.this)
        self.assertIs(type(written), str)
        for call in [lambda: cskeletonnode2.CSkeletonNodePtr(written).position(),
                     lambda: skeleton.getElement(0).getNodeIndexIntoList(written),
                     lambda: cskeletonsegment.sequenceSegments(segments, written),
                     lambda: skeleton.makePointBoundary(
                         "b", [node, cskeletonnode2.CSkeletonNodePtr(written)])]:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "The object %s was not handed out by a call: a part's "
                                       "pointer string cannot be written by hand" % written):
                call()
        self.assertNotIn("b", skeleton.getPointBoundaries())
        # As handed out, and as null where null has a meaning, they serve.
        self.assertEqual(tuple(node.position()), (0.0, 0.0, 0.0))
        self.assertEqual(tuple(cskeletonsegment.sequenceSegments(segments, "NULL").span()),
                         (0.0, 0.0, 1.0))

    def test_calls_on_another_microstructures_objects_go_on(self):
        held, free = [Microstructure("%s %d" % (self.id(), n), (2, 2, 2), (1.0, 1.0, 1.0))
                      for n in range(2)]
        self.addCleanup(held.destroy)
        self.addCleanup(free.destroy)
        release, other = _heldByAnotherThread(holds.microstructureKey(held))
        try:
            self.assertEqual(free.getGroup("group")[1], True)
        finally:
            release.set()
            other.join()

    def test_an_object_freed_beside_a_call_on_it_is_refused_once_gone_and_never_used(self):
        # Another thread frees it between the call's conversion of it and the taking of its hold,
        # or later: the call either runs before the freeing or says that the object is gone.
        def group():
            sample = Microstructure(self.id() + " group", (4, 4, 4), (1.0, 1.0, 1.0))
            made = sample.getGroup("group")[0]
            return lambda: made.addPixels([iPoint(1, 1, 1)]), sample.destroy

        def deputy():
            made = self.skeleton.deputyCopy()
            node = made.getNode(1)
            return lambda: made.moveNodeBy(node, (0.0, 0.0, 0.0)), made.destroy

        def mesh():
            made = femesh.FEMesh(self.skeleton)

            def free():
                femesh_mod.delete_FEMesh(made)
                made.thisown = 0
            return made.nelements, free

        self.sample = Microstructure(self.id(), (4, 4, 4), (1.0, 1.0, 1.0))
        self.addCleanup(self.sample.destroy)
        self.skeleton = self.grid(self.sample, 2)
        for name, made in [("a group freed with its microstructure", group),
                           ("a deputy", deputy), ("a mesh", mesh)]:
            outcomes = set()
            for _ in range(30):
                call, free = made()
                started = threading.Event()

                def calling():
                    started.set()
                    for _ in range(3000):
                        try:
                            call()
                        except zemerror.ErrProgrammingError as error:
                            return str(error).endswith("no longer exists")
                    return None

                def freeing():
                    started.wait()
                    time.sleep(random.random() * 0.003)
                    free()

                outcomes.add(inThreads(calling, freeing)[0])
            self.assertNotIn(False, outcomes, name)
            self.assertIn(True, outcomes, name)

    def test_a_restore_of_another_time_waits_for_the_readers_without_keeping_them_out(self):
        # A reader's release takes the mesh's hold, which the restore must not keep meanwhile.
        sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        mesh = femesh.FEMesh(self.grid(sample, 1))
        cache = meshdatacache.MemoryDataCache()
        mesh.setDataCache(cache)
        for at in [0.0, 1.0]:
            mesh.setCurrentTime(at)
            mesh.cacheCurrentData()
        restored, events = threading.Event(), []

        def reader():
            mesh.restoreCachedData(0.0)
            restored.set()
            time.sleep(0.3)
            events.append("released 0")
            mesh.releaseCachedData()

        def other(restore, name):
            def work():
                restored.wait()
                restore()
                events.append("restored " + name)
                mesh.releaseCachedData()
            return work

        threads = [threading.Thread(target=work) for work in [
            reader, other(lambda: mesh.restoreCachedData(1.0), "1"),
            other(mesh.restoreLatestData, "latest")]]
        for each in threads:
            each.daemon = True
            each.start()
        for each in threads:
            each.join(20)
        self.assertEqual((events[:1], sorted(events)),
                         (["released 0"], ["released 0", "restored 1", "restored latest"]))
        self.assertTrue(mesh.atLatest() or mesh.getCurrentTime() == 1.0)


    def test_a_change_from_a_callback_of_a_call_is_busy_where_the_call_reads_what_it_changes(self):
        # Each call reads the voxels and the skeleton, and reports a progress from inside the
        # libraries, whose callback makes the change: of what the call reads it is refused, of
        # another microstructure it is made, and a read goes on. The call answers as it would
        # have alone, and a refused change leaves nothing changed.
        tet10.tet10_4init()
        calls = {
            "a mesh built": ("Building mesh", self.meshBuilt),
            "a homogeneity": ("Calculating homogeneity index", self.homogeneity),
            "a refinement": ("Refine", self.refinement),
        }
        changes = {
            "a voxel's material": (lambda w: w.steel.assignToPixels(w.sample, [iPoint(0, 0, 0)]),
                                   "busy"),
            "a voxel's material through stopping": (
                lambda w: stopping.run(w.steel.assignToPixels, w.sample, [iPoint(0, 0, 0)]),
                "busy"),
            "a new group": (lambda w: w.sample.getGroup("new"), "busy"),
            "a skeleton's node moved": (lambda w: w.skeleton.getNode(13).moveTo((0.6, 0.5, 0.5)),
                                        "busy"),
            "a category read": (lambda w: w.sample.nCategories(), 1),
            "another microstructure's voxels": (
                lambda w: w.steel.assignToAllPixels(w.other), None),
        }
        for call, (report, work) in sorted(calls.items()):
            alone = work(self.world())[0]
            for change, (make, expected) in sorted(changes.items()):
                world, outcomes = self.world(), []

                def once(id):
                    if progress.findProgressByID(id).name() != report:
                        return
                    switchboard.unsubscribe("new progress", once)
                    try:
                        outcomes.append(make(world))
                    except zemerror.ErrUserError as error:
                        outcomes.append("busy" if CALL_BUSY in str(error) else str(error))

                switchboard.subscribe("new progress", once)
                try:
                    answer, unchanged = work(world)
                finally:
                    if not outcomes:
                        switchboard.unsubscribe("new progress", once)
                self.assertEqual(outcomes, [expected], (call, change))
                self.assertEqual(answer, alone, (call, change))
                if expected == "busy":
                    self.assertTrue(unchanged(), (call, change))

    def world(self):
        """A copper cube of 4^3 voxels and a skeleton of 2^3 cubes over it, steel, and another
        microstructure; and the check that the cube, its groups and the skeleton are as made."""
        world = type("World", (), {})()
        name = "%s %d" % (self.id(), len(self._cleanups))
        copper = Material(name + " copper", [properties.isotropicConductivity("k", 2.0)])
        world.steel = Material(name + " steel", [properties.isotropicConductivity("k", 4.0)])
        world.sample, world.other = [Microstructure(name + each, (4, 4, 4), (1.0, 1.0, 1.0))
                                     for each in (" sample", " other")]
        for sample in world.sample, world.other:
            self.addCleanup(sample.destroy)
            copper.assignToAllPixels(sample)
        world.sample.getGroup("all")
        world.skeleton = self.grid(world.sample, 2)
        world.unchanged = lambda: (world.sample.groupNames() == ["all"] and
                                   world.sample.nCategories() == 1 and
                                   tuple(world.skeleton.getNode(13).position()) == (0.5, 0.5, 0.5))
        return world

    def meshBuilt(self, world):
        mesh = femesh.FEMesh(world.skeleton)
        world.skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
        return (mesh.nelements(), sorted(each.name() for each in mesh.getAllMaterials())), \
            world.unchanged

    def homogeneity(self, world):
        return world.skeleton.getHomogeneityIndex(), world.unchanged

    def refinement(self, world):
        refine = crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)
        refined = applyModifier(SkeletonStage.start(world.skeleton), refine).skeleton
        self.addCleanup(refined.destroy)
        return (refined.nnodes(), refined.nelements()), world.unchanged


def _heldByAnotherThread(key, shared=False):
    """An event, and a thread that holds the key, shared if so asked, once this returns, until the
    event is set."""
    taken, release = threading.Event(), threading.Event()

    def holder():
        with holds.held(*([], [key]) if shared else ([key],)):
            taken.set()
            release.wait()

    other = threading.Thread(target=holder)
    other.start()
    taken.wait()
    return release, other


def _heldRun(keys, shared=()):
    with holds.held(keys, shared):
        return "ran"


def _failingTheNthCall(work, n, inside=None):
    """Runs work() with the n-th call of the interpreter's own functions that the holds' code makes
    raising MemoryError (counted once the code `inside` runs, if given); whether it came. (A call of
    Python code takes no memory once it has run: its frame is kept for the next.)"""
    records = holds._give.__code__.co_filename
    calls, running = [0], [inside is None]

    def profile(frame, event, argument):
        if event == "call" and frame.f_code is inside:
            running[0] = True
        if event == "c_call" and running[0] and frame.f_code.co_filename == records:
            calls[0] += 1
            if calls[0] == n:
                raise MemoryError()

    sys.setprofile(profile)
    try:
        work()
    except MemoryError:
        pass
    finally:
        sys.setprofile(None)
    return calls[0] >= n


if __name__ == "__main__":
    zemtest.main()
