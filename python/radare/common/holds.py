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

A microstructure and everything made of it (its groups, selections, active areas, skeletons and
their deputies, meshes, elements and subproblems) have one hold, which the libraries keep and which
every call of theirs takes from its arguments: whole where the call may change them, shared where
it only reads them. The keys of those objects (meshKey, skeletonKey, microstructureKey) are
that hold, which an operation takes here with the rest of its keys, all at once, and the calls of
its own chain, which the libraries are told of, pass straight through it.

A child of fork keeps only the holds of the thread that forked. What the parent's other threads
held is free in the child, but for the microstructures that they held whole, which they may have
left half changed: those are refused there with ErrUserError.
"""
from __future__ import absolute_import

import signal
import thread
import threading
import traceback

from radare.SWIG.common import cmicrostructure_mod, lock_mod, progress, threadstate, zemerror
from radare.SWIG.engine import cskeleton2_mod, femesh_mod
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
# thread ident -> chain: the chain of operations that a thread runs for.
_chains = {}
# key -> the chain one of whose steps reads or changes the object now, and may call back into
# Python meanwhile (using).
_inUse = {}


def _forgetOtherThreads():
    """In a child of fork only the thread that forked goes on: the objects that the parent's other
    threads held are nobody's in the child, which would wait for them for ever, and so is the
    records' lock, which one of them may have had at the fork. (The microstructures' holds refuse
    what one of them held whole, which may be half changed, themselves.) Called at the fork, on
    the thread that forked, since a thread that the child starts may have the identity of one of
    the others."""
    global _condition
    _condition = threading.Condition(threading.Lock())
    ident = thread.get_ident()
    mine = _chains.get(ident)
    for key, holder in list(_holders.items()):
        if holder[0] is not mine:
            del _holders[key]
    for key, chains in list(_sharers.items()):
        if mine in chains:
            _sharers[key] = {mine: chains[mine]}
        else:
            del _sharers[key]
    for key in [key for key, chain in _inUse.items() if chain is not mine]:
        del _inUse[key]
    for other in [other for other in _inRecords if other != ident]:
        del _inRecords[other]
    for other in [other for other in _chains if other != ident]:
        del _chains[other]


class _Chain(object):
    """An operation and those that it runs, which share its holds; the libraries know it by its
    number. One that begins inside a call of the libraries, from a callback, is that call's."""

    def __init__(self, number=0):
        self.number = number or lock_mod._newChain()


# The parts of what a microstructure's hold guards, which a step uses or a change changes: bits, as
# the libraries count them.
VOXELS, SKELETONS, MESHES = 1, 2, 4
EVERYTHING = VOXELS | SKELETONS | MESHES


class _NativeKey(tuple):
    """(description, address, parts): the hold of a microstructure, which the libraries keep, under
    the name of the object that it was asked for by, for those parts of what it guards; every key
    of that hold is the same key."""

    __slots__ = ()

    def __eq__(self, other):
        return isinstance(other, _NativeKey) and self[1] == other[1]

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        return hash(("native", self[1]))


def meshKey(mesh, readsVoxels=False):
    """The key of an FEMesh, and of all that lives in it: its microstructure's hold. A step that
    chooses the mesh's elements by their voxels uses the skeleton and the voxels too."""
    return _NativeKey(("the mesh", femesh_mod._holdOfMesh(mesh),
                       EVERYTHING if readsVoxels else MESHES))


def microstructureKey(microstructure):
    """The key of a microstructure, of its voxels' attributes and categories, and of its groups."""
    return _NativeKey(("the microstructure",
                       cmicrostructure_mod._holdOfMicrostructure(microstructure), VOXELS))


def skeletonKey(skeleton):
    """The key of a skeleton, of every deputy of its sheriff and of its kin: its microstructure's
    hold."""
    return _NativeKey(("the skeleton", cskeleton2_mod._holdOfSkeleton(skeleton), SKELETONS))


def _nativeParts(keys):
    """address -> the parts of all the keys of that hold among the keys."""
    parts = {}
    for key in keys:
        if isinstance(key, _NativeKey):
            parts[key[1]] = parts.get(key[1], 0) | key[2]
    return parts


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


def freedOutsideRecords(delete):
    """delete, the freeing of a native object by Python, made to wait, where the collection of
    garbage runs it in the middle of the records' bookkeeping on its thread, until they are whole:
    a delete that took the records would wait for ever for the lock that its thread has. (The
    libraries' own drop takes neither, and never waits for the object's hold: where another chain
    holds it, the free is kept until nobody does.)"""

    def freeing(native, *arguments):
        if thread.get_ident() in _inRecords:
            _deferred.append(lambda: _freeLater(freeing, native, arguments))
            return None
        try:
            return delete(native, *arguments)
        except zemerror.ErrUserError as error:
            # In a child of fork, what another thread was changing at the fork is left as it is,
            # since freeing what may be half changed could crash; nothing can use it there.
            if "when this process was forked" not in str(error):
                raise
            return None

    return freeing


