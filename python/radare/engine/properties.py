"""The catalogue of properties. Call an entry with a name and the parameters that its comment gives.

    stiffness = properties.isotropicElasticity("c", properties.isotropicStiffness(3, 1))
"""
from __future__ import absolute_import

from radare.SWIG.engine import rank3tensor
from radare.SWIG.engine.property.elasticity import cijkl
from radare.SWIG.engine.property.elasticity.aniso import aniso
from radare.SWIG.engine.property.elasticity.iso import iso
from radare.SWIG.engine.property.heatconductivity import heatconductivity
from radare.SWIG.engine.property.heatconductivity.nonlinear import nonlinear_heat_conductivity
from radare.SWIG.engine.property.orientation import orientation as _orientation
from radare.SWIG.engine.property.permittivity import permittivity
from radare.SWIG.engine.property.piezoelectricity import piezoelectricity
from radare.SWIG.engine.property.pyroelectricity import pyroelectricity as _pyroelectricity
from radare.common.enum import EnumBase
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


def piezoelectricModuli(entries):
    """A Rank3Tensor from {(i, j, k): value}; (i, k, j) is the same entry."""
    moduli = rank3tensor.Rank3Tensor()
    for (i, j, k), value in entries.items():
        moduli.set(i, j, k, value)
    return moduli


class PyroelectricMode(EnumBase):
    """At constant stress, the coefficients lose the polarization of the thermal strain."""

    names = ("Constant strain", "Constant stress")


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


def _permittivity(subclass):
    return PropertyRegistration(subclass, "DielectricPermittivity", fields=[problem.Voltage],
                                fluxes=[problem.Total_Polarization], outputs=[outputs.Energy])


def _piezoelectricity(subclass):
    return PropertyRegistration(subclass, "PiezoElectricity",
                                fields=[problem.Displacement, problem.Voltage],
                                fluxes=[problem.Stress, problem.Total_Polarization],
                                outputs=[outputs.Energy, outputs.Strain])


# A number; a SymmMatrix3
isotropicPermittivity = _permittivity(permittivity.IsoDielectricPermittivity)
anisotropicPermittivity = _permittivity(permittivity.AnisoDielectricPermittivity)

# A number
chargeDensity = PropertyRegistration(permittivity.ChargeDensity, "ChargeDensity",
                                     equations=[problem.Coulomb_Eqn])

# A number; a Rank3Tensor. A material with either needs an elasticity.
isotropicPiezoelectricity = _piezoelectricity(piezoelectricity.IsotropicPiezoElectricity)
anisotropicPiezoelectricity = _piezoelectricity(piezoelectricity.AnisotropicPiezoElectricity)

# px, py, pz, the reference temperature and a PyroelectricMode
pyroelectricity = PropertyRegistration(_pyroelectricity.PyroElectricity, "PyroElectricity",
                                       fields=[problem.Temperature],
                                       fluxes=[problem.Total_Polarization], outputs=[outputs.Energy])
