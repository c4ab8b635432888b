import os
import sys
import threading

import zemtest
from radare.common import switchboard
from radare.SWIG.common import zemerror
from radare.SWIG.common.doublevec import DoubleVec
from radare.SWIG.engine import cmatrixmethods, ilupre, preconditioner, sparsemat, zemerror2


def tridiagonal(n):
    A = sparsemat.SparseMat(0, 0)
    for i in range(n):
        for j in range(max(0, i - 1), min(n, i + 2)):
            A.insert(i, j, 2 if i == j else -1)
    A.consolidate()
    return A


def vector(values):
    v = DoubleVec(len(values))
    for i, value in enumerate(values):
        v.increment(i, value)
    return v


def drain(iterator):
    entries = []
    while not iterator.done():
        entries.append((iterator.row(), iterator.col(), iterator.value()))
        iterator.increment()
    return entries


class Matrices(zemtest.TestCase):
    def test_iterators_survive_changes_and_the_deletion_of_their_matrix(self):
        cores = sparsemat.nSparseMatCores()
        A = sparsemat.SparseMat(2, 2)
        for _ in range(3):
            A.insert(0, 1, 1.0)
        everything, row = A.__iter__(), A.row(0)
        for _ in range(2):
            everything.increment()
        A.insert(9, 0, 5.0)
        A = A.add(1, A)  # Row 0 shrinks to one entry, behind the first iterator.
        A.scale(0.5)
        del A
        self.assertEqual((drain(everything), drain(row)), ([(9, 0, 5.0)], [(0, 1, 3.0)]))
        for finished in everything.value, everything.col, row.value, row.increment:
            self.assertRaises(zemerror.ErrProgrammingError, finished)

        self.assertEqual(sparsemat.nSparseMatCores(), cores + 1)
        del everything, row, finished
        sys.exc_clear()
        self.assertEqual(sparsemat.nSparseMatCores(), cores)

    def test_rows_outside_the_matrix_are_refused(self):
        for row in -1, 2:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "SparseMatRowIterator row index out of range"):
                tridiagonal(2).row(row)

    def test_mathematica_dump(self):
        A, folder = sparsemat.SparseMat(2, 3), self.temporaryFolder()
        A.insert(1, 2, 1.5e-7)
        sparsemat.mmadump(os.path.join(folder, "K.m"), "K", A)
        with open(os.path.join(folder, "K.m")) as dump:
            self.assertEqual(dump.read(), "K = Table[Table[0, {i, 1, 3}], {j, 1, 2}]\n"
                                          "K[[2,3]] = 1.5*^-07\n")
        self.assertRaises(zemerror.ErrUserError, sparsemat.mmadump, folder, "K", A)


class Solving(zemtest.TestCase):
    def test_every_factory_makes_a_core_that_python_owns_and_the_solvers_take(self):
        A, b = tridiagonal(10), vector([1] * 10)
        answer = vector([5, 9, 12, 14, 15, 15, 14, 12, 9, 5])
        for factory, coreClass, steps in [
                (preconditioner.UnPreconditioner(), "UnconditionerCorePtr", 5),
                (preconditioner.JacobiPreconditioner(), "DiagPreconditionerCorePtr", 5),
                (preconditioner.ICPreconditioner(), "ICPreconditionerCorePtr", 1),
                (preconditioner.ILUPreconditioner(), "ILUPreconditionerCorePtr", 1)]:
            M, x = factory.create_preconditioner(A), DoubleVec(10)
            self.assertEqual((type(M).__name__, M.thisown), (coreClass, 1))
            self.assertAllClose(cmatrixmethods.solveCG(A, b, M, 100, 1e-12, x), [steps, 0])
            x.axpy(-1, answer)
            self.assertLess(x.norm(), 1e-11)

    def test_only_the_identity_needs_no_matrix(self):
        M = preconditioner.UnPreconditioner().create_preconditioner(None)
        self.assertEqual(M.solve(vector([3, 4])).norm(), 5)
        self.assertRaises(TypeError, preconditioner.ILUPreconditioner().create_preconditioner, None)

    def test_a_core_whose_face_fails_is_freed(self):
        def refuse(self, this):
            raise KeyError(this)

        A = tridiagonal(3)
        cores = sparsemat.nSparseMatCores()
        ilupre.ILUPreconditionerCorePtr.__init__ = refuse
        self.addCleanup(delattr, ilupre.ILUPreconditionerCorePtr, "__init__")
        self.assertRaises(KeyError, preconditioner.ILUPreconditioner().create_preconditioner, A)
        self.assertEqual(sparsemat.nSparseMatCores(), cores)

    def test_another_thread_stops_a_solve(self):
        # Restarted after every step, GMRES would need many millions of them.
        A, b, x = tridiagonal(5000), vector([1] * 5000), DoubleVec(5000)
        M, started = preconditioner.UnconditionerCore(), threading.Event()
        subscriber = lambda id: started.set()
        switchboard.subscribe("new progress", subscriber)
        self.addCleanup(switchboard.unsubscribe, "new progress", subscriber)

        worker = zemtest.Worker(lambda: cmatrixmethods.solveGMRes(A, b, M, 10**9, 1, 1e-14, x))
        self.assertTrue(started.wait(60))
        worker.state.findProgress("GMRES").stop()
        self.assertRaises(zemerror.ErrInterrupted, worker.finish)

    def test_engine_errors_reach_python_with_their_texts(self):
        with self.assertRaisesText(zemerror2.ErrConvergenceFailure,
                                   "CG failed to converge in 2 steps"):
            cmatrixmethods.solveCG(tridiagonal(10), vector([1] * 10),
                                   preconditioner.UnconditionerCore(), 2, 1e-12, DoubleVec(10))
        # Below what the doubles of x can reach, the failure names the least residual reached.
        with self.assertRaises(zemerror2.ErrConvergenceFailure) as caught:
            cmatrixmethods.solveCG(tridiagonal(300), vector([0.1] * 300),
                                   preconditioner.UnconditionerCore(), 1000, 1e-13, DoubleVec(300))
        self.assertRegexpMatches(str(caught.exception), r"^CG failed to converge in \d+ steps; "
                                 r"the least residual that it reached was \d(\.\d+)?e-1\d$")
        self.assertEqual(str(zemerror2.ErrConvergenceFailure("GMRES", 200, 1.5e-12)),
                         "GMRES failed to converge in 200 steps; "
                         "the least residual that it reached was 1.5e-12")
        self.assertEqual(zemerror2.ErrBadMaterial("it's").materialName(), "it's")


if __name__ == "__main__":
    zemtest.main()
