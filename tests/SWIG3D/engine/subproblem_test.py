"""Subproblems, their systems and their boundary conditions, as the modules show them."""
import gc
import math

import zemtest
from zemtest import unitCube
from radare.SWIG.common import lock, progress, zemerror
from radare.SWIG.engine import (bdyanalysis, boundarycond, cconjugate, cnonlinearsolver, compoundsubproblem,
                                csubproblem, dofmap, edgeset, entiremeshsubproblem, femesh, fieldindex,
                                linearizedsystem, masterelement, materialsubproblem, pixelgroupsubproblem,
                                zemerror2)
from radare.SWIG.engine.elements import tet10, tri6
from radare.common import switchboard
from radare.common.primitives import Point, iPoint
from radare.engine import properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material, getMaterial
from radare.engine.problem import Heat_Eqn, Heat_Flux, Temperature
from radare.engine.propertyregistration import PythonProperty, PythonPropertyRegistration


def conjugatePair():
    return cconjugate.CConjugatePair(Heat_Eqn, fieldindex.ScalarFieldIndex(), Temperature, fieldindex.ScalarFieldIndex())


class SubProblemTest(zemtest.TestCase):
    def setUp(self):
        tet10.tet10_4init()
        tri6.tri6init()
        self.sample, skeleton = unitCube(self, 1)
        self.material = Material(self.id())
        self.mesh = femesh.FEMesh(skeleton)
        skeleton.populate_femesh(self.mesh, masterelement.getMasterElementByName("TET4_10"), self.material)
        self.whole = entiremeshsubproblem.CEntireMeshSubProblem()
        self.whole.set_mesh(self.mesh)
        self.whole.define_field(Temperature)
        self.whole.activate_field(Temperature)
        self.whole.activate_equation(Heat_Eqn)

    def newSystem(self):
        self.whole.set_equation_mapping([conjugatePair()])
        self.whole.mapFields()
        return self.whole.new_linear_system(0.0)

    def test_lists_hold_the_layers_objects(self):
        self.assertEqual(self.whole.getMaterials(), {self.material})
        self.assertEqual([field.name() for field in self.whole.all_compound_fields()], ["Temperature"])
        self.assertEqual([e.fluxname() for e in self.whole.all_equations()], ["Heat_Flux"])
        self.assertTrue(Temperature.is_active(self.whole) and Heat_Eqn.is_active(self.whole))
        self.assertEqual(conjugatePair(), conjugatePair())
        self.assertEqual(repr(dofmap.DoFMap()), " [] (range=0, domain=0)")
        with self.assertRaisesText(TypeError, "Type Error in CConjugateVec typemap.  Python list required."):
            self.whole.set_equation_mapping(())

    def test_kinds_stand_for_subproblems(self):
        before = csubproblem.get_globalCSubProblemCount()
        parts = [materialsubproblem.CMaterialSubProblem(self.material),
                 pixelgroupsubproblem.CPixelGroupSubProblem("missing")]
        parts.append(compoundsubproblem.CXorSubProblem(*parts))
        parts.append(compoundsubproblem.CComplementSubProblem(parts[1]))
        for part in parts:
            part.set_mesh(self.mesh)
        self.assertEqual([part.nelements() for part in parts], [5, 0, 5, 5])
        parts[3].updateDependency(parts[0])
        self.assertEqual(parts[3].nelements(), 0)
        self.assertEqual(csubproblem.get_globalCSubProblemCount(), before + 4)

        part.consistency = 0
        self.assertEqual(csubproblem.CSubProblemPtr.consistency_get(part), 1)
        part.precomputeLock = lock.Lock()
        del part, parts
        self.assertEqual(csubproblem.get_globalCSubProblemCount(), before)

    def test_assembly_needs_precomputed_materials(self):
        system, solver = self.newSystem(), cnonlinearsolver.CNonlinearSolver(0)
        self.assertRaises(zemerror.ErrProgrammingError, self.whole.make_linear_system, system, solver)
        self.material.cprecompute(self.whole)
        self.mesh.setCurrentSubProblem(self.whole)
        self.whole.make_linear_system(system, solver)
        system.build_submatrix_maps()
        system.build_MCK_maps()
        self.assertTrue(system.K_submatrix("K", "M").empty())
        self.assertRaises(zemerror.ErrProgrammingError, system.n_unknowns_part, "m")
        self.assertRaises(TypeError, system.n_unknowns_part, "MC")
        before = linearizedsystem.get_globalLinSysCount()
        copy = system.clone_()
        self.assertEqual((linearizedsystem.get_globalLinSysCount(), copy.time()), (before + 1, 0))

    def test_neumann_callable(self):
        bulk = self.mesh.getElement(0)
        face = masterelement.getMasterElementByName("T6_6").buildFaceBoundary(
            [bulk.getCornerNode(i) for i in range(3)], bulk)
        self.mesh.addInterfaceElement(face)
        faces = edgeset.FaceSet(self.mesh)
        faces.add(face, 0)
        system = self.newSystem()
        condition = boundarycond.NeumannBCApp(self.whole, system, Heat_Flux, faces)
        calls = set()
        condition.integrate(lambda data, x, y, z, t, nx, ny, nz: calls.add((data, t)) or (1.0,), abs, 2.0)
        self.assertEqual(calls, {(abs, 2.0)})
        self.assertRaises(ZeroDivisionError, condition.integrate, lambda *_: 1 / 0, abs, 0.0)
        with self.assertRaisesText(TypeError, "Need a callable object!"):
            condition.integrate(abs, 3.0, 0.0)
        self.assertEqual(bdyanalysis.averageField(self.mesh, Temperature, faces).valuePtr().value(), 0)


