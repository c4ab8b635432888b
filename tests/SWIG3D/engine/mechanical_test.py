"""The mechanical properties, as the modules make them and the layer's materials use them."""
import math
from argparse import Namespace as Object

import zemtest
from material_test import TwoCubes
from radare.SWIG.common import corientation
from radare.SWIG.engine import symmmatrix, zemerror2
from radare.SWIG.engine.property.elasticity import elasticity_mod
from radare.engine import outputs, properties
from radare.engine.problem import Stress


def stiffness():
    return properties.isotropicStiffness(3, 1)


def quarterTurn():
    """About z, so that x goes to y."""
    return properties.orientation("o", properties.Orientation(corientation.COrientAxis(math.pi / 2, 0, 0, 1)))


class Raising(object):
    def to_base(self):
        raise ZeroDivisionError("to_base")


class IsotropicConstants(TwoCubes):
    def test_they_are_read_through_to_base(self):
        hot = properties.thermoElasticity("c", properties.IsotropicConstants(3, 1), 1.0, 0.25)
        # The temperature counts as 0 where it is not defined, a degree below T0.
        c = hot.cijkl(self.mesh, self.element, self.center)
        self.assertAllClose([c.getvoigt(0, 0), c.getvoigt(0, 1), c.getvoigt(3, 3)], [2.5, 1, 0.75])

    def test_an_object_without_them_makes_nothing(self):
        for make in (lambda constants: properties.thermoElasticity("c", constants, 0.0, 0.0),
                     lambda constants: properties.viscosity("g", constants)):
            self.assertRaises(ZeroDivisionError, make, Raising())
            self.assertRaises(AttributeError, make, Object(to_base=lambda: Object(c11=3.0)))
            self.assertRaises(TypeError, make, Object(to_base=lambda: Object(c11=3.0, c12="one")))
            self.assertRaises(AttributeError, make, Object(c11=3.0, c12=1.0))

    def test_a_viscosity_is_no_elasticity(self):
        viscous = properties.viscosity("g", properties.IsotropicConstants(3, 1))
        with self.assertRaisesText(TypeError, "Type error in argument 1 of Elasticity_cijkl. Expected _Elasticity_p."):
            elasticity_mod.Elasticity_cijkl(viscous.this, self.mesh.this, self.element.this, self.center.this)
        large = properties.isotropicLargeStrainElasticity("c", stiffness())
        self.assertEqual(large.cijkl(self.mesh, self.element, self.center).getvoigt(1, 2), 1)


class Eigenstrains(TwoCubes):
    def output(self, registration, parameters):
        output = registration.instantiate(parameters)
        return output.evaluate(self.mesh, self.element, registration.initializer(), [self.center])[0].value_list()

    def test_clamped_expansion_is_stressed_by_five_times_its_strain(self):
        # With no displacement and T = 0, the thermal strain is 0.01 (0 - 2).
        expansion = properties.isotropicThermalExpansion("a", 0.01, 2.0)
        self.steel.setProperties([properties.isotropicElasticity("c", stiffness()), expansion])
        expansion.c_precompute(self.mesh)
        self.assertAllClose(self.flux(Stress), [0.1, 0.1, 0.1, 0, 0, 0])
        thermal = self.output(outputs.Strain, {"type": outputs.StrainType("Thermal")})
        self.assertAllClose(thermal, [-0.02, -0.02, -0.02, 0, 0, 0])
        self.assertAlmostEqual(self.energy(), 0.1 * 0.02 * 3 / 2, 14)

    def test_a_crystals_stress_free_strain_is_turned(self):
        strain = properties.anisotropicStressFreeStrain("e", symmmatrix.SymmMatrix3(0.5, 0, 0, 0, 0, 0))
        elastic = properties.isotropicElasticity("c", stiffness())
        self.assertRaises(zemerror2.ErrNoSuchProperty, self.steel.setProperties, [elastic, strain])
        self.assertRaises(zemerror2.ErrBadMaterial, self.flux, Stress)
        self.steel.setProperties([elastic, strain, quarterTurn()])
        strain.c_precompute(self.mesh)
        # -C : (0, 0.5, 0, 0, 0, 0)
        self.assertAllClose(self.flux(Stress), [-0.5, -1.5, -0.5, 0, 0, 0])
        elastic = self.output(outputs.Strain, {"type": outputs.StrainType("Elastic")})
        self.assertAllClose(elastic, [0, -0.5, 0, 0, 0, 0])

    def test_an_eigenstrain_needs_an_elasticity(self):
        for eigenstrain in (properties.isotropicStressFreeStrain("e", 0.05),
                            properties.anisotropicThermalExpansion("a", symmmatrix.SymmMatrix3(1, 1, 1, 0, 0, 0), 0.0)):
            self.assertRaises(zemerror2.ErrNoSuchProperty, self.steel.setProperties, [eigenstrain, quarterTurn()])


class AtRest(TwoCubes):
    def test_the_other_laws_make_no_stress_without_strain(self):
        for law in (properties.isotropicLargeStrainElasticity("c", stiffness()),
                    properties.anisotropicLargeStrainElasticity("c", stiffness()),
                    properties.nonlinearElasticity("s", 1),
                    properties.nonlinearElasticityNoDeriv("s", 2)):
            viscous = properties.viscosity("g", properties.IsotropicConstants(3, 1))
            self.steel.setProperties([law, viscous, quarterTurn()])
            law.c_precompute(self.mesh)
            self.assertEqual(self.flux(Stress), [0] * 6)


if __name__ == "__main__":
    zemtest.main()
