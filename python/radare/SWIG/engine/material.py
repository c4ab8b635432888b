"""Native materials. radare.engine.materialmanager has the class that is ready for use.

Giving voxels a material, or taking it from them, holds their microstructure
(radare.common.holds), as its destroy does."""
from __future__ import absolute_import

from radare import shadow
from radare.common.enum import EnumBase
from radare.common.holds import held, microstructureKey


class MaterialType(EnumBase):
    """Whether a material fills elements or lies between them."""

    names = ("bulk", "interface")


shadow.populate(globals())


def _holdingVoxels(change, first):
    """change, made to hold the microstructure that is its argument `first` while it runs."""

    def heldChange(*arguments):
        if len(arguments) <= first:
            return change(*arguments)  # which raises the binding's own TypeError
        with held([microstructureKey(arguments[first])]):
            return change(*arguments)

    return heldChange


for _name in ("assignToPixels", "assignToPixelGroup", "assignToAllPixels", "cleanAttributes"):
    setattr(MaterialPtr, _name, _holdingVoxels(getattr(MaterialPtr, _name), 1))
removeMaterialFromPixels = _holdingVoxels(removeMaterialFromPixels, 0)
removeAllMaterials = _holdingVoxels(removeAllMaterials, 0)
