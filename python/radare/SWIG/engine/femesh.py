"""Meshes. One that Python frees waits until no other thread's operation holds it
(radare.common.holds)."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import holding, meshKey

shadow.populate(globals())

FEMeshPtr._delete = staticmethod(holding(FEMeshPtr._delete, lambda mesh: [meshKey(mesh)]))