class Solved(zemtest.TestCase):
    """A cube of conductivity 2 in 2 x 2 x 2 grid cubes, whose temperature the driver solves for."""

    def setUp(self):
        tet10.tet10_4init()
        tri6.tri6init()
        self.sample, self.skeleton = unitCube(self, 2)
        self.material = Material(self.id(), [properties.isotropicConductivity("k", 2.0)])
        self.mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(self.mesh, masterelement.getMasterElementByName("TET4_10"),
                                 self.material)
        self.heat = Analysis(self.mesh, [(Temperature, Heat_Eqn)])
        self.heat.fix(Temperature, 0, onPlane(0, 0.0), 0.0)

    def temperatures(self):
        return [(node.position()[0], Temperature.value(self.mesh, node, 0))
                for node in self.heat.funcnodes()]

    def assertLinear(self, slope):
        for x, value in self.temperatures():
            self.assertAlmostEqual(value, slope * x, 10)

    def farSide(self):
        """The faces on x = 1, whose normals point out of the cube."""
        faces, master = edgeset.FaceSet(self.mesh), masterelement.getMasterElementByName("T6_6")
        for i in range(self.mesh.nelements()):
            bulk = self.mesh.getElement(i)
            corners = [bulk.getCornerNode(j) for j in range(4)]
            onSide = [node for node in corners if abs(node.position()[0] - 1) < 1e-12]
            if len(onSide) == 3:
                (_, ay, az), (_, by, bz), (_, cy, cz) = [node.position() for node in onSide]
                if (by - ay) * (cz - az) - (bz - az) * (cy - ay) < 0:
                    onSide.reverse()
                face = master.buildFaceBoundary(onSide, bulk)
                face.setFrontBulk(bulk)
                self.mesh.addInterfaceElement(face)
                faces.add(face, 0)
        return faces

    def test_a_flux_through_a_side_or_a_force_on_tied_nodes(self):
        # Heat 3 flows in through x = 1: the temperature rises by 3 / 2 across the cube.
        self.heat.load(Heat_Flux, self.farSide(), lambda x, y, z, t, nx, ny, nz: (-3.0,))
        self.heat.assemble()
        self.assertGreater(self.heat.solve(1e-13).iterations, 0)
        self.assertLinear(1.5)
        self.assertAlmostEqual(self.heat.energy(), 2 * 1.5**2, 10)

        tied = Analysis(self.mesh, [(Temperature, Heat_Eqn)])
        tied.fix(Temperature, 0, onPlane(0, 0.0), 0.0)
        tied.tie(Temperature, 0, onPlane(0, 1.0), lambda position: 0.25 * position[1])
        with self.assertRaisesText(zemerror.ErrSetupError, "There are no nodes to tie"):
            tied.tie(Temperature, 0, onPlane(0, 2.0), abs)
        tied.force(Temperature, 0, tied.funcnodes(onPlane(0, 1.0))[0], -3.0)
        tied.assemble()
        tied.solve(1e-13)
        far = [(node.position()[1], Temperature.value(self.mesh, node, 0))
               for node in tied.funcnodes(onPlane(0, 1.0))]
        # The offsets are antisymmetric about y = 1/2, and so carry no heat on the whole.
        for y, value in far:
            self.assertAlmostEqual(value, 1.5 + 0.25 * (y - 0.5), 10)

    def test_an_analysis_assembles_its_material_as_it_is_now(self):
        # Held at 1 on x = 1 as well, the cube's energy is its conductance k. Each change is made to
        # the one analysis, which a solve assembles again of itself, as an assemble does.
        self.heat.fix(Temperature, 0, onPlane(0, 1.0), 1.0)
        conductivity = properties.isotropicConductivity
        changes = [
            ("new properties", lambda: self.material.setProperties([conductivity("k", 3.0)]), 3.0),
            ("the same again", lambda: self.material.setProperties(self.material.properties), 3.0),
            ("none", lambda: self.material.setProperties([]),
             (zemerror.ErrSetupError, "No property of the subproblem's materials adds to its system")),
            ("two of one type", lambda: self.assertRaises(
                zemerror2.ErrRedundantProperty, self.material.setProperties,
                [conductivity("a", 1.0), conductivity("b", 4.0)]),
             (zemerror2.ErrBadMaterial, 'Material "%s" is badly formed.' % self.id())),
            ("good ones again", lambda: self.material.setProperties([conductivity("k", 5.0)]), 5.0),
            ("renamed", lambda: self.material.rename(self.id() + " renamed"), 5.0),
            ("dropped", self.dropMaterial, 5.0),
        ]
        self.assertChanges(changes)
        self.assertEqual(Material(self.id()).name(), self.id())  # the old name is free

    def test_an_analysis_assembles_the_materials_that_its_mesh_has_now(self):
        # The voxels' materials, which the elements take from them after the analysis was made.
        self.heat.fix(Temperature, 0, onPlane(0, 1.0), 1.0)
        steel = Material(self.id() + " steel", [properties.isotropicConductivity("k", 4.0)])
        upper = [iPoint(x, 1, z) for x in range(2) for z in range(2)]

        def assign(*steps):
            for step in steps:
                step()
            self.mesh.refreshMaterials(self.skeleton)

        self.assertChanges([
            # the halves y < 1/2 and y > 1/2 side by side: k = (2 + 4) / 2
            ("a material new to the mesh", lambda: assign(
                lambda: self.material.assignToAllPixels(self.sample),
                lambda: steel.assignToPixels(self.sample, upper)), 3.0),
            # three of the four columns along x: k = (2 + 3 * 4) / 4
            ("voxels moved between its materials", lambda: assign(
                lambda: steel.assignToPixels(self.sample, [iPoint(x, y, 1) for x in range(2)
                                                           for y in range(2)])), 3.5),
            ("its material replaced", lambda: assign(lambda: steel.assignToAllPixels(self.sample)),
             4.0),
            ("none", lambda: assign(lambda: steel.cleanAttributes(self.sample)),
             (zemerror.ErrSetupError, "No element of the subproblem has a material")),
        ])

    def assertChanges(self, changes):
        """Makes each change to the analysis, then solves it alone and after an assemble: its energy
        is the expected one, or the solve raises the expected error and text."""
        solves = [lambda: self.heat.solve(1e-13),
                  lambda: (self.heat.assemble(), self.heat.solve(1e-13))]
        for change, make, expected in changes:
            make()
            for solve in solves:
                if isinstance(expected, tuple):
                    with self.assertRaisesText(*expected):
                        solve()
                else:
                    solve()
                    self.assertAlmostEqual(self.heat.energy(), expected, 10, change)

    def dropMaterial(self):
        # The material's last reference but the analysis's.
        material = self.material
        del self.material
        self.assertIs(getMaterial(material.name()), material)
        del material
        gc.collect()

    def test_a_solve_or_an_energy_before_any_assemble_assembles_first(self):
        self.heat.fix(Temperature, 0, onPlane(0, 1.0), 1.0)
        # The fixed values with 0 between them, which hold more than the linear profile's 2.
        unsolved = self.heat.energy()
        self.assertGreater(unsolved, 2.5)
        self.heat.assemble()
        self.assertEqual(self.heat.energy(), unsolved)

        again = Analysis(self.mesh, [(Temperature, Heat_Eqn)])
        for side in 0, 1:
            again.fix(Temperature, 0, onPlane(0, float(side)), float(side))
        self.assertGreater(again.solve(1e-13).iterations, 0)
        self.assertAlmostEqual(again.energy(), 2.0, 10)
        self.assertLinear(1)

    def test_no_analysis_of_a_mesh_whose_material_is_gone(self):
        # Once Python frees a material its elements have none, and the system would be all zero.
        # The analysis that prepared it kept it until now.
        del self.material, self.heat
        with self.assertRaisesText(zemerror.ErrSetupError, "No element of the subproblem has a material"):
            Analysis(self.mesh, [(Temperature, Heat_Eqn)])

    def test_a_stopped_assembly_or_solve_is_spent_and_the_next_runs(self):
        def stopOnce(id):
            switchboard.unsubscribe("new progress", stopOnce)
            progress.findProgressByID(id).stop()

        self.heat.fix(Temperature, 0, onPlane(0, 1.0), 1.0)
        before = self.temperatures()
        for step in self.heat.assemble, lambda: self.heat.solve(1e-13):
            switchboard.subscribe("new progress", stopOnce)
            self.assertRaises(zemerror.ErrInterrupted, step)
            self.assertEqual(self.temperatures(), before)
            step()
        self.assertLinear(1)

    def test_recovery_through_the_module(self):
        self.heat.fix(Temperature, 0, onPlane(0, 1.0), 1.0)
        self.heat.assemble()
        self.heat.solve(1e-13)
        whole = self.heat.subproblem
        nodes = [node.index() for node in self.heat.funcnodes()]
        elements = range(self.mesh.nelements())
        whole.init_scpatches(nodes[:1])
        whole.add_scpatch(nodes[0], self.material, 2, elements, nodes, 0)
        self.assertEqual(whole.get_nodes_from_patch(nodes[0], self.material), nodes)
        self.assertEqual(whole.get_elements_from_patch(nodes[0], self.material), elements)
        whole.init_nodalfluxes()
        whole.recover_fluxes()
        element = self.mesh.getElement(7)
        self.assertAlmostEqual(whole.zz_L2_estimate(element, Heat_Flux), 0, 10)
        # The flux is uniform, so the norms are the volumes: the middle tetrahedron of each cube
        # has twice that of the others.
        weights = whole.zz_L2_weights(Heat_Flux, 0.25, 0.75)
        self.assertEqual(len(weights), 40)
        self.assertAllClose(sorted(set(round(w, 12) for w in weights)),
                            [0.5 - 0.5 * math.erf(2 * math.e), 0.5 + 0.5 * math.erf(2 * math.e)])
        whole.report_recovered_fluxes(element, Point(0.5, 0.5, 0.5))
        with self.assertRaisesText(TypeError, "Type error in vector<int>* typemap. Python sequence of Ints required."):
            whole.init_scpatches(None)
        with self.assertRaisesText(zemerror.ErrProgrammingError, "Material not found"):
            whole.get_nodes_from_patch(nodes[0], Material("other"))


