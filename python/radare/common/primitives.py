"""The points that the extension modules take and give."""
from __future__ import absolute_import

from collections import namedtuple


class _Vector(namedtuple("Vector", "x y z")):
    """A tuple that adds and scales as a vector. A result is an iPoint if it can be."""

    __slots__ = ()

    def __add__(self, other):
        return self._result(a + b for a, b in zip(self, other))

    __radd__ = __add__  # Otherwise (1, 2, 3) + point would join the two tuples.

    def __sub__(self, other):
        return self._result(a - b for a, b in zip(self, other))

    def __mul__(self, factor):
        return self._result(a * factor for a in self)

    __rmul__ = __mul__

    def __neg__(self):
        return self._result(-a for a in self)

    def __repr__(self):
        return "%s(%r, %r, %r)" % (type(self).__name__, self.x, self.y, self.z)

    def _result(self, components):
        x, y, z = components
        return type(self)(x, y, z) if isinstance(x + y + z, (int, long)) else Point(x, y, z)


class Point(_Vector):
    """A position or vector in physical space."""

    __slots__ = ()


class iPoint(_Vector):
    """A voxel's indices, or voxel counts."""

    __slots__ = ()
