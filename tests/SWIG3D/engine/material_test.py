"""Materials, properties and their outputs, as Python sees them."""
import math
import sys
from argparse import Namespace as Object

import zemtest
from radare.SWIG.common import corientation, zemerror
from radare.SWIG.engine import (cskeleton2, femesh, invariant, masterelement, material,
                                material_mod, outputval, pypropertywrapper, smallsystem, symmmatrix,
                                zemerror2)
from radare.SWIG.engine.IO import propertyoutput
from radare.SWIG.engine.elements import tet10
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import outputs, properties
from radare.engine.materialmanager import Material, getMaterial
from radare.engine.problem import Heat_Eqn, Stress
from radare.engine.propertyregistration import PythonProperty, PythonPropertyRegistration


class TwoCubes(zemtest.TestCase):
    """A mesh of two cubes along x: the first of `steel`, the second of no material."""

    def setUp(self):
        tet10.tet10_4init()
        self.sample = Microstructure(self.id(), (2, 1, 1), (2.0, 1.0, 1.0))
        self.steel = Material(self.id())
        self.steel.assignToPixels(self.sample, [iPoint(0, 0, 0)])
        self.skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(self.skeleton.destroy)
        self.skeleton.createPointGrid(2, 1, 1)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 2, 1, 1)
        self.mesh = self.makeMesh()
        self.element = self.mesh.getElement(0)
        self.center = self.element.center()

    def makeMesh(self, *material):
        mesh = femesh.FEMesh(self.skeleton)
        master = masterelement.getMasterElementByName("TET4_10")
        self.skeleton.populate_femesh(mesh, master, *material)
        return mesh

    def flux(self, flux):
        return self.element.outputFluxes(self.mesh, flux, [self.center])[0].value_list()

    def energy(self):
        output = outputs.Energy.instantiate({"etype": outputs.EnergyType("Total")})
        zero = outputs.Energy.initializer()
        return output.evaluate(self.mesh, self.element, zero, [self.center])[0].value_list()[0]


def materialsOf(mesh):
    return [mesh.getElement(i).material() for i in range(mesh.nelements())]


class Materials(TwoCubes):
    def test_elements_take_the_material_of_their_voxels(self):
        self.assertEqual(materialsOf(self.mesh), [self.steel] * 5 + [None] * 5)
        self.assertIs(self.skeleton.getElement(0).material(self.skeleton), self.steel)
        self.assertEqual(materialsOf(self.makeMesh(self.steel)), [self.steel] * 10)

        lead = Material("lead")
        lead.assignToAllPixels(self.sample)
        self.assertEqual(self.mesh.getAllMaterials(), {self.steel})
        self.element.refreshMaterial(self.skeleton)
        self.assertIs(self.element.material(), lead)
        self.assertEqual(self.mesh.getAllMaterials(), {self.steel, lead})
        self.mesh.refreshMaterials(self.skeleton)
        self.assertEqual(materialsOf(self.mesh), [lead] * 10)
        self.assertEqual(self.mesh.getAllMaterials(), {lead})
        del lead
        self.assertEqual(materialsOf(self.mesh), [None] * 10)

    def test_the_manager_knows_materials_by_name(self):
        self.steel.rename("steel")
        self.assertIs(material.getMaterialFromPoint(self.sample, iPoint(0, 0, 0)), self.steel)
        self.assertIs(material_mod.new_Material("steel", "bulk"), self.steel)
        self.assertEqual(self.steel.type(), material.MaterialType("bulk"))
        self.assertRaises(KeyError, getMaterial, self.id())
        self.assertRaises(zemerror.ErrUserError, Material, "steel")

        stranger = material.Material("stranger", "bulk")
        stranger.assignToAllPixels(self.sample)
        self.assertEqual(material_mod.getMaterialFromCategory(self.sample, 0), stranger.this)
        self.assertRaises(KeyError, material.getMaterials, self.sample)

    def test_a_crystal_needs_an_orientation_and_is_turned_by_it(self):
        crystal = properties.anisotropicElasticity("c", properties.cubicStiffness(4, 2, 3))
        self.assertRaises(zemerror2.ErrNoSuchProperty, self.steel.setProperties, [crystal])
        self.assertRaises(zemerror2.ErrBadMaterial, self.flux, Stress)

        turn = properties.Orientation(corientation.COrientAxis(math.pi / 4, 0, 0, 1))
        orientation = properties.orientation("o", turn)
        self.assertEqual(orientation.orientation().this,
                         turn.corient.this.replace("COrientAxis", "COrientation"))
        turn.corient = None
        self.assertRaises(TypeError, properties.orientation, "o", turn)
        self.steel.setProperties([crystal, orientation])
        crystal.c_precompute(self.mesh)
        turned = crystal.cijkl(self.mesh, self.element, self.center)
        self.assertAllClose([turned.getvoigt(0, 0), turned.get(0, 1, 1, 0)], [6, 1])
        self.assertEqual(self.steel.fetchProperty("Elasticity").crystal_cijkl().getvoigt(5, 5), 3)
        self.assertEqual((self.flux(Stress), self.energy()), ([0] * 6, 0))
        self.assertEqual(self.steel.getProperty(1).name(), "o")

    def test_a_freed_property_gives_its_references_back(self):
        before = sys.getrefcount(properties.isotropicElasticity)
        properties.isotropicElasticity("c", properties.isotropicStiffness(3, 1))
        self.assertEqual(sys.getrefcount(properties.isotropicElasticity), before)


