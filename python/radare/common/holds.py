"""Which operation has the use of which objects, so that two threads never drive the same ones.

    with holds.held([holds.meshKey(mesh)]):
        ...  # no other thread's operation on the mesh runs meanwhile

An operation names the objects that it reads or changes; the drivers say which, where they define
the operations. It waits until no operation of another thread holds any of them, then holds them
all at once, so that the order in which operations name their objects never matters; and it lets
them go when it ends, by an exception or a stop too. An object that operations only read, and that
only its destruction takes from them, they may hold shared: any number of chains at once, and none
while another holds it whole.

An operation that runs another, as a modifier may run a solve, lends its holds to that one, which
runs on a worker of its own (stopping.run), for which it waits meanwhile: `within` keeps the
worker's code in the chain of the operation that started it. Only where waiting could never end,
because the holder of one of the objects waits, itself or through others, for the objects of this
operation, does the operation raise ErrUserError that they are busy instead.

A wait is a poll of the holds' condition, so that a Ctrl-C on the main thread is raised in it; on
an operation's worker it is a progress, and gives up with ErrInterrupted when the operation is
stopped. A Ctrl-C is held back while the records change, and raised once they are whole: one raised
in the middle would leave an object held, or the records' lock taken, for the rest of the process.

Memory may run out in the middle of the bookkeeping too, where nothing can hold it back, and leave
the records counting holds that no `with` will give back. Those of a chain that no thread runs in
any more, its outermost `with` over, are nobody's: an operation that waits for them takes them.

A child of fork keeps only the holds of the thread that forked. What the parent's other threads
held is free in the child, but for the meshes, skeletons and microstructures that they held whole,
which they may have left half changed: those are refused there with ErrUserError.
"""
from __future__ import absolute_import

import signal
import thread
import threading
import traceback

from radare.SWIG.common import progress, threadstate, zemerror
from radare.common import stopping

# Seconds between two looks at a stop while an operation waits for its objects.
_STOP_POLL = 0.05

_condition = threading.Condition(threading.Lock())
# thread ident -> True, for the threads that have the records' lock, or wait on its condition; and
# what destructors that the collection of their garbage ran meanwhile would have done with holds,
# which would have waited for ever for the lock that their own thread had. That is done once the
# thread lets the lock go (_Records).
_inRecords = {}
_deferred = []
# key -> [chain, count]: the chain of operations that holds the object, and how many of them do.
_holders = {}
# key -> {chain: count}: the chains that hold the object shared, and how many of each's operations.
_sharers = {}
# chain -> set of chains: those whose objects a chain's operation waits for.
_waitsFor = {}
# thread ident -> chain: the chain of operations that a thread runs for.
_chains = {}
# sheriff's uid -> the uid of the first skeleton of those that it was made from.
_lineages = {}
# key -> the chain one of whose steps reads or changes the object now, and may call back into
# Python meanwhile (using).
_inUse = {}


# What the operations that hold them whole change as they go: a mesh, whose system a step assembles
# and whose values a solve writes; a skeleton, which a modification gives children; a
# microstructure, whose voxels a change of their materials moves. The others, a material say, they
# hold whole to read them, and change them only in brief calls of their own.
_CHANGED_IN_PLACE = frozenset(["the mesh", "the skeleton", "the microstructure"])

# In a child of fork, the keys of the objects of those kinds that a thread other than the one that
# forked held whole at the fork: it may have been changing them, and nobody finishes the change.
_changedAtFork = set()


def _forgetOtherThreads():
    """In a child of fork only the thread that forked goes on: the objects that the parent's other
    threads held are nobody's in the child, which would wait for them for ever, and so is the
    records' lock, which one of them may have had at the fork. Those that one of them held whole
    to change may be half changed, and are refused from now on. Called at the fork, on the thread
    that forked, since a thread that the child starts may have the identity of one of the
    others."""
    global _condition
    _condition = threading.Condition(threading.Lock())
    ident = thread.get_ident()
    mine = _chains.get(ident)
    for key, holder in list(_holders.items()):
        if holder[0] is not mine:
            if key[0] in _CHANGED_IN_PLACE:
                _changedAtFork.add(key)
            del _holders[key]
    for key, chains in list(_sharers.items()):
        if mine in chains:
            _sharers[key] = {mine: chains[mine]}
        else:
            del _sharers[key]
    _waitsFor.clear()
    for key in [key for key, chain in _inUse.items() if chain is not mine]:
        del _inUse[key]
    for other in [other for other in _inRecords if other != ident]:
        del _inRecords[other]
    for other in [other for other in _chains if other != ident]:
        del _chains[other]


