"""Groups from the colours of an image. A run holds the microstructure (radare.common.holds), whose
groups and categories it changes."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import argument, changingVoxels

shadow.populate(globals())

autogroup = changingVoxels(autogroup, argument(0))
