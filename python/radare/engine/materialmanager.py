"""Materials that are ready for use, and the registry of their names."""
from __future__ import absolute_import

import weakref

from radare.SWIG.common import zemerror
from radare.SWIG.engine import material

_materials = weakref.WeakValueDictionary()


def getMaterial(name):
    """The living Material of that name. Raises KeyError if there is none."""
    return _materials[name]


class Material(material.Material):
    """A material that is known by its name while it lives.

    Keep it for as long as it is needed: once it is freed, its voxels and elements have no material.
    """

    def __init__(self, name, type="bulk"):
        _requireFree(name)
        super(Material, self).__init__(name, type)
        _materials[name] = self

    def rename(self, name):
        old = self.name()
        if name != old:
            _requireFree(name)
            super(Material, self).rename(name)
            _materials[name] = _materials.pop(old)


def _requireFree(name):
    if name in _materials:
        raise zemerror.ErrUserError("There is already a material named " + name)