def _refuseChangedAtFork(keys):
    """Raises ErrUserError for those of the keys that were being changed at the fork, if any."""
    refused = sorted(set(key[0] for key in keys if key in _changedAtFork))
    if refused:
        named = " and ".join(refused)
        raise zemerror.ErrUserError(
            "%s %s being changed on another thread when this process was forked from its parent, "
            "and cannot be used in it" % (named[:1].upper() + named[1:],
                                          "were" if len(refused) > 1 else "was"))


class _Chain(object):
    """An operation and those that it runs, which share its holds."""


def meshKey(mesh):
    """The key of an FEMesh, and of all that lives in it: its nodes' values and degrees of freedom,
    its current subproblem."""
    return objectKey("the mesh", mesh)


def microstructureKey(microstructure):
    """The key of a microstructure, of its voxels' attributes and categories, and of its groups."""
    return objectKey("the microstructure", microstructure)


def skeletonKey(skeleton):
    """The key of a skeleton, of every deputy of its sheriff, all of which move the same nodes, and
    of the skeletons that it was made from and that were made from it (descends): the objects of
    each are the parents or children of another's, whose lists of them each one's modification and
    destruction change."""
    uid = skeleton.sheriffSkeleton().getUid()
    return ("the skeleton", _lineages.get(uid, uid))


def descends(skeleton, parent):
    """Says that the skeleton's objects are children of the parent's."""
    uid = skeleton.sheriffSkeleton().getUid()
    if uid not in _lineages:
        _lineages[uid] = skeletonKey(parent)[1]


def materialKey(material):
    """The key of a material and its properties, which an analysis prepares and reads. It stays the
    material's when the material is renamed, and reads no name that a rename may be changing."""
    return objectKey("the material " + material.knownAs, material)


def objectKey(description, shadow):
    """The key of a native object, whichever of its classes its pointer string names, or of a
    Python object; it is called `description` in the busy error."""
    return _ObjectKey((description, _identity(shadow)))


def _identity(shadow):
    pointer = getattr(shadow, "this", shadow)  # "_", the address in hexadecimal, "_", the type
    if not isinstance(pointer, str):
        return id(shadow)  # which no other object has while it is held
    return pointer[1:].split("_", 1)[0]


class Records(object):
    """Facts about native objects that Python made, or was handed, and that the libraries keep
    without giving them back, such as what an object was made from: each is known by the object's
    address, whichever of its classes a shadow of it has, from its recording until Python frees
    the object or forgets it, so that a new object at that address is never taken for the old.
    No lock guards them: each look or change is one step of a dict, which a destructor that the
    collection of garbage runs in the middle of another's may take too."""

    def __init__(self):
        self._facts = {}

    def remember(self, native, fact):
        self._facts[_identity(native)] = fact

    def recall(self, native):
        """The fact of the object, or None."""
        return self._facts.get(_identity(native))

    def forget(self, native):
        self._facts.pop(_identity(native), None)

    def forgetAll(self, matching):
        """Forgets the objects whose facts match."""
        for identity, fact in list(self._facts.items()):
            if matching(fact):
                self._facts.pop(identity, None)

    def facts(self):
        return list(self._facts.values())

    def forgetting(self, delete):
        """delete, the freeing of a native object, made to forget the object first."""

        def forgettingDelete(native, *arguments):
            self.forget(native)
            return delete(native, *arguments)

        return forgettingDelete


def unowned(native):
    """A shadow of the native object, of the nearest of its shadow's classes that wraps a pointer,
    that never frees it: for records, which must not keep objects alive. A pointer string stands
    for itself."""
    if isinstance(native, str):
        return native
    pointerClass = next(each for each in type(native).__mro__ if each.__name__.endswith("Ptr"))
    return pointerClass(native.this)


def sameObject(one, other):
    """Whether the two shadows, of whichever classes, stand for one native object."""
    return _identity(one) == _identity(other)


class _ObjectKey(tuple):
    """(description, identity): the same key as every other of that identity, whatever it was
    called, since a name in a description may change while the object is held."""

    __slots__ = ()

    def __eq__(self, other):
        return isinstance(other, _ObjectKey) and self[1:] == other[1:]

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        return hash(self[1:])


def holding(function, keysOf):
    """function, made to hold the objects of keysOf(its first argument) while it runs: for a call
    of the libraries that frees what another thread's operation may use, such as a destroy. In a
    child of fork, an object that another thread was changing at the fork is left as it is, since
    freeing what may be half changed could crash; nothing can use it there."""

    def heldCall(target, *arguments):
        keys = keysOf(target)
        if _changedAtFork.intersection(keys):
            return None
        if thread.get_ident() in _inRecords:
            _deferred.append(lambda: _freeLater(heldCall, target, arguments))
            return None
        with held(keys):
            return function(target, *arguments)

    return heldCall


