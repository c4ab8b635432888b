"""Microstructures that are ready for use, and the registry of their names."""
from __future__ import absolute_import

import weakref

from radare.SWIG.common import activearea, cmicrostructure, cpixelselection, pixelgroup, zemerror

_microstructures = weakref.WeakValueDictionary()


def getMicrostructure(name):
    """The living Microstructure of that name, or None."""
    return _microstructures.get(name)


class Microstructure(cmicrostructure.CMicrostructure):
    """A microstructure with its `selection` and its `activeArea`, known by its name while it lives.

        sample = Microstructure("sample", (64, 64, 64), (1.0, 1.0, 1.0))
    """

    def __init__(self, name, counts, size):
        _requireFree(name)
        super(Microstructure, self).__init__(name, counts, size)
        # Not `self`, which they would keep: Python 2 never collects a cycle that has a __del__.
        grid = self.sizeInPixels(), self.size(), self.this
        self.selection = cpixelselection.CPixelSelection(*grid)
        self.activeArea = activearea.ActiveArea(*grid)
        self.setPixelSelection(self.selection)
        self.setCurrentActiveArea(self.activeArea)
        _microstructures[name] = self

    def rename(self, name):
        old = self.name()
        if name != old:
            _requireFree(name)
        super(Microstructure, self).rename(name)
        self._giveUp(old)
        _microstructures[name] = self

    def destroy(self):
        """Frees the groups and gives up the name."""
        super(Microstructure, self).destroy()
        self._giveUp(self.name())

    def getGroup(self, name):
        """The group of that name, and whether it had to be made. It lives as long as this does."""
        this, isNew = super(Microstructure, self).getGroup(name)
        return pixelgroup.PixelGroupPtr(this), isNew

    def _giveUp(self, name):
        if getMicrostructure(name) is self:
            del _microstructures[name]


def _requireFree(name):
    if name in _microstructures:
        raise zemerror.ErrUserError("There is already a microstructure named " + name)
