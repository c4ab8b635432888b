"""Native materials. radare.engine.materialmanager has the class that is ready for use.

Giving voxels a material, or taking it from them, holds their microstructure
(radare.common.holds), as its destroy does."""
from __future__ import absolute_import

from radare import shadow
from radare.common.enum import EnumBase
from radare.common.holds import argument, changingVoxels


class MaterialType(EnumBase):
    """Whether a material fills elements or lies between them."""

    names = ("bulk", "interface")


shadow.populate(globals())


for _name in ("assignToPixels", "assignToPixelGroup", "assignToAllPixels", "cleanAttributes"):
    setattr(MaterialPtr, _name, changingVoxels(getattr(MaterialPtr, _name), argument(1)))
removeMaterialFromPixels = changingVoxels(removeMaterialFromPixels, argument(0))
removeAllMaterials = changingVoxels(removeAllMaterials, argument(0))