def changingVoxels(change, microstructureOf):
    """change, made to hold whole, while it runs, the microstructure that microstructureOf(its
    arguments) gives: for a call that changes the voxels' attributes, and so their categories, or
    the groups, which an assembly over voxels reads. Where that gives None, because the object
    has no microstructure or the arguments are not those of the call, the call goes on unheld, and
    the binding raises its own TypeError for the wrong ones."""

    def heldChange(*arguments):
        microstructure = microstructureOf(arguments)
        if microstructure is None:
            return change(*arguments)
        with held([microstructureKey(microstructure)]):
            return change(*arguments)

    return heldChange


def argument(index):
    """For changingVoxels: the call's argument `index`, which is the microstructure, if it has
    one."""
    return lambda arguments: arguments[index] if len(arguments) > index else None


# A set of voxels's address -> a shadow of its microstructure, for the sets that were made with one,
# found through it or cloned from such a set (setOfMicrostructure): a set does not tell it.
voxelSets = Records()


def setOfMicrostructure(voxels, microstructure):
    """Records the set of voxels, or its pointer string, as one of the microstructure's, for
    microstructureOfSet; nothing for None."""
    if voxels is not None and microstructure is not None:
        voxelSets.remember(voxels, unowned(microstructure))


def microstructureOfSet(index):
    """For changingVoxels: the microstructure of the set of voxels that is the call's
    argument `index`, if it has it, and while that lives: a selection's own, or the one that
    the set was recorded with."""

    def microstructureOf(arguments):
        voxels = arguments[index] if len(arguments) > index else None
        if hasattr(voxels, "getMicrostructure"):
            return voxels.getMicrostructure()
        return voxelSets.recall(voxels) if hasattr(voxels, "this") else None

    return microstructureOf


def keysOfSet(voxels):
    """For holding: the key of the microstructure of the set of voxels, if it has one that
    lives."""
    microstructure = microstructureOfSet(0)((voxels,))
    return [microstructureKey(microstructure)] if microstructure is not None else []


def _freeLater(heldCall, target, arguments):
    # The destructor that deferred the call kept the object, which goes again once this is done.
    heldCall(target, *arguments)
    if getattr(target, "thisown", False):
        target.thisown = 0


class held(object):
    """Holds the objects of `keys` for the life of the `with`, once no other chain holds any of
    them, and those of `shared` shared, once no other chain holds any of them whole.

    Not a generator: contextlib's own steps between the holds and the `with` are Python code, in
    which a Ctrl-C would leave the holds taken and nobody to give them back.
    """

    _taken = False  # for __del__ of one whose __init__ a Ctrl-C cut short

    def __init__(self, keys, shared=()):
        self._keys = list(set(keys))
        self._shared = list(set(shared) - set(keys))
        self._ident = self._chain = None
        self._outermost = False

    def __enter__(self):
        interrupts = _holdInterrupts()
        taken = False
        try:
            taken = self._take(interrupts)
        finally:
            came = _putBack(interrupts)
            if came:
                # Raised with the holds given back, since the `with` would not give them.
                if taken:
                    self.__exit__(None, None, None)
                _raise(came)

    def __exit__(self, *failure):
        interrupts = None
        try:
            interrupts = _holdInterrupts()
        finally:  # the holds go even where memory ran short for the handler
            try:
                self._give()
            finally:
                _raise(_putBack(interrupts))

    def __del__(self):
        # A Ctrl-C raised in the last steps of __enter__, or in the first of __exit__, before its
        # handler is held back, leaves the holds taken; they go once the `with` is forgotten.
        if self._taken and thread.get_ident() in _inRecords:
            _deferred.append(self._give)
        elif self._taken:
            interrupts = _holdInterrupts()
            try:
                self._give()
            finally:
                _putBack(interrupts)

    def _give(self):
        if self._taken:
            self._taken = False
            try:
                _give(self._chain, self._keys, self._shared)
            finally:  # what a give that ran short of memory left counted is then nobody's
                self._leaveChain()

    def _take(self, interrupts):
        """Whether the holds are taken; False if a Ctrl-C ended the wait for them."""
        self._ident = thread.get_ident()
        self._chain = _chains.get(self._ident)
        self._outermost = self._chain is None
        if self._outermost:
            self._chain = _chains[self._ident] = _Chain()
        try:
            _take(self._chain, self._keys, self._shared, interrupts)
            self._taken = True
            return True
        except _Interrupted:
            self._leaveChain()
            return False
        except BaseException:
            self._leaveChain()
            raise

    def _leaveChain(self):
        # (A forgotten `with` may go after its thread has begun another chain.) No call, which
        # could run short of memory and leave the thread in the chain for good.
        if self._outermost and self._ident in _chains and _chains[self._ident] is self._chain:
            del _chains[self._ident]


