"""The standard property outputs, which importing this module registers.

    output = outputs.Energy.instantiate({"etype": outputs.EnergyType("Total")})
    values = output.evaluate(mesh, element, outputs.Energy.initializer(), [element.center()])
"""
from __future__ import absolute_import

from radare.SWIG.engine import cstrain
from radare.SWIG.engine.IO import propertyoutput
from radare.common.enum import EnumBase


class EnergyType(EnumBase):
    """The parameter "etype" of Energy."""

    names = ("Total", "Elastic", "Electric")


class StrainType(object):
    """The parameter "type" of Strain, such as "Geometric", "Nonlinear Geometric" or "Elastic"."""

    def __init__(self, name):
        self._name = name

    def name(self):
        return self._name


Energy = propertyoutput.PropertyOutputRegistration(
    "Energy", propertyoutput.ScalarPropertyOutputInit())
Strain = propertyoutput.PropertyOutputRegistration("Strain", cstrain.POInitGeometricStrain())