class Conductivity(PythonProperty):
    """Fourier's law, written as the native isotropic conductivity is."""

    def __init__(self, k):
        self.k = k

    def constant_in_space(self):
        return True

    def integration_order(self, subproblem, element):
        return element.shapefun_degree()

    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        row = flux.iterator_all()
        while not row.end():
            gradient = node.dshapefunction(row.integer(), point)
            system.add_stiffness_matrix_element(row, Temperature, Temperature.componenttype(), node,
                                                -self.k * gradient)
            row.next()


conductivity = PythonPropertyRegistration(Conductivity, "ThermalConductivity", fields=[Temperature],
                                          fluxes=[Heat_Flux])


class Keeping(Conductivity):
    """Keeps what flux_matrix is given, and a row of its own."""

    kept = []

    def flux_matrix(self, mesh, element, node, flux, point, time, system):
        Keeping.kept[:] = [element, node, point, system, flux.iterator_all()]
        Conductivity.flux_matrix(self, mesh, element, node, flux, point, time, system)


keeping = PythonPropertyRegistration(Keeping, "KeepingConductivity", fields=[Temperature], fluxes=[Heat_Flux])


def entries(matrix):
    found, entry = {}, matrix.__iter__()
    while not entry.done():
        key = entry.row(), entry.col()
        found[key] = found.get(key, 0) + entry.value()
        entry.increment()
    return found


