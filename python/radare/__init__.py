"""The thin application layer of Zem3D: what the libraries call back into.

    import radare
    radare.start()

The native classes are in radare.SWIG.<directory>.<module>.
"""
from __future__ import absolute_import


def start():
    """Does the start-up duties that the libraries rely on."""
    from radare.SWIG.common import zemerror

    zemerror.pyErrorInit(zemerror.raiseError)
