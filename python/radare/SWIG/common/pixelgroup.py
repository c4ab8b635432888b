"""Sets and groups of voxels. One that Python frees in the middle of the records of holds is freed
once they are whole (radare.common.holds.freedOutsideRecords)."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import freedOutsideRecords

shadow.populate(globals())

PixelSetPtr._delete = staticmethod(freedOutsideRecords(PixelSetPtr._delete))
PixelGroupPtr._delete = staticmethod(freedOutsideRecords(PixelGroupPtr._delete))
