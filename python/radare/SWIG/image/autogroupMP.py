"""Groups from the colours of an image."""
from __future__ import absolute_import

from radare import shadow

shadow.populate(globals())
