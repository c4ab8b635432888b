"""Properties written in Python in an assembly on all cores. Each case runs in a program of its own
on one processor, on eight and on fifteen (or on as many as the machine has), which are all that
the assembly takes threads for, and gives the same answer on each: the same bits, or the error that
Python raised, with its own class and message."""
import hashlib
import json
import subprocess
import sys

import zemtest
from radare.SWIG.engine import cskeleton2, femesh, masterelement, sparsemat
from radare.SWIG.engine.elements import tet10
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import properties
from radare.engine.analysis import Analysis
from radare.engine.materialmanager import Material
from radare.engine.problem import (Displacement, Force_Balance, Heat_Eqn, Heat_Flux,
                                   Temperature)
from radare.engine.propertyregistration import PythonProperty, PythonPropertyRegistration

THREADS = (1, 8, 15)
CUBES = 6  # on a side of the grid; the voxels of x >= 1/2 are of the material written in Python


class BodyForce(PythonProperty):
    """A force of 1 along every component, except at element `at`, where it raises `error`."""

    def __init__(self, error=None, at=None):
        self.error, self.at = error, at

    def constant_in_space(self):
        return True

    def integration_order(self, subproblem, element):
        return 0

    def force_value(self, mesh, element, equation, point, time, system):
        if element.get_index() == self.at:
            raise self.error("at element %d" % self.at)
        component = equation.iterator()
        while not component.end():
            system.add_force_vector_element(component, 1.0)
            component.next()


class Conductivity(PythonProperty):
    """Fourier's law, with a conductivity that the element's begin_element chooses by its index."""

    def constant_in_space(self):
        return False

    def integration_order(self, subproblem, element):
        return 0

    def begin_element(self, subproblem, element):
        self.k = 1.0 + element.get_index() % 7

    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        row = flux.iterator_all()
        while not row.end():
            gradient = node.dshapefunction(row.integer(), point)
            system.add_stiffness_matrix_element(row, Temperature, Temperature.componenttype(), node,
                                                -self.k * gradient)
            row.next()


class Scaling(Conductivity):
    """A conductivity of 1, which now and then scales a large matrix by 1 on all cores meanwhile."""

    calls, k = 0, 1.0

    def begin_element(self, subproblem, element):
        pass

    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        Scaling.calls += 1
        if Scaling.calls % 8 == 0:
            large.scale(1.0)
        Conductivity.flux_matrix(self, mesh, element, node, flux, point, time, system)


def largeMatrix(rows):
    matrix = sparsemat.SparseMat(rows, 1)
    for row in range(rows):
        matrix.insert(row, 0, 1.0)
    matrix.consolidate()
    return matrix


large = None  # made by the program that needs it

bodyForce = {
    "heat": PythonPropertyRegistration(BodyForce, "HeatSource", equations=[Heat_Eqn]),
    "elasticity": PythonPropertyRegistration(BodyForce, "ForceDensity", equations=[Force_Balance])}
conductivity = PythonPropertyRegistration(Conductivity, "ThermalConductivity", fields=[Temperature],
                                          fluxes=[Heat_Flux])
scaling = PythonPropertyRegistration(Scaling, "ThermalConductivity", fields=[Temperature],
                                     fluxes=[Heat_Flux])


def nativeLaw(physics, name):
    if physics == "heat":
        return properties.isotropicConductivity(name, 2.0)
    return properties.isotropicElasticity(name, properties.isotropicStiffness(3.0, 1.0))


def unknownsOf(physics):
    return [(Temperature, Heat_Eqn) if physics == "heat" else (Displacement, Force_Balance)]


class Mesh(object):
    """The grid with a native material where x < 1/2 and the given laws elsewhere."""

    def __init__(self, name, physics, laws):
        tet10.tet10_4init()
        self.sample = Microstructure(name, (CUBES,) * 3, (1.0, 1.0, 1.0))
        self.native = Material(name + " native", [nativeLaw(physics, "n")])
        self.written = Material(name + " written", laws)
        self.native.assignToAllPixels(self.sample)
        half = range(CUBES // 2, CUBES)
        self.written.assignToPixels(self.sample, [iPoint(x, y, z) for x in half
                                                  for y in range(CUBES) for z in range(CUBES)])
        self.skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.skeleton.createPointGrid(CUBES, CUBES, CUBES)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), CUBES, CUBES, CUBES)
        self.mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(self.mesh, masterelement.getMasterElementByName("TET4_10"))
        self.analysis = Analysis(self.mesh, unknownsOf(physics))
        self.analysis.nonlinearSolver.requireResidual(True)  # so that digest() has one to compare

    def lastWritten(self):
        """The index of the last element of the material written in Python."""
        return max(i for i in range(self.mesh.nelements())
                   if self.mesh.getElement(i).material() is self.written)

    def destroy(self):
        self.skeleton.destroy()
        self.sample.destroy()


