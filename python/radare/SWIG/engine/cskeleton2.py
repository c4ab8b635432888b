"""Skeletons. They are made by newCSkeleton and the copies, and last until their destroy(), which
waits until no other thread's operation holds them (radare.common.holds)."""
from __future__ import absolute_import

from radare import shadow
from radare.common.enum import EnumBase
from radare.common.holds import holding, skeletonKey


class Arrangement(EnumBase):
    """Which of the two ways of cutting a cube into five tetrahedra the grid's first cube takes."""

    names = ("moderate", "middling")


shadow.populate(globals())

# Its sheriff's objects, and those of its kin, may be in use by another thread's modification.
CSkeletonBasePtr.destroy = holding(CSkeletonBasePtr.destroy,
                                   lambda skeleton: [skeletonKey(skeleton)])