def _freeLater(freeing, native, arguments):
    # The destructor that deferred the call kept the object, which goes again once this is done.
    freeing(native, *arguments)
    if getattr(native, "thisown", False):
        native.thisown = 0


class held(object):
    """Holds the objects of `keys` for the life of the `with`, once no other chain holds any of
    them, and those of `shared` shared, once no other chain holds any of them whole.

    Not a generator: contextlib's own steps between the holds and the `with` are Python code, in
    which a Ctrl-C would leave the holds taken and nobody to give them back.
    """

    _taken = False  # for __del__ of one whose __init__ a Ctrl-C cut short

    def __init__(self, keys, shared=()):
        self._native = _nativeParts(keys)
        self._keys = list(set(keys))
        self._shared = list(set(shared) - set(keys))
        self._ident = self._chain = None
        self._outermost = False
        # Set after the take, where a new attribute could run short of memory and lose it.
        self._taken = False
        self._ticket = 0
        self._chainBefore = 0  # the libraries' chain of the thread before the outermost `with`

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
                _give(self._chain, self._keys, self._shared, self._ticket)
            finally:  # what a give that ran short of memory left counted is then nobody's
                self._leaveChain()

    def _take(self, interrupts):
        """Whether the holds are taken; False if a Ctrl-C ended the wait for them."""
        self._ident = thread.get_ident()
        self._chain = _chains.get(self._ident)
        self._outermost = self._chain is None
        if self._outermost:
            self._chainBefore = lock_mod._currentChain()
            self._chain = _chains[self._ident] = _Chain(self._chainBefore)
        try:
            if self._outermost:
                lock_mod._setChain(self._chain.number)
            self._ticket = _take(self._chain, self._keys, self._shared, interrupts, self._native)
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
            if self._ident == thread.get_ident():
                lock_mod._setChain(self._chainBefore)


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
    """work, made to run in the chain of the calling thread, on whatever thread calls it; and, where
    the calling thread runs a callback of a call of the libraries, nested in that call, as the
    calling thread's own calls are, so that a step's callback is refused the same changes however
    it reaches them."""
    chain = _chains.get(thread.get_ident())
    nested = lock_mod._callerNesting()
    if chain is None and not nested:
        return work
    # A callback of a call that took a chain of its own, outside any operation here, is that
    # call's, and so is the work: in another chain it would wait for ever for what the call holds.
    calls = lock_mod._currentChain() if chain is None else 0

    def inChain(*arguments):
        ident = thread.get_ident()
        previous = _chains.get(ident)
        if chain is not None:
            _chains[ident] = chain
            lock_mod._setChain(chain.number)
        elif calls:
            before = lock_mod._currentChain()
            lock_mod._setChain(calls)
        wasNested = lock_mod._setWorkerOfNested(nested)
        try:
            return work(*arguments)
        finally:
            lock_mod._setWorkerOfNested(wasNested)
            if chain is None:
                if calls:
                    lock_mod._setChain(before)
            elif previous is None:
                del _chains[ident]
                lock_mod._setChain(0)
            else:
                _chains[ident] = previous
                lock_mod._setChain(previous.number)

    return inChain


def _take(chain, keys, shared, interrupts, parts=None):
    """Holds the keys for the chain once no other chain holds any of them, and the shared ones once
    no other chain holds them whole, the microstructures' holds among them all at once with the
    rest; gives up waiting with _Interrupted as soon as `interrupts`, if given, is not empty.
    Returns the ticket of the microstructures' holds, for _give, or 0."""
    parts = parts if parts is not None else _nativeParts(keys)
    native = [key[1] for key in keys if isinstance(key, _NativeKey)]
    nativeParts = [parts.get(address, EVERYTHING) for address in native]
    nativeShared = [key[1] for key in shared if isinstance(key, _NativeKey)]
    nativeNames = [key for key in keys + shared if isinstance(key, _NativeKey)]
    keys = [key for key in keys if not isinstance(key, _NativeKey)]
    shared = [key for key in shared if not isinstance(key, _NativeKey)]
    records = _Records()
    ticket = 0
    with records:
        _refuseInUse(chain, keys)
        # The ticket is made before the holds are taken under it, and given back on any failure
        # until the caller has it: memory that runs out between the two would lose what it took.
        if native or nativeShared:
            ticket = lock_mod._reserveTicket()
        try:
            _takeUnder(ticket, records, chain, keys, shared, native, nativeParts, nativeShared,
                       nativeNames, interrupts)
            for key in keys:
                holder = _holders.setdefault(key, [chain, 0])
                holder[1] += 1
            for key in shared:
                chains = _sharers.setdefault(key, {})
                chains[chain] = chains.get(chain, 0) + 1
        except BaseException:
            _giveNative(ticket)
            raise
    return ticket


