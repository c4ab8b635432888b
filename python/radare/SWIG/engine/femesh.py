"""Meshes. The mesh's refreshMaterials, and an element's refreshMaterial, each leave a new
lastMaterialRefresh(), which the libraries count. One that Python frees in the middle of the
records of holds is freed once they are whole (radare.common.holds.freedOutsideRecords)."""
from __future__ import absolute_import

from radare import shadow
from radare.SWIG.engine import femesh_mod
from radare.common.holds import freedOutsideRecords

shadow.populate(globals())

FEMeshPtr._delete = staticmethod(freedOutsideRecords(FEMeshPtr._delete))


def lastMaterialRefresh():
    """The number left by the latest refresh, in which the elements of a mesh were given the
    materials of their skeleton elements anew: a system assembled before it changed may be of
    other materials."""
    return femesh_mod._lastMaterialRefresh()