class Source(PythonProperty):
    """Its energy is whatever `result` is."""

    def output(self, mesh, element, output, point):
        return self.result


source = PythonPropertyRegistration(Source, "Source", equations=[Heat_Eqn],
                                    outputs=[outputs.Energy])


class WrittenInPython(TwoCubes):
    def setUp(self):
        super(WrittenInPython, self).setUp()
        self.source = source("source")
        self.steel.setProperties([self.source])
        self.law = self.steel.getProperty(0)

    def test_the_face_is_the_object_and_some_methods_are_required(self):
        self.assertEqual((type(self.law), self.source.classname()), (Source, "Source"))
        with self.assertRaisesText(zemerror.ErrUserError,
                                   "constant_in_space method is missing from Property source"):
            self.source.c_constant_in_space()

    def test_an_operation_gets_what_its_c_function_was_given(self):
        def record(mesh, element, equation, node, point, time, system):
            seen.extend([mesh.this, element.this, equation.name(), time, system.this])
            self.assertEqual(node.position(), given.position())
            self.assertEqual(node.shapefunction(point), given.shapefunction(self.center))

        seen, given, system = [], self.element.funcnode_iterator(), smallsystem.SmallSystem(1, 0)
        given.increment()
        self.law.second_time_deriv_matrix = record
        arguments = self.mesh, self.element, Heat_Eqn, given, self.center, 2, system
        self.source.c_second_time_deriv_matrix(*arguments)
        self.assertEqual(seen, [self.mesh.this, self.element.this, "Heat_Eqn", 2.0, system.this])
        with self.assertRaisesText(zemerror.ErrProgrammingError, "Current subproblem not defined"):
            self.source.c_force_deriv_matrix(*arguments)

    def test_outputs_and_errors_come_back(self):
        for self.law.result, energy in (None, 0), (outputval.ScalarOutputVal(2.5), 2.5):
            self.assertEqual(self.energy(), energy)
        self.law.result = 2.5
        with self.assertRaisesText(zemerror.ErrProgrammingError,
                                   "Python output() does not return an OutputVal"):
            self.energy()
        del self.law.result
        self.assertRaises(AttributeError, self.energy)

    def test_element_data(self):
        datum = object()
        self.element.appendData(pypropertywrapper.PyPropertyElementData("history", datum))
        self.assertIs(self.element.getDataByName("history").data(), datum)


class Outputs(zemtest.TestCase):
    def test_parameters(self):
        parameters = dict(x=-1, text="a", type=outputs.StrainType("Thermal"))
        output = outputs.Strain.instantiate(parameters)
        self.assertEqual((output.getFloatParam("x"), output.getIntParam("x")), (-1.0, -1))
        self.assertEqual(output.getStringParam("text"), "a")
        self.assertEqual(output.getRegisteredParamName("type"), "Thermal")
        self.assertRaises(KeyError, output.getIntParam, "y")
        self.assertRaises(TypeError, output.getFloatParam, "text")
        self.assertRaises(AttributeError, output.getEnumParam, "x")

    def test_a_deleted_registration_is_forgotten(self):
        steel, conductivity = Material("output"), properties.isotropicConductivity("k", 1)
        registration = propertyoutput.PropertyOutputRegistration("Fame", None)
        self.assertIsNone(registration.initializer())
        steel.registerOutput(conductivity, "Fame")
        del registration
        self.assertRaises(zemerror.ErrProgrammingError, steel.registerOutput, conductivity, "Fame")

    def test_invariants(self):
        def eigenvalue(rank):
            return invariant.Eigenvalue(Object(index=lambda: rank))

        tensor = symmmatrix.SymmMatrix3(1, 2, 4, 0, 0, 0)
        kinds = [invariant.Magnitude(), invariant.MatrixTrace(), invariant.Determinant(),
                 invariant.SecondInvariant(), invariant.Deviator()] + map(eigenvalue, range(3))
        self.assertAllClose([kind(tensor) for kind in kinds],
                            [21**0.5, 7, 8, 14, (21 - 49 / 3.0)**0.5, 4, 2, 1])
        for rank in 3, None:
            with self.assertRaisesText(zemerror.ErrProgrammingError, "Bad EigenValueRank!"):
                eigenvalue(rank)


if __name__ == "__main__":
    zemtest.main()