class _Interrupted(Exception):
    """A Ctrl-C that came while the main thread waited for objects, raised once it has let go of
    the records."""


def _holdInterrupts():
    """On the main thread with Python's own Ctrl-C handler, puts one in its place that only keeps
    the frame that a Ctrl-C came in, and returns that list; elsewhere None."""
    if not isinstance(threading._active.get(thread.get_ident()), threading._MainThread):
        return None
    if signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        return None
    frames = []
    signal.signal(signal.SIGINT, lambda number, frame: frames.append(frame))
    return frames


def _putBack(frames):
    """Puts Python's handler back, if _holdInterrupts replaced it; the frames of the Ctrl-Cs that
    came meanwhile."""
    if frames is None:
        return ()
    signal.signal(signal.SIGINT, signal.default_int_handler)
    return frames


def _raise(frames):
    """Raises KeyboardInterrupt for the first of the Ctrl-Cs that were held back, if any."""
    if frames:
        signal.default_int_handler(signal.SIGINT, frames[0])


def within(work):
    """work, made to run in the chain of the calling thread, on whatever thread calls it."""
    chain = _chains.get(thread.get_ident())
    if chain is None:
        return work

    def inChain(*arguments):
        ident = thread.get_ident()
        previous = _chains.get(ident)
        _chains[ident] = chain
        try:
            return work(*arguments)
        finally:
            if previous is None:
                del _chains[ident]
            else:
                _chains[ident] = previous

    return inChain


def _take(chain, keys, shared, interrupts):
    """Holds the keys for the chain once no other chain holds any of them, and the shared ones once
    no other chain holds them whole; gives up waiting with _Interrupted as soon as `interrupts`, if
    given, is not empty."""
    waiting = None
    _refuseChangedAtFork(keys + shared)
    records = _Records()
    with records:
        _refuseInUse(chain, keys)
        try:
            while True:
                blocking = _blocking(chain, keys, shared)
                others = set().union(*blocking.values())
                if not others:
                    break
                if _waitsOn(others, chain):
                    busy = sorted(key[0] for key in blocking)
                    several, named = len(busy) > 1, " and ".join(busy)
                    raise zemerror.ErrUserError(
                        "%s %s busy: the operation that holds %s waits for what this one holds"
                        % (named[:1].upper() + named[1:], "are" if several else "is",
                           "them" if several else "it"))
                _waitsFor[chain] = others
                if waiting is None:
                    waiting = _waitingProgress(keys + shared)
                records.wait(_STOP_POLL)
                if interrupts:
                    raise _Interrupted()
                if stopping.stopped():
                    raise zemerror.ErrInterrupted()
        finally:
            _waitsFor.pop(chain, None)
            if waiting:
                waiting.finish()
        for key in keys:
            holder = _holders.setdefault(key, [chain, 0])
            holder[1] += 1
        for key in shared:
            chains = _sharers.setdefault(key, {})
            chains[chain] = chains.get(chain, 0) + 1


class _Records(object):
    """Has the records' lock for the life of the `with`, and tells its own thread's destructors so:
    a collection of garbage may run them in the middle of the bookkeeping, or of a wait on the
    condition, and one that took or gave holds would wait for ever for the lock that its thread
    has. They do that once it is let go. Nothing here calls the C library, which could run short of
    memory between the lock and the `with`."""

    def __init__(self):
        self._lock, self._ident = _condition, thread.get_ident()

    def __enter__(self):
        _inRecords[self._ident] = True
        try:
            self._lock.__enter__()
        except BaseException:
            del _inRecords[self._ident]
            raise

    def __exit__(self, *failure):
        del _inRecords[self._ident]
        self._lock.__exit__(*failure)
        while _deferred and self._ident not in _inRecords:
            _runDeferred()

    def wait(self, seconds):
        self._lock.wait(seconds)


def _runDeferred():
    work = _deferred.pop(0)
    try:
        work()
    except Exception:  # as a destructor's, which nothing may catch
        traceback.print_exc()