def _takeUnder(ticket, records, chain, keys, shared, native, nativeParts, nativeShared,
               nativeNames, interrupts):
    """Waits until the records' keys are free of other chains, and the microstructures' holds are
    taken under the ticket, all at once."""
    waiting = None
    taken = not ticket
    try:
        while True:
            blocking = _blocking(chain, keys, shared)
            others = set(other.number for other in set().union(*blocking.values()))
            if not others and ticket:
                answer = lock_mod._tryHolds(ticket, chain.number, native, nativeParts,
                                            nativeShared)
                taken, others = answer[0] == 1, set(answer[1:])
                blocking = dict((key, ()) for key in nativeNames) if not taken else {}
            if not others:
                break
            if lock_mod._waitsOn(sorted(others), chain.number):
                busy = sorted(set(key[0] for key in blocking))
                several, named = len(busy) > 1, " and ".join(busy)
                raise zemerror.ErrUserError(
                    "%s %s busy: the operation that holds %s waits for what this one holds"
                    % (named[:1].upper() + named[1:], "are" if several else "is",
                       "them" if several else "it"))
            lock_mod._setWaits(chain.number, sorted(others))
            if waiting is None:
                waiting = _waitingProgress([key for key in blocking] or keys + shared)
            if not taken and not any(key in _holders or key in _sharers for key in blocking):
                records.waitForNative(_STOP_POLL)
            else:
                records.wait(_STOP_POLL)
            if interrupts:
                raise _Interrupted()
            if stopping.stopped():
                raise zemerror.ErrInterrupted()
    finally:
        lock_mod._setWaits(chain.number, [])
        if waiting:
            waiting.finish()


def _giveNative(ticket, give=None):
    """Gives back the microstructures' holds that the ticket took, if any, or its marks by `give`.
    Memory that runs out on the way into the libraries is tried again a few times: a ticket not
    given back keeps its holds for the rest of the process."""
    if not ticket:
        return
    give = give or lock_mod._giveHolds
    tries = _GIVE_TRIES  # counted without a call, which could run short of memory itself
    while True:
        tries -= 1
        try:
            give(ticket)
            return
        except MemoryError:
            if not tries:
                raise


# How often a give of the microstructures' holds is tried where memory runs out.
_GIVE_TRIES = 16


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
        while _deferred and self._ident not in _inRecords and _runDeferred():
            pass

    def wait(self, seconds):
        self._lock.wait(seconds)

    def waitForNative(self, seconds):
        """Waits, with the records' lock let go, until a microstructure's hold is given back."""
        self._lock.release()
        try:
            lock_mod._waitForHolds(seconds)
        finally:
            self._lock.acquire()


def _runDeferred():
    """Runs the first of the deferred works, if another thread has not taken the last; whether it
    found one."""
    try:
        work = _deferred.pop(0)
    except IndexError:
        return False
    try:
        work()
    except Exception:  # as a destructor's, which nothing may catch
        traceback.print_exc()
    return True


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


def _give(chain, keys, shared, ticket=0):
    """Gives back the chain's holds of the keys, and its shared ones of the shared keys, of those
    that are still counted as the chain's, and the microstructures' holds of the ticket. Once the
    records' lock is taken, nothing here calls anything, which could run short of memory, before
    they are given."""
    try:
        _giveNative(ticket)
    finally:
        _giveRecorded(chain, keys, shared)


def _giveRecorded(chain, keys, shared):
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

    Every call of the libraries marks what it reads so for its own length; this mark is for a
    step's whole length, between its calls too, and for keys that are not the microstructures'.
    """

    def __init__(self, keys):
        self._native = _nativeParts(keys)
        self._keys = list(set(keys))
        self._marked = []
        self._chain = None
        self._ticket = 0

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
        native = sorted(self._native)
        if native:
            # Reserved before the marks are made under it, as a take's ticket is.
            self._ticket = lock_mod._reserveTicket()
        try:
            if native:
                lock_mod._useHolds(self._ticket, self._chain.number, native,
                                   [self._native[each] for each in native])
            with _Records():
                for key in self._keys:
                    if key not in _inUse:  # an outer step's mark stays its own
                        self._marked.append(key)
                        _inUse[key] = self._chain
        except BaseException:
            self._unmark()
            raise

    def _unmark(self):
        if self._ticket:
            ticket, self._ticket = self._ticket, 0
            _giveNative(ticket, lock_mod._unuseHolds)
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
stopping.markWaitsThrough(lock_mod._setWaitingForOperation)
stopping.afterFork(_forgetOtherThreads)
