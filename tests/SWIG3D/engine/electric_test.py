"""Rank-3 tensors and the electric properties, as Python sees them."""
import importlib

import zemtest
from radare.SWIG.common.zemerror import ErrBadIndex
from radare.SWIG.engine import rank3tensor, symmmatrix, zemerror2
from radare.engine import properties
from radare.engine.materialmanager import Material


class Rank3Tensors(zemtest.TestCase):
    def test_entries_are_symmetric_in_the_last_two_indices(self):
        t = properties.piezoelectricModuli({(0, 1, 2): 5.0, (2, 0, 0): 1.5})
        self.assertEqual((t.size(), t.get(0, 2, 1), t.get(1, 1, 2)), (3, 5, 0))
        self.assertRaises(ErrBadIndex, t.get, 7, 0, 0)
        self.assertRaises(ErrBadIndex, t.set, 0, 3, 0, 1.0)

        doubled = properties.piezoelectricModuli({(0, 1, 2): 10.0, (2, 0, 0): 3.0})
        copy = t.__imul__(2)
        self.assertTrue(copy.equalp(doubled) and t.equalp(doubled))
        copy.set(0, 0, 0, 1.0)
        self.assertFalse(t.equalp(copy))
        self.assertRaises(TypeError, t.equalp, None)

    def test_the_symmetry_module_only_loads(self):
        module = importlib.import_module("radare.SWIG.engine.crystalsymmetry_mod")
        self.assertEqual([name for name in dir(module) if not name.startswith("__")], [])


class ElectricProperties(zemtest.TestCase):
    def test_constructors_keep_their_parameters(self):
        self.assertEqual(properties.chargeDensity("rho", 2.5).rho(), 2.5)
        moduli = properties.piezoelectricModuli({(0, 0, 0): 1.0})
        crystal = properties.anisotropicPiezoelectricity("d", moduli)
        moduli.set(0, 0, 0, 2.0)
        working = crystal.dijk()
        self.assertTrue(working.equalp(rank3tensor.Rank3Tensor()))
        working.set(1, 1, 1, 4.0)
        self.assertTrue(crystal.dijk().equalp(rank3tensor.Rank3Tensor()))
        with self.assertRaisesText(TypeError, "Type error in argument 3 of new_AnisotropicPiezoElectricity. "
                                              "Expected _Rank3Tensor_p."):
            properties.anisotropicPiezoelectricity("d", symmmatrix.SymmMatrix3(1, 2, 3, 0, 0, 0))
        properties.anisotropicPermittivity("eps", symmmatrix.SymmMatrix3(1, 2, 3, 0, 0, 0))

    def test_the_pyroelectric_mode_is_an_enumeration(self):
        properties.pyroelectricity("p", 1.0, 2.0, 3.0, 300.0, properties.PyroelectricMode("Constant stress"))
        with self.assertRaisesText(TypeError,
                                   "Type error in std::string *enum2string typemap, argument was not an enum."):
            properties.pyroelectricity("p", 1.0, 2.0, 3.0, 300.0, "Constant stress")

    def test_a_piezoelectric_material_needs_an_elasticity(self):
        crystal = Material(self.id())
        piezo = properties.isotropicPiezoelectricity("d", 1.0)
        self.assertRaises(zemerror2.ErrNoSuchProperty, crystal.setProperties, [piezo])
        pyro = properties.pyroelectricity("p", 1.0, 2.0, 3.0, 300.0, properties.PyroelectricMode("Constant stress"))
        elastic = properties.isotropicElasticity("c", properties.isotropicStiffness(3, 1))
        crystal.setProperties([piezo, pyro, elastic, properties.isotropicPermittivity("eps", 2.0)])
        self.assertTrue(crystal.self_consistent())


if __name__ == "__main__":
    zemtest.main()
