"""Output values, and the handles that share them."""
from __future__ import absolute_import

from radare import shadow

shadow.populate(globals())

_lendValue = OutputValuePtr.valuePtr


def _valuePtr(handle):
    """The shared value itself, which keeps its handle alive."""
    value = _lendValue(handle)
    value._handle = handle
    return value


OutputValuePtr.valuePtr = _valuePtr
