"""The catalogue of properties. Call an entry with a name and the parameters that its comment gives.

    stiffness = properties.isotropicElasticity("c", properties.isotropicStiffness(3, 1))
"""
from __future__ import absolute_import

from radare.SWIG.engine import rank3tensor
from radare.SWIG.engine.property.color import color as _color
from radare.SWIG.engine.property.damping import damping as _damping
from radare.SWIG.engine.property.elasticity import cijkl
from radare.SWIG.engine.property.elasticity.aniso import aniso
from radare.SWIG.engine.property.elasticity.iso import iso
from radare.SWIG.engine.property.elasticity.largestrain import largestrain
from radare.SWIG.engine.property.elasticity.nonlinear import general_nonlinear_elasticity
from radare.SWIG.engine.property.elasticity.thermo import thermo
from radare.SWIG.engine.property.elasticity.visco import visco
from radare.SWIG.engine.property.forcedensity import forcedensity
from radare.SWIG.engine.property.forcedensity.nonconstant import nonconstant_force_density
from radare.SWIG.engine.property.forcedensity.nonlinear import nonlinear_force_density
from radare.SWIG.engine.property.heatcapacity import heatcapacity
from radare.SWIG.engine.property.heatconductivity import heatconductivity
from radare.SWIG.engine.property.heatconductivity.nonlinear import nonlinear_heat_conductivity
from radare.SWIG.engine.property.heatsource import heatsource
from radare.SWIG.engine.property.heatsource.nonconstant import nonconstant_heat_source
from radare.SWIG.engine.property.heatsource.nonlinear import nonlinear_heat_source
from radare.SWIG.engine.property.massdensity import massdensity
from radare.SWIG.engine.property.orientation import orientation as _orientation
from radare.SWIG.engine.property.permittivity import permittivity
from radare.SWIG.engine.property.piezoelectricity import piezoelectricity
from radare.SWIG.engine.property.pyroelectricity import pyroelectricity as _pyroelectricity
from radare.SWIG.engine.property.skeletonrelaxationrate import skeletonrelaxationrate
from radare.SWIG.engine.property.stressfreestrain import stressfreestrain
from radare.SWIG.engine.property.thermalexpansion import thermalexpansion
from radare.SWIG.orientationmap import orientmapproperty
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


class IsotropicConstants(object):
    """The isotropic moduli that a thermoelasticity or a viscosity takes, as c11 and c12."""

    def __init__(self, c11, c12):
        self.c11, self.c12 = float(c11), float(c12)

    def to_base(self):
        return self


class Orientation(object):
    """Holds a native orientation, such as a COrientBunge."""

    def __init__(self, corient):
        self.corient = corient


def _elasticity(subclass, registration=FacedPropertyRegistration, fields=()):
    return registration(subclass, "Elasticity", fields=[problem.Displacement] + list(fields),
                        fluxes=[problem.Stress], outputs=[outputs.Energy])


def _eigenstrain(subclass, propertyType, fields=()):
    return PropertyRegistration(subclass, propertyType, fields=list(fields),
                                fluxes=[problem.Stress], outputs=[outputs.Energy, outputs.Strain])


def _conductivity(subclass):
    return PropertyRegistration(subclass, "ThermalConductivity", fields=[problem.Temperature],
                                fluxes=[problem.Heat_Flux])


# An Orientation. A material with an anisotropic property needs one.
orientation = PropertyRegistration(_orientation.OrientationProp, "Orientation")
# Nothing: each voxel's own, from the map that is registered under the microstructure's name.
orientationMap = PropertyRegistration(orientmapproperty.OrientationMapProp, "Orientation")

# An RGBColor, in which the material is drawn
color = PropertyRegistration(_color.ColorProp, "Color")

# A Cijkl
isotropicElasticity = _elasticity(iso.CIsoElasticityProp)
anisotropicElasticity = _elasticity(aniso.CAnisoElasticity)
isotropicLargeStrainElasticity = _elasticity(largestrain.CIsoLargeStrainElasticity)
anisotropicLargeStrainElasticity = _elasticity(largestrain.CAnisoLargeStrainElasticity)

