"""The thin application layer of Zem3D: what the libraries call back into.

    import radare
    radare.start()

The native classes are in radare.SWIG.<directory>.<module>.
"""
from __future__ import absolute_import

_attributeKinds = []  # the registrations, which leave their registry when they are freed


def start():
    """Does the start-up duties that the libraries rely on."""
    from radare.SWIG.common import zemerror

    zemerror.pyErrorInit(zemerror.raiseError)
    _registerAttributes()


def _registerAttributes():
    from radare.SWIG.common import activearea, pixelgroup

    if not _attributeKinds:
        _attributeKinds.append(pixelgroup.PixelGroupAttributeRegistration())
        _attributeKinds.append(activearea.ActiveAreasAttributeRegistration())
