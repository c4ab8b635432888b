"""Skeletons. They are made by newCSkeleton and the copies, and last until their destroy()."""
from __future__ import absolute_import

from radare import shadow
from radare.common.enum import EnumBase


class Arrangement(EnumBase):
    """Which of the two ways of cutting a cube into five tetrahedra the grid's first cube takes."""

    names = ("moderate", "middling")


shadow.populate(globals())
