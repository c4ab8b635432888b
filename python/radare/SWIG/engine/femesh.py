"""Meshes. The mesh's refreshMaterials, and an element's refreshMaterial, each leave a new
lastMaterialRefresh(). One that Python frees in the middle of the records of holds is freed once
they are whole (radare.common.holds.freedOutsideRecords)."""
from __future__ import absolute_import

import itertools

from radare import shadow
from radare.common.holds import freedOutsideRecords

shadow.populate(globals())

FEMeshPtr._delete = staticmethod(freedOutsideRecords(FEMeshPtr._delete))

_refreshes = itertools.count(1)
_last = 0


def lastMaterialRefresh():
    """The number left by the latest refresh, in which the elements of a mesh were given the
    materials of their skeleton elements anew: a system assembled before it changed may be of
    other materials."""
    return _last


def countingRefreshes(refresh):
    """The refresh, which leaves a new lastMaterialRefresh() whether it ends well or not."""

    def counted(*arguments):
        global _last
        try:
            return refresh(*arguments)
        finally:
            # A number never given before, so that one that another thread's refresh stores
            # meanwhile never hides this one.
            _last = next(_refreshes)

    return counted


FEMeshPtr.refreshMaterials = countingRefreshes(FEMeshPtr.refreshMaterials)
