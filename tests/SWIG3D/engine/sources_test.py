"""Heat capacity and sources, mass density, damping and force densities, as Python makes them."""
import zemtest
from radare.SWIG.common import threadstate
from radare.SWIG.engine import femesh, masterelement, zemerror2
from radare.SWIG.engine.elements import tet10
from radare.SWIG.engine.property.forcedensity import forcedensity_mod
from radare.engine import properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material
from radare.engine.problem import Heat_Eqn, Temperature


class Sources(zemtest.TestCase):
    def test_a_force_density_gives_back_its_components(self):
        weight = properties.forceDensity("g", 1.0, 2.0, 3.0)
        self.addCleanup(setattr, threadstate.cvar, "threading_enabled", 1)
        for threading in (1, 0):
            threadstate.cvar.threading_enabled = threading
            for _ in range(2):
                self.assertEqual((weight.fdensity_x(), weight.fdensity_y(), weight.fdensity_z()), (1, 2, 3))
        with self.assertRaisesText(TypeError,
                                   "Type error in argument 1 of ForceDensity_fdensity_x. Expected _ForceDensity_p."):
            forcedensity_mod.ForceDensity_fdensity_x(properties.massDensity("rho", 3.0))

    def test_every_kind_is_a_property_of_the_material(self):
        made = [properties.heatCapacity("c", 2.0), properties.heatSource("q", 1.0),
                properties.nonconstantHeatSource("q1", 1), properties.nonlinearHeatSource("q2", -4),
                properties.nonlinearHeatSourceNoDeriv("q3", 9), properties.massDensity("rho", 3.0),
                properties.damping("eta", 0.5), properties.forceDensity("g", 0.0, 0.0, -9.81),
                properties.nonconstantForceDensity("f1", 2), properties.nonlinearForceDensity("f2", 3),
                properties.nonlinearForceDensityNoDeriv("f3", 0)]
        self.assertEqual([p.name() for p in made], ["c", "q", "q1", "q2", "q3", "rho", "eta", "g", "f1", "f2", "f3"])
        self.assertTrue(made[8].this.endswith("_TestNonconstantForceDensity_p"))
        body = Material(self.id())
        body.setProperties([made[0], made[1], made[5], made[6], made[7]])
        self.assertTrue(body.self_consistent())
        self.assertRaises(zemerror2.ErrRedundantProperty, Material("two sources").setProperties,
                          [properties.heatSource("a", 1.0), properties.nonconstantHeatSource("b", 1)])

    def test_a_test_number_must_be_an_integer(self):
        self.assertRaises(TypeError, properties.nonconstantHeatSource, "q", 1.5)
        self.assertRaises(TypeError, properties.nonlinearForceDensity, 7, 1)


class Solved(zemtest.TestCase):
    def test_a_unit_source_between_cold_plates_makes_a_parabola(self):
        tet10.tet10_4init()
        self.sample, skeleton = zemtest.unitCube(self, 2)
        body = Material(self.id(), [properties.isotropicConductivity("k", 1.0), properties.heatSource("q", 1.0)])
        mesh = femesh.FEMesh(skeleton)
        skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"), body)
        heat = Analysis(mesh, [(Temperature, Heat_Eqn)])
        heat.fix(Temperature, 0, onPlane(0, 0.0), 0.0)
        heat.fix(Temperature, 0, onPlane(0, 1.0), 0.0)
        heat.assemble()
        heat.solve(1e-13)
        for node in heat.funcnodes():
            x = node.position()[0]
            self.assertAlmostEqual(Temperature.value(mesh, node, 0), x * (1 - x) / 2, 12)


if __name__ == "__main__":
    zemtest.main()