def digest(analysis):
    """Of the bits of the stiffness matrix, the body right-hand side and the residual, over all
    unknowns."""
    whole = analysis.system.clone_()
    whole.resetFieldFlags()
    whole.build_submatrix_maps()
    whole.build_MCK_maps()
    bits, entry = hashlib.md5(), whole.K_MCK().__iter__()
    while not entry.done():
        bits.update(repr((entry.row(), entry.col(), entry.value())))
        entry.increment()
    for vector in whole.rhs_MCK(), whole.static_residual_MCK():
        bits.update(repr(zemtest.entries(vector)))
    return bits.hexdigest()


def failedAssembly(physics, error):
    """The error that a body force raises at one element, and the digest of the next assembly, into
    the same system without clearing it."""
    mesh = Mesh("failed %s %s" % (physics, error.__name__), physics,
                [nativeLaw(physics, "w"), bodyForce[physics]("f", error)])
    law = mesh.written.getProperty(1)
    law.at = mesh.lastWritten()
    try:
        mesh.analysis.assemble()
        raised = None
    except Exception as caught:
        raised = [type(caught).__name__, str(caught)]
    law.at = None
    analysis = mesh.analysis
    analysis.subproblem.make_linear_system(analysis.system, analysis.nonlinearSolver)
    answer = {"raised": raised, "next": digest(analysis)}
    mesh.destroy()
    return answer


def assembled(name, physics, laws):
    """The digest of one assembly."""
    mesh = Mesh(name, physics, laws)
    mesh.analysis.assemble()
    answer = digest(mesh.analysis)
    mesh.destroy()
    return answer


def nested():
    global large
    large = largeMatrix(1 << 15)
    return assembled("nested", "heat", [scaling("k")])


CASES = {
    "ValueError in heat": lambda: failedAssembly("heat", ValueError),
    "KeyError in heat": lambda: failedAssembly("heat", KeyError),
    "ValueError in elasticity": lambda: failedAssembly("elasticity", ValueError),
    "KeyError in elasticity": lambda: failedAssembly("elasticity", KeyError),
    "a conductivity that begin_element chooses": lambda: assembled(
        "stateful", "heat", [conductivity("k")]),
    "a conductivity that scales a matrix on all cores": nested,
    "a body force beside a native conductivity": lambda: assembled(
        "heat", "heat", [nativeLaw("heat", "w"), bodyForce["heat"]("f")]),
    "a body force beside a native stiffness": lambda: assembled(
        "elasticity", "elasticity", [nativeLaw("elasticity", "w"), bodyForce["elasticity"]("f")]),
}
CLEAN = {"heat": "a body force beside a native conductivity",
         "elasticity": "a body force beside a native stiffness"}

def answersOn(threads):
    """The answers of every case, from a program on that many processors."""
    out = subprocess.check_output(["taskset", "-c", "0-%d" % (threads - 1), sys.executable, "-B",
                                   __file__, "--answers"])
    return json.loads(out.splitlines()[-1])


class OnAllCores(zemtest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.answers = dict((threads, answersOn(threads)) for threads in THREADS)

    def test_an_error_raised_in_python_arrives_as_itself_and_leaves_the_system_as_it_was(self):
        # The next assembly adds to what the failed one left, and so equals a clean one.
        for physics in "heat", "elasticity":
            for error in ValueError, KeyError:
                case = "%s in %s" % (error.__name__, physics)
                for threads in THREADS:
                    answer = self.answers[threads][case]
                    where = "%s on %d threads" % (case, threads)
                    self.assertEqual(answer["raised"][0], error.__name__, where)
                    self.assertRegexpMatches(answer["raised"][1], r"^'?at element \d+'?$", where)
                    self.assertEqual(answer["next"], self.answers[threads][CLEAN[physics]], where)
                    self.assertEqual(answer, self.answers[1][case], where)

    def test_the_bits_do_not_depend_on_the_threads(self):
        for case in ["a conductivity that begin_element chooses",
                     "a conductivity that scales a matrix on all cores"] + CLEAN.values():
            for threads in THREADS:
                self.assertEqual(self.answers[threads][case], self.answers[1][case],
                                 "%s on %d threads" % (case, threads))


if __name__ == "__main__":
    if sys.argv[1:] == ["--answers"]:
        print(json.dumps(dict((name, case()) for name, case in sorted(CASES.items()))))
    else:
        zemtest.main()
