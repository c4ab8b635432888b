"""The catalogue of properties. Call an entry with a name and the parameters that its comment gives.

    stiffness = properties.isotropicElasticity("c", properties.isotropicStiffness(3, 1))
"""
from __future__ import absolute_import

from radare.SWIG.engine.property.elasticity import cijkl
from radare.SWIG.engine.property.elasticity.aniso import aniso
from radare.SWIG.engine.property.elasticity.iso import iso
from radare.SWIG.engine.property.heatconductivity import heatconductivity
from radare.SWIG.engine.property.heatconductivity.nonlinear import nonlinear_heat_conductivity
from radare.SWIG.engine.property.orientation import orientation as _orientation
from radare.engine import outputs, problem
from radare.engine.propertyregistration import FacedPropertyRegistration, PropertyRegistration


def cubicStiffness(c11, c12, c44):
    stiffness = cijkl.Cijkl()
    for i in range(3):
        stiffness.setvoigt(i, i, c11)
        stiffness.setvoigt(i, (i + 1) % 3, c12)
        stiffness.setvoigt(i + 3, i + 3, c44)
    return stiffness


def isotropicStiffness(c11, c12):
    """In Lame's constants, c11 is lambda + 2 mu and c12 is lambda."""
    return cubicStiffness(c11, c12, (c11 - c12) / 2.0)


class Orientation(object):
    """Holds a native orientation, such as a COrientBunge."""

    def __init__(self, corient):
        self.corient = corient


def _elasticity(subclass):
    return FacedPropertyRegistration(subclass, "Elasticity", fields=[problem.Displacement],
                                     fluxes=[problem.Stress], outputs=[outputs.Energy])


def _conductivity(subclass):
    return PropertyRegistration(subclass, "ThermalConductivity", fields=[problem.Temperature],
                                fluxes=[problem.Heat_Flux])


# An Orientation. A material with an anisotropic property needs one.
orientation = PropertyRegistration(_orientation.OrientationProp, "Orientation")

# A Cijkl
isotropicElasticity = _elasticity(iso.CIsoElasticityProp)
anisotropicElasticity = _elasticity(aniso.CAnisoElasticity)

# A number; a SymmMatrix3
isotropicConductivity = _conductivity(heatconductivity.IsoHeatConductivity)
anisotropicConductivity = _conductivity(heatconductivity.AnisoHeatConductivity)

# The number of a test law
nonlinearConductivity = _conductivity(nonlinear_heat_conductivity.TestNonlinearHeatConductivity)
nonlinearConductivityNoDeriv = _conductivity(
    nonlinear_heat_conductivity.TestNonlinearHeatConductivityNoDeriv)
