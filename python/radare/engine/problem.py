"""The standard fields, fluxes and equations, which importing this module creates.

The properties look them up by these names, so import it before making any property.
"""
from __future__ import absolute_import

from radare.SWIG.engine import equation, field, flux


def _withRate(compound):
    return compound, compound.time_derivative()


def _equations(name, planeName, of):
    """The flux's balance law, and the equation that makes its out-of-plane components vanish."""
    size = of.divergence_dim()  # also the number of components with a z part
    return (equation.DivergenceEquation(name, of, size),
            equation.PlaneFluxEquation(planeName, of, size))


Temperature, Temperature_t = _withRate(field.ScalarField("Temperature"))
Heat_Flux = flux.VectorFlux("Heat_Flux")
Heat_Eqn, Heat_Flux_Out_Of_Plane = _equations("Heat_Eqn", "Heat_Flux_Out_Of_Plane", Heat_Flux)

Displacement, Displacement_t = _withRate(field.ThreeVectorField("Displacement"))
Stress = flux.SymmetricTensorFlux("Stress")
Force_Balance, Stress_Out_Of_Plane = _equations("Force_Balance", "Stress_Out_Of_Plane", Stress)

Voltage, Voltage_t = _withRate(field.ScalarField("Voltage"))
Total_Polarization = flux.VectorFlux("Total_Polarization")
Coulomb_Eqn, Total_Polarization_Out_Of_Plane = _equations(
    "Coulomb_Eqn", "Total_Polarization_Out_Of_Plane", Total_Polarization)
