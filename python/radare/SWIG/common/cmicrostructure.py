"""Microstructures. Their destroy(), which frees their groups, and their freeing by Python wait until
no other thread's operation holds them (radare.common.holds), and so do the making and the removal
of groups, and a recategorize(), which change what the voxels' categories are."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import argument, changingVoxels, holding, microstructureKey

shadow.populate(globals())


def _keys(microstructure):
    return [microstructureKey(microstructure)]


CMicrostructurePtr.destroy = holding(CMicrostructurePtr.destroy, _keys)
CMicrostructurePtr._delete = staticmethod(holding(CMicrostructurePtr._delete, _keys))
for _name in ("getGroup", "removeGroup", "recategorize"):
    setattr(CMicrostructurePtr, _name,
            changingVoxels(getattr(CMicrostructurePtr, _name), argument(0)))
