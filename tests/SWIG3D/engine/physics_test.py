"""Fields, fluxes, equations and the element system, as Python sees them."""
import zemtest
from radare.SWIG.common.zemerror import ErrBadIndex, ErrProgrammingError
from radare.SWIG.engine import equation, field, field_mod, flux, planarity, smallsystem
from radare.engine import problem
from tensors_test import walk


class Fields(zemtest.TestCase):
    def test_kinds(self):
        for kind, arguments, steps, rate in [
                ("ScalarField", (), "0", "ScalarFieldBase"),
                ("TwoVectorField", (), "x0 y1", "TwoVectorFieldBase"),
                ("ThreeVectorField", (), "x0 y1 z2", "ThreeVectorFieldBase"),
                ("VectorFieldBase", (2,), "x0 y1", None),
                ("SymmetricTensorField", (), "xx0 yy1 zz2 yz3 xz4 xy5", None)]:
            index = field.countFields()
            made = getattr(field, kind)("my" + kind, *arguments)
            self.assertIs(field.getField("my" + kind), made)
            self.assertEqual((made.classname(), made.index()), (kind, index))
            self.assertEqual(walk(made.iterator(planarity.OUT_OF_PLANE)), steps)
            self.assertEqual(made.newOutputValue().valuePtr().value_list(), [0] * made.ndof())
            self.assertEqual(made.time_derivative() and made.time_derivative().classname(), rate)

    def test_getField(self):
        self.assertEqual(field.getField("Displacement_t").this, problem.Displacement_t.this)
        field_mod.new_ScalarField("twice")
        field.SymmetricTensorField("twice")
        self.assertEqual(field.getField("twice").ndof(), 1)
        self.assertRaises(ErrProgrammingError, field.getField, "temperature")
        self.assertRaises(ErrBadIndex, field.getCompoundFieldByIndex, field.countCompoundFields())


class Equations(zemtest.TestCase):
    def test_kinds(self):
        equation.NaturalEquation("natural", 3)
        equation.PlaneFluxEquation("Heat_Flux_Out_Of_Plane", problem.Heat_Flux, 1)
        equation.PlaneFluxEquation("Stress_Out_Of_Plane", problem.Stress, 3)
        for name, kind, steps, component, number in [
                ("Heat_Eqn", "DivergenceEquation", "0", "", 0),
                ("Force_Balance", "DivergenceEquation", "x0 y1 z2", "z", 2),
                ("Heat_Flux_Out_Of_Plane", "PlaneFluxEquation", "z0", "z", 0),
                ("Stress_Out_Of_Plane", "PlaneFluxEquation", "zz0 yz1 xz2", "yz", 1),
                ("natural", "NaturalEquation", "0", "y", 0)]:
            found = equation.getEquationByName(name)
            self.assertEqual(type(found).__name__, kind + "Ptr")
            self.assertEqual(walk(found.iterator()), steps)
            self.assertEqual(found.getIndex(component).integer(), number)
            self.assertEqual(found.allow_boundary_conditions(), kind == "DivergenceEquation")
        with self.assertRaisesText(ErrProgrammingError, 'Unknown Equation "none"'):
            equation.getEquationByName("none")

    def test_faces_of_fluxes(self):
        self.assertEqual(problem.Force_Balance.flux().this, problem.Stress.this)
        self.assertEqual([flux.getFluxByIndex(i).name() for i in range(flux.countFluxes())],
                         ["Heat_Flux", "Stress", "Total_Polarization"])


class ElementSystem(zemtest.TestCase):
    def test_vector_entries_accumulate_apart(self):
        system = smallsystem.SmallSystem(2, 4)
        y, z = problem.Displacement.getIndex("y"), problem.Displacement.getIndex("z")
        system.add_flux_vector_element(y, 1.5)
        system.add_flux_vector_element(y, 2)
        system.add_offset_vector_element(y, 7)
        self.assertEqual([system.get_flux_vector_element(y), system.get_force_vector_element(y),
                          system.get_offset_vector_element(y)], [3.5, 0, 7])
        self.assertRaises(ErrBadIndex, system.add_force_vector_element, z, 1)


if __name__ == "__main__":
    zemtest.main()
