"""Subproblems, their systems and their boundary conditions, as the modules show them."""
import zemtest
from radare.SWIG.common import lock, zemerror
from radare.SWIG.engine import (bdyanalysis, boundarycond, cconjugate, cnonlinearsolver, compoundsubproblem,
                                cskeleton2, csubproblem, dofmap, edgeset, entiremeshsubproblem, femesh,
                                fieldindex, linearizedsystem, masterelement, materialsubproblem,
                                pixelgroupsubproblem)
from radare.SWIG.engine.elements import tet10, tri6
from radare.common.microstructure import Microstructure
from radare.engine.materialmanager import Material
from radare.engine.problem import Heat_Eqn, Heat_Flux, Temperature


def conjugatePair():
    return cconjugate.CConjugatePair(Heat_Eqn, fieldindex.ScalarFieldIndex(), Temperature, fieldindex.ScalarFieldIndex())


class SubProblemTest(zemtest.TestCase):
    def setUp(self):
        tet10.tet10_4init()
        tri6.tri6init()
        self.sample = Microstructure(self.id(), (1, 1, 1), (1.0, 1.0, 1.0))
        skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(1, 1, 1)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)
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


if __name__ == "__main__":
    zemtest.main()
