"""Native materials. radare.engine.materialmanager has the class that is ready for use."""
from __future__ import absolute_import

from radare import shadow
from radare.common.enum import EnumBase


class MaterialType(EnumBase):
    """Whether a material fills elements or lies between them."""

    names = ("bulk", "interface")


shadow.populate(globals())
