"""Sets and groups of voxels. A change of a group's voxels, name or meshability, and its freeing,
hold its microstructure (radare.common.holds): they change the voxels' categories, or what a
category's groups are, which an assembly over the group's elements reads. A group knows its
microstructure there from its making, and a clone from the set that it was cloned from."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import (changingVoxels, holding, keysOfSet, microstructureOfSet,
                                 setOfMicrostructure, voxelSets)

shadow.populate(globals())


def _makingRecorded(making):
    def __init__(self, name, counts, microstructure, *rest):
        making(self, name, counts, microstructure, *rest)
        setOfMicrostructure(self, microstructure)

    return __init__


def _cloneRecorded(clone):
    def recordedClone(voxels, *arguments):
        copy = clone(voxels, *arguments)
        setOfMicrostructure(copy, voxelSets.recall(voxels))
        return copy

    return recordedClone


for _name in ("add", "addGroup", "addWithoutCheck", "remove", "clear", "resize", "addPixels",
              "rename", "set_meshable"):
    setattr(PixelGroupPtr, _name,
            changingVoxels(getattr(PixelGroupPtr, _name), microstructureOfSet(0)))
PixelGroup.__init__ = _makingRecorded(PixelGroup.__init__)
PixelSetPtr.clone = _cloneRecorded(PixelSetPtr.clone)
PixelSetPtr._delete = staticmethod(voxelSets.forgetting(PixelSetPtr._delete))
PixelGroupPtr._delete = staticmethod(holding(voxelSets.forgetting(PixelGroupPtr._delete),
                                             keysOfSet))
