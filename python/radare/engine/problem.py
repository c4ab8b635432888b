"""The standard fields, fluxes and equations, which importing this module creates.

The properties look them up by these names, so import it before making any property.

There is no PlaneFluxEquation among them: active or not, one would raise the integration order of
its flux, and with it a quadratic tetrahedron's points from 8 to 14.
"""
from __future__ import absolute_import

from radare.SWIG.engine import equation, field, flux


def _withRate(compound):
    return compound, compound.time_derivative()


def _balance(name, of):
    return equation.DivergenceEquation(name, of, of.divergence_dim())


Temperature, Temperature_t = _withRate(field.ScalarField("Temperature"))
Heat_Flux = flux.VectorFlux("Heat_Flux")
Heat_Eqn = _balance("Heat_Eqn", Heat_Flux)

Displacement, Displacement_t = _withRate(field.ThreeVectorField("Displacement"))
Stress = flux.SymmetricTensorFlux("Stress")
Force_Balance = _balance("Force_Balance", Stress)

Voltage, Voltage_t = _withRate(field.ScalarField("Voltage"))
Total_Polarization = flux.VectorFlux("Total_Polarization")
Coulomb_Eqn = _balance("Coulomb_Eqn", Total_Polarization)
