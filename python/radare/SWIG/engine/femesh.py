"""Meshes. One that Python frees waits until no other thread's operation holds it
(radare.common.holds). The mesh's refreshMaterials, and an element's refreshMaterial, each leave a
new lastMaterialRefresh(), and hold the mesh and the skeleton that they change, and the skeleton's
microstructure shared, which they read (holdingRefresh). A mesh that FEMesh makes is recorded with
its skeleton (skeletonOf) until Python frees it."""
from __future__ import absolute_import

import itertools

from radare import shadow
from radare.common.holds import (Records, held, holding, meshKey, microstructureKey, sameObject,
                                 skeletonKey, unowned)

shadow.populate(globals())

# A mesh's address -> (a shadow of the mesh, one of the skeleton that it was made from), for those
# that FEMesh made, until Python frees them: a mesh does not tell its skeleton.
_made = Records()


def skeletonOf(mesh):
    """The skeleton that the mesh was made from, or None for one that FEMesh did not make."""
    made = _made.recall(mesh)
    return made[1] if made is not None else None


def meshOfElement(element, skeleton):
    """The mesh, of those that FEMesh made from the skeleton, whose element at the element's index
    is the element; None where none is. The skeletons of the others are not asked, as they may
    have been freed."""
    index = element.get_index()
    for mesh, madeFrom in _made.facts():
        if (sameObject(madeFrom, skeleton) and 0 <= index < mesh.nelements()
                and sameObject(mesh.getElement(index), element)):
            return mesh
    return None


def _makingRecorded(making):
    def __init__(self, skeleton, *rest):
        making(self, skeleton, *rest)
        _made.remember(self, (unowned(self), unowned(skeleton)))

    return __init__


FEMesh.__init__ = _makingRecorded(FEMesh.__init__)
FEMeshPtr._delete = staticmethod(holding(_made.forgetting(FEMeshPtr._delete),
                                         lambda mesh: [meshKey(mesh)]))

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
    """The refresh of meshOf(its first argument, the skeleton)'s materials from a skeleton, its
    second, made to hold what it changes and reads: the elements' materials, which an assembly
    reads, and the skeleton's homogeneities, which it brings up to date."""

    def heldRefresh(*arguments):
        if len(arguments) != 2 or not hasattr(arguments[1], "getMicrostructure"):
            return refresh(*arguments)  # which raises the binding's own TypeError
        target, skeleton = arguments
        mesh = meshOf(target, skeleton)
        with held(([meshKey(mesh)] if mesh is not None else []) + [skeletonKey(skeleton)],
                  [microstructureKey(skeleton.getMicrostructure())]):
            return refresh(target, skeleton)

    return heldRefresh


FEMeshPtr.refreshMaterials = holdingRefresh(countingRefreshes(FEMeshPtr.refreshMaterials),
                                            lambda mesh, skeleton: mesh)
