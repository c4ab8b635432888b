"""Meshes. One that Python frees waits until no other thread's operation holds it
(radare.common.holds). The mesh's refreshMaterials, and an element's refreshMaterial, each leave a
new lastMaterialRefresh(), and hold the mesh and the skeleton that they change, and the skeleton's
microstructure shared, which they read (holdingRefresh)."""
from __future__ import absolute_import

import itertools

from radare import shadow
from radare.common.holds import held, holding, meshKey, microstructureKey, skeletonKey

shadow.populate(globals())

FEMeshPtr._delete = staticmethod(holding(FEMeshPtr._delete, lambda mesh: [meshKey(mesh)]))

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


def holdingRefresh(refresh, meshOf):
    """The refresh of meshOf(its first argument)'s materials from a skeleton, its second, made to
    hold what it changes and reads: the elements' materials, which an assembly reads, and the
    skeleton's homogeneities, which it brings up to date."""

    def heldRefresh(*arguments):
        if len(arguments) != 2 or not hasattr(arguments[1], "getMicrostructure"):
            return refresh(*arguments)  # which raises the binding's own TypeError
        target, skeleton = arguments
        mesh = meshOf(target)
        with held(([meshKey(mesh)] if mesh is not None else []) + [skeletonKey(skeleton)],
                  [microstructureKey(skeleton.getMicrostructure())]):
            return refresh(target, skeleton)

    return heldRefresh


FEMeshPtr.refreshMaterials = holdingRefresh(countingRefreshes(FEMeshPtr.refreshMaterials),
                                            lambda mesh: mesh)
