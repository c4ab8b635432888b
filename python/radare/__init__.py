"""The thin application layer of Zem3D: what the libraries call back into.

    import radare
    radare.start()

The native classes are in radare.SWIG.<directory>.<module>.
"""
from __future__ import absolute_import

import sys
import traceback

_started = False
_attributeKinds = []  # the registrations, which leave their registry when they are freed


def start():
    """Does the start-up duties that the libraries rely on; a second call does nothing.

    The caller becomes the main thread. Lock and RWLock refuse that thread, so they are disabled; a
    program that does its work on other threads calls lock.enableLocks() afterwards.
    """
    global _started
    if _started:
        return
    import radare.common.switchboard
    from radare.SWIG.common import argv, cdebug, lock, switchboard, threadstate, zemerror

    zemerror.pyErrorInit(zemerror.raiseError)
    switchboard.init_switchboard_api(radare.common.switchboard.deliver)
    cdebug.initDebug(_reportCrash)
    argv.init_argv(getattr(sys, "argv", []))
    threadstate.initThreadState()
    lock.disableLocks()
    _registerAttributes()
    _started = True


def _registerAttributes():
    from radare.SWIG.common import activearea, pixelgroup
    from radare.SWIG.engine import material

    _attributeKinds.append(pixelgroup.PixelGroupAttributeRegistration())
    _attributeKinds.append(activearea.ActiveAreasAttributeRegistration())
    _attributeKinds.append(material.MaterialAttributeRegistration())


def _reportCrash(signalName):
    sys.stderr.write("%s, in this Python code:\n" % signalName)
    sys.stderr.writelines(traceback.format_stack()[:-1])