# IsotropicConstants, the reference temperature T0, and the change of the shear modulus per degree
thermoElasticity = _elasticity(thermo.ThermoElasticityProp, PropertyRegistration,
                               fields=[problem.Temperature])
# IsotropicConstants: the stress is their tensor times the rate of strain
viscosity = PropertyRegistration(visco.ViscoElasticityProp, "Viscosity",
                                 fields=[problem.Displacement], fluxes=[problem.Stress])

# The number of a test law, of the stress as a function of the displacement gradient
nonlinearElasticity = _elasticity(general_nonlinear_elasticity.TestGeneralNonlinearElasticity,
                                  PropertyRegistration)
nonlinearElasticityNoDeriv = _elasticity(
    general_nonlinear_elasticity.TestGeneralNonlinearElasticityNoDeriv, PropertyRegistration)

# The expansion per degree, a number or a SymmMatrix3, then the temperature T0 without strain
isotropicThermalExpansion = _eigenstrain(thermalexpansion.IsotropicThermalExpansion,
                                         "ThermalExpansion", fields=[problem.Temperature])
anisotropicThermalExpansion = _eigenstrain(thermalexpansion.AnisotropicThermalExpansion,
                                           "ThermalExpansion", fields=[problem.Temperature])

# A number, on each normal component; a SymmMatrix3
isotropicStressFreeStrain = _eigenstrain(stressfreestrain.IsotropicStressFreeStrain,
                                         "StressFreeStrain")
anisotropicStressFreeStrain = _eigenstrain(stressfreestrain.AnisotropicStressFreeStrain,
                                           "StressFreeStrain")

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


def _heatSource(subclass, fields=()):
    return PropertyRegistration(subclass, "HeatSource", fields=fields, equations=[problem.Heat_Eqn])


def _forceDensity(subclass, fields=()):
    return PropertyRegistration(subclass, "ForceDensity", fields=fields, equations=[problem.Force_Balance])


# A number
heatCapacity = PropertyRegistration(heatcapacity.HeatCapacityProp, "HeatCapacity", fields=[problem.Temperature],
                                    equations=[problem.Heat_Eqn])
heatSource = _heatSource(heatsource.HeatSourceProp)

# The number of a test source
nonconstantHeatSource = _heatSource(nonconstant_heat_source.TestNonconstantHeatSource)
nonlinearHeatSource = _heatSource(nonlinear_heat_source.TestNonlinearHeatSource, [problem.Temperature])
nonlinearHeatSourceNoDeriv = _heatSource(nonlinear_heat_source.TestNonlinearHeatSourceNoDeriv, [problem.Temperature])

# A number
massDensity = PropertyRegistration(massdensity.MassDensityProp, "MassDensity", fields=[problem.Displacement],
                                   equations=[problem.Force_Balance])
damping = PropertyRegistration(_damping.IsotropicDampingProp, "Damping", fields=[problem.Displacement],
                               equations=[problem.Force_Balance])

# gx, gy and gz
forceDensity = _forceDensity(forcedensity.ForceDensity)

# The number of a test force
nonconstantForceDensity = _forceDensity(nonconstant_force_density.TestNonconstantForceDensity)
nonlinearForceDensity = _forceDensity(nonlinear_force_density.TestNonlinearForceDensity, [problem.Displacement])
nonlinearForceDensityNoDeriv = _forceDensity(nonlinear_force_density.TestNonlinearForceDensityNoDeriv,
                                             [problem.Displacement])

# gamma, the rate, and alpha, the weight of the homogeneity against the shape. With an elasticity, it
# makes the stress whose displacement relaxes a skeleton.
skeletonRelaxationRate = PropertyRegistration(skeletonrelaxationrate.SkeletonRelaxationRate,
                                              "SkeletonRelaxationRate",
                                              fields=[problem.Displacement],
                                              fluxes=[problem.Stress])
