"""Materials that are ready for use, and the registry of their names."""
from __future__ import absolute_import

import weakref

from radare.SWIG.common import zemerror
from radare.SWIG.engine import material
from radare.common import holds

_materials = weakref.WeakValueDictionary()

# The key of the registry, and of the materials' names, which the libraries read to sort materials
# and to find them here: a rename holds it, and so does whoever reads the names of materials that
# it does not hold.
NAMES = ("the names of materials", "names")


def getMaterial(name):
    """The living Material of that name. Raises KeyError if there is none."""
    return _materials[name]


class Material(material.Material):
    """A material that keeps its `properties`, and is known by its name while it lives.

        steel = Material("steel", [properties.isotropicConductivity("k", 50.0)])

    Keep it for as long as it is needed: once it is freed, its voxels and elements have no material.
    An analysis keeps those of its mesh (radare.engine.analysis).
    A property belongs to one material, since it holds the links that that material's
    cross-referencing gave it.

    Giving it properties and renaming it hold the material (radare.common.holds), as an analysis
    that prepares and reads it does: each waits for the other's step to end. Its `revision` counts
    the times that it was given properties, so that an analysis knows when to prepare it anew.
    """

    def __init__(self, name, properties=(), type="bulk"):
        with holds.held([NAMES]):
            _requireFree(name)
            super(Material, self).__init__(name, type)
            # Its name, for those that do not hold it: the library's is changed by a rename, which
            # holds it.
            self.knownAs = name
            self.properties, self.revision = (), 0
            self.setProperties(properties)
            _materials[name] = self

    def rename(self, name):
        """While the name changes, each of the two finds the material, whichever of them a lookup
        on another thread read."""
        with holds.held([holds.materialKey(self), NAMES]):
            old = self.name()
            if name == old:
                return
            _requireFree(name)
            _materials[name] = self
            try:
                super(Material, self).rename(name)
            except BaseException:
                del _materials[name]
                raise
            self.knownAs = name
            del _materials[old]

    def setProperties(self, properties):
        """Replaces its properties, and cross-references them. If they do not fit together, this
        raises the reason, and the material is not self_consistent until it is given some that do.
        """
        with holds.held([holds.materialKey(self)]):
            self._setProperties(properties)

    def _setProperties(self, properties):
        self.revision += 1
        self.set_consistency(False)
        self.clear_xref()
        old, self.properties = self.properties, tuple(properties)
        for each in old:
            self.remove1Property(each)
        for each in self.properties:
            self.add1Property(each)
        for each in self.properties:
            each.registration().enter(each, self)
        for each in self.properties:
            each.c_cross_reference(self)
        self.set_consistency(True)


def _requireFree(name):
    if name in _materials:
        raise zemerror.ErrUserError("There is already a material named " + name)