def _blocking(chain, keys, shared):
    """key -> the other chains that keep the chain from holding it, for those of the keys and the
    shared keys that some do. Forgets the holds of the chains that no thread runs in."""
    _forgetHoldsOfEndedChains(keys + shared)
    blocking = {}
    for key in keys + shared:
        # Sharers keep out only a chain that would hold the object whole.
        sharers = _sharers.get(key, ()) if key in keys else ()
        others = set(other for other in sharers if other is not chain)
        if key in _holders and _holders[key][0] is not chain:
            others.add(_holders[key][0])
        if others:
            blocking[key] = others
    return blocking


def _forgetHoldsOfEndedChains(keys):
    """Drops what the records count of the keys for chains that no thread runs in: holds that a
    give, or a take, that ran short of memory left behind."""
    running = set(_chains.values())
    for key in keys:
        if key in _holders and _holders[key][0] not in running:
            del _holders[key]
        chains = _sharers.get(key, ())
        for other in [other for other in chains if other not in running]:
            del chains[other]
        if key in _sharers and not chains:
            del _sharers[key]


def _waitingProgress(keys):
    """On an operation's worker, a progress that shows the wait, and that the operation's stop
    stops; False elsewhere, where a stop is an exception of the waiting thread."""
    # (current_thread() would make a lasting record of each worker, which the threading module did
    # not start.)
    if isinstance(threading._active.get(thread.get_ident()), threading._MainThread):
        return False
    if threadstate.findThreadState() is None:
        return False
    return threadstate.getProgress("Waiting for " + " and ".join(sorted(key[0] for key in keys)),
                                   progress.INDEFINITE)


def _waitsOn(chains, target):
    """Whether one of the chains waits, itself or through others, for the target."""
    seen, todo = set(), list(chains)
    while todo:
        chain = todo.pop()
        if chain is target:
            return True
        if chain not in seen:
            seen.add(chain)
            todo.extend(_waitsFor.get(chain, ()))
    return False


def _give(chain, keys, shared):
    """Gives back the chain's holds of the keys, and its shared ones of the shared keys, of those
    that are still counted as the chain's. Once the records' lock is taken, nothing here calls
    anything, which could run short of memory, before they are given."""
    with _Records():
        for key in keys:
            if key in _holders and _holders[key][0] is chain:
                holder = _holders[key]
                holder[1] -= 1
                if holder[1] == 0:
                    del _holders[key]
        for key in shared:
            if key in _sharers and chain in _sharers[key]:
                chains = _sharers[key]
                chains[chain] -= 1
                if chains[chain] == 0:
                    del chains[chain]
                    if not chains:
                        del _sharers[key]
        try:
            _condition.notify_all()
        except MemoryError:  # those that wait look again within _STOP_POLL
            pass


class using(object):
    """For the life of the `with`, the objects of `keys`, which the calling chain holds, are in use
    by a step of it that calls back into Python (a progress, a property, a region): an operation
    of the same chain that wants any of them whole meanwhile, started from such a callback, on the
    step's worker, on the thread that waits for it or through stopping.run, raises ErrUserError
    that they are busy. Its holds would let it change them under the step.
    """

    def __init__(self, keys):
        self._keys = list(set(keys))
        self._marked = []
        self._chain = None

    def __enter__(self):
        interrupts = _holdInterrupts()
        try:
            self._mark()
        finally:
            came = _putBack(interrupts)
            if came:
                self._unmark()
                _raise(came)
        return self

    def __exit__(self, *failure):
        interrupts = None
        try:
            interrupts = _holdInterrupts()
        finally:
            try:
                self._unmark()
            finally:
                _raise(_putBack(interrupts))

    def _mark(self):
        self._chain = _chains.get(thread.get_ident())
        if self._chain is None:
            return
        with _Records():
            for key in self._keys:
                if key not in _inUse:  # an outer step's mark stays its own
                    _inUse[key] = self._chain
                    self._marked.append(key)

    def _unmark(self):
        # No call that could run short of memory once the lock is taken.
        with _Records():
            while self._marked:
                key = self._marked.pop()
                if key in _inUse and _inUse[key] is self._chain:
                    del _inUse[key]


def _refuseInUse(chain, keys):
    """Raises that the objects are busy if a running step of the chain uses any of the keys."""
    busy = sorted(key[0] for key in keys if key in _inUse and _inUse[key] is chain)
    if busy:
        several, named = len(busy) > 1, " and ".join(busy)
        raise zemerror.ErrUserError(
            "%s %s busy: the operation that uses %s is running, and this one was started from it"
            % (named[:1].upper() + named[1:], "are" if several else "is",
               "them" if several else "it"))


stopping.lendThrough(within)
stopping.afterFork(_forgetOtherThreads)
