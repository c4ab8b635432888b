"""Sets and groups of voxels. A change of a group's voxels, name or meshability, and its freeing,
hold its microstructure (radare.common.holds): they change the voxels' categories, or what a
category's groups are, which an assembly over the group's elements reads."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import changingVoxels, holding, keysOfSet, microstructureOfSet

shadow.populate(globals())

for _name in ("add", "addGroup", "addWithoutCheck", "remove", "clear", "resize", "addPixels",
              "rename", "set_meshable"):
    setattr(PixelGroupPtr, _name,
            changingVoxels(getattr(PixelGroupPtr, _name), microstructureOfSet(0)))
PixelGroupPtr._delete = staticmethod(holding(PixelGroupPtr._delete, keysOfSet))
