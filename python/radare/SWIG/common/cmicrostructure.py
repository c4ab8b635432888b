"""Microstructures. Their destroy(), which frees their groups, and their freeing by Python wait until
no other thread's operation holds them (radare.common.holds)."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import holding, microstructureKey

shadow.populate(globals())


def _keys(microstructure):
    return [microstructureKey(microstructure)]


CMicrostructurePtr.destroy = holding(CMicrostructurePtr.destroy, _keys)
CMicrostructurePtr._delete = staticmethod(holding(CMicrostructurePtr._delete, _keys))
