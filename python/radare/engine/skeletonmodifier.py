"""Applying a modifier to a skeleton, and carrying over to the result all that belongs to it.

    stage = SkeletonStage.start(skeleton)
    anneal = cfiddlenodes.Anneal(cfiddlenodes.AllNodes(), cskeletonmodifier.AverageEnergy(0.9), 0, 0.1)
    stage = applyModifier(stage, anneal, lambda deputy: anneal.coreProcess(deputy))

A modifier's result is a new skeleton whose objects are children of the old one's, or a deputy of
the old one. Either way the result gets the boundaries, groups, selections and pins of the old
skeleton, which stays as it was, for undo.

Each of them holds the skeleton's microstructure, and with it every skeleton, deputy and mesh of
that, and the modifier (radare.common.holds): another thread's call on any of them, a query of a
skeleton as much as a modification, waits until it ends. A stage's trackers are made for its
skeleton, and so every call on them holds that microstructure too.
"""
from __future__ import absolute_import

from radare.SWIG.engine import cskeletonboundary, cskeletongroups, cskeletonnode2
from radare.SWIG.engine import cskeletonselectable
from radare.common import holds, stopping

KINDS = ("nodes", "segments", "faces", "elements")

_MAP_DOWN = 0
_exteriorBoundaries = (cskeletonboundary.ExteriorCSkeletonPointBoundaryPtr,
                       cskeletonboundary.ExteriorCSkeletonEdgeBoundaryPtr,
                       cskeletonboundary.ExteriorCSkeletonFaceBoundaryPtr)


class SkeletonStage(object):
    """A skeleton with its selections and groups of each kind of object, and its pins.

    `selections` and `groups` map each of KINDS to a tracker; `groupNames` to the names of the
    groups of that kind.
    """

    def __init__(self, skeleton, selections, groups, groupNames, pins):
        self.skeleton = skeleton
        self.selections = selections
        self.groups = groups
        self.groupNames = groupNames
        self.pins = pins

    @classmethod
    def start(cls, skeleton):
        """A skeleton that nothing is selected, grouped or pinned in yet."""
        return cls(skeleton,
                   dict((kind, cskeletonselectable._selectionTrackerFor(skeleton))
                        for kind in KINDS),
                   dict((kind, cskeletongroups._groupTrackerFor(skeleton)) for kind in KINDS),
                   dict((kind, []) for kind in KINDS),
                   cskeletonnode2.CPinnedNodeTracker(skeleton))

    def addGroup(self, kind, name):
        """A new, empty group. Only a sheriff's stage has the tracker for it: a deputy's groups
        are those of the stage that it came from."""
        self.groups[kind].add_group(name)
        if name not in self.groupNames[kind]:
            self.groupNames[kind].append(name)


def applyModifier(stage, modifier, iterate=None):
    """The stage of the skeleton that the modifier makes from the stage's; None if it was stopped.

    `iterate`, if given, is called with the result before it is settled, for the sweeps of a
    modifier that iterates. If anything fails or is stopped, the result is destroyed, and the old
    skeleton is active again.
    """
    with holds.held([holds.skeletonKey(stage.skeleton), holds.objectKey("the modifier", modifier)]):
        return stopping.run(
            lambda: _settle(stage, modifier.apply(stage.skeleton), modifier, iterate))


def rationalize(stage, change):
    """The stage of a complete copy of the stage's skeleton, after change(copy) has changed it in
    place, as a rationalizer does; None if it was stopped."""
    with holds.held([holds.skeletonKey(stage.skeleton)]):
        return stopping.run(lambda: _settle(stage, stage.skeleton.completeCopy(), None, change))


def _settle(stage, result, modifier, iterate):
    try:
        if iterate is not None:
            iterate(result)
        if stopping.stopped():
            result.destroy()
            stage.skeleton.activate()
            return None
        result.activate()
        result.incrementTimestamp()
        result.needsHash()
        if modifier is not None:
            modifier.cleanUp()
        return _carriedOver(stage, result)
    except BaseException:
        result.destroy()
        stage.skeleton.activate()
        raise


def _carriedOver(stage, result):
    if result.sheriffSkeleton().getUid() == stage.skeleton.sheriffSkeleton().getUid():
        return _toDeputy(stage, result)
    return _toSheriff(stage, result)


def _toDeputy(stage, deputy):
    """A deputy shares its sheriff's boundaries; the trackers pass on to those before."""
    pins = cskeletonnode2.CDeputyPinnedNodeTracker(deputy)
    pins.implied_pin(stage.pins)
    return SkeletonStage(
        deputy,
        dict((kind, cskeletonselectable.CDeputySelectionTracker(stage.selections[kind]))
             for kind in KINDS),
        dict((kind, cskeletongroups.CDeputyGroupTracker(stage.groups[kind])) for kind in KINDS),
        dict((kind, list(stage.groupNames[kind])) for kind in KINDS),
        pins)


def _toSheriff(stage, skeleton):
    old = stage.skeleton
    for boundaries in (old.getPointBoundaries(), old.getEdgeBoundaries(),
                       old.getFaceBoundaries()):
        for name in sorted(boundaries):
            boundary = boundaries[name]
            boundary.map(skeleton, _MAP_DOWN, isinstance(boundary, _exteriorBoundaries))

    selections = {}
    for kind in KINDS:
        selection = cskeletonselectable._selectionTrackerFor(skeleton)
        selection.implied_select(stage.selections[kind])
        selection.write()
        selections[kind] = selection

    new = SkeletonStage(skeleton, selections,
                        dict((kind, cskeletongroups._groupTrackerFor(skeleton)) for kind in KINDS),
                        dict((kind, []) for kind in KINDS),
                        cskeletonnode2.CPinnedNodeTracker(skeleton))
    for kind in KINDS:
        for name in stage.groupNames[kind]:
            new.addGroup(kind, name)
        getattr(skeleton, kind + "AddGroupsDown")([new.groups[kind]])
    new.pins.implied_pin(stage.pins)
    return new
