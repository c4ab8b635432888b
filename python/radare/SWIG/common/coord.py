"""Native points. Like the layer's own, they are sequences of three numbers."""
from __future__ import absolute_import

from radare import shadow

shadow.populate(globals())
CoordPtr.__getitem__ = CoordPtr.getitem