class Assembled(zemtest.TestCase):
    """The whole matrices of one law on a mesh of 2 x 2 x 2 grid cubes, at a temperature that is not
    uniform."""

    def setUp(self):
        tet10.tet10_4init()
        self.sample, self.skeleton = unitCube(self, 2)

    def matrices(self, law):
        material = Material(law.name(), [law])
        mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"), material)
        analysis = Analysis(mesh, [(Temperature, Heat_Eqn)])
        for node in analysis.funcnodes():
            x, y, z = node.position()
            Temperature.setvalue(mesh, node, 0, 0.5 + x - y * z + 2 * y * y)
        analysis.nonlinearSolver.requireJacobian(1)
        analysis.assemble()
        analysis.system.build_submatrix_maps()
        analysis.system.build_MCK_maps()
        return entries(analysis.system.K_MCK()), entries(analysis.system.J_MCK())

    def assertSameEntries(self, actual, expected, tolerance):
        scale = max(abs(value) for value in expected.values())
        for key in set(actual) | set(expected):
            self.assertLess(abs(actual.get(key, 0) - expected.get(key, 0)), tolerance * scale, key)

    def test_a_conductivity_written_in_python_assembles_the_native_matrix(self):
        written, _ = self.matrices(conductivity("written", 2.0))
        native, _ = self.matrices(properties.isotropicConductivity("native", 2.0))
        self.assertSameEntries(written, native, 1e-13)

    def test_what_a_law_written_in_python_is_given_is_good_for_the_call_alone(self):
        self.matrices(keeping("keeping", 2.0))
        element, node, point, system, row = Keeping.kept
        for kept, use in [(element, element.nnodes), (node, node.funcnode), (point, point.mastercoord),
                          (system, lambda: system.get_flux_vector_element(row))]:
            with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % kept.this):
                use()

    def test_a_nonlinear_law_assembles_the_derivative_of_its_flux(self):
        # A flux law has no force to differentiate, so its Jacobian is its stiffness.
        for law in 1, 2, 3:
            analytic, jacobian = self.matrices(properties.nonlinearConductivity("a%d" % law, law))
            differences, _ = self.matrices(properties.nonlinearConductivityNoDeriv("d%d" % law, law))
            self.assertSameEntries(analytic, differences, 1e-6)
            self.assertSameEntries(jacobian, analytic, 1e-15)


if __name__ == "__main__":
    zemtest.main()
