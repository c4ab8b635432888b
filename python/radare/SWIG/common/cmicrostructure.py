"""Microstructures. Their destroy(), which frees their groups, and their freeing by Python wait until
no other thread's operation holds them (radare.common.holds), and so do the making and the removal
of groups, and a recategorize(), which change what the voxels' categories are. The groups that they
give are recorded as theirs (holds.voxelSets) until they free them."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import (argument, changingVoxels, holding, microstructureKey, sameObject,
                                 setOfMicrostructure, voxelSets)

shadow.populate(globals())


def _keys(microstructure):
    return [microstructureKey(microstructure)]


def _forgettingGroups(free):
    """free, which frees the microstructure's groups, made to forget them first."""

    def freeing(microstructure, *arguments):
        voxelSets.forgetAll(lambda owner: sameObject(owner, microstructure))
        return free(microstructure, *arguments)

    return freeing


def _getGroup(microstructure, *arguments):
    found = _plainGetGroup(microstructure, *arguments)
    setOfMicrostructure(found[0], microstructure)
    return found


def _findGroup(microstructure, *arguments):
    found = _plainFindGroup(microstructure, *arguments)
    setOfMicrostructure(found, microstructure)
    return found


def _removeGroup(microstructure, *arguments):
    group = _plainFindGroup(microstructure, *arguments)
    if group is not None:
        voxelSets.forget(group)
    try:
        return _plainRemoveGroup(microstructure, *arguments)
    except BaseException:
        setOfMicrostructure(group, microstructure)
        raise


_plainGetGroup = CMicrostructurePtr.getGroup
_plainFindGroup = CMicrostructurePtr.findGroup
_plainRemoveGroup = CMicrostructurePtr.removeGroup
CMicrostructurePtr.getGroup, CMicrostructurePtr.findGroup = _getGroup, _findGroup
CMicrostructurePtr.removeGroup = _removeGroup
CMicrostructurePtr.destroy = holding(_forgettingGroups(CMicrostructurePtr.destroy), _keys)
CMicrostructurePtr._delete = staticmethod(
    holding(_forgettingGroups(CMicrostructurePtr._delete), _keys))
for _name in ("getGroup", "removeGroup", "recategorize"):
    setattr(CMicrostructurePtr, _name,
            changingVoxels(getattr(CMicrostructurePtr, _name), argument(0)))
