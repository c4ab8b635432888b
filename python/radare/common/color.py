"""The colours that the extension modules take and give."""
from __future__ import absolute_import

from collections import namedtuple


class RGBColor(namedtuple("RGBColor", "red green blue")):
    """Channels from 0 to 1. The modules take any object that has these three methods."""

    __slots__ = ()

    def getRed(self):
        return self.red

    def getGreen(self):
        return self.green

    def getBlue(self):
        return self.blue
