"""Active areas. One that Python frees in the middle of the records of holds is freed once they are
whole (radare.common.holds.freedOutsideRecords)."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import freedOutsideRecords

shadow.populate(globals())

ActiveAreaPtr._delete = staticmethod(freedOutsideRecords(ActiveAreaPtr._delete))
