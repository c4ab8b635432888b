"""Makes the shadow classes of an extension module from the names of its functions.

For a native class X there are two. XPtr wraps an existing pointer string, and has a method for each
function X_name and a property for each X_name_get. Its subclass X, if there is a new_X, makes a
native object and owns it. A result that is a pointer string comes back wrapped too.
"""
from __future__ import absolute_import

import importlib
import mmap
import os
import sys
import types

_classes = {}  # native class name -> its Ptr class

_GUI = "radare.SWIG.common.IO.GUI."  # the extensions linked to GTK


class Shadow(object):
    """Holds a pointer string in `this`, and frees the native object if `thisown` is set."""

    thisown = 0
    _delete = None

    def __init__(self, this):
        self.this = this

    def __del__(self):
        if self.thisown and self._delete:
            self._delete(self)

    def __reduce_ex__(self, protocol):
        # A copy would free the native object a second time, and a pickle a stray address.
        raise TypeError("A %s cannot be copied or pickled." % type(self).__name__)

    def __repr__(self):
        return "<%s %s>" % (type(self).__name__, self.__dict__.get("this"))


def populate(namespace, roots=None):
    """Fills the globals of radare.SWIG.<directory>.<name> from the extension module <name>_mod.

    `roots` gives native classes a Python base in place of Shadow.
    """
    extension = _loaded(namespace["__name__"] + "_mod")
    names = dict((name, value) for name, value in vars(extension).items() if name[:2] != "__")
    for name, (_, resultClass, owned, _) in extension.__signatures__.items():
        if resultClass:
            names[name] = _wrapping(names[name], resultClass, owned)

    # An ancestor has fewer ancestors than its descendant, and so is made first.
    classes = extension.__classes__
    order = sorted(classes, key=lambda name: (len(classes[name]), name))
    # Longest first: the functions of a class A_B are not methods of A.
    members = dict((name, _takeMembers(name, names, extension.__method__))
                   for name in sorted(classes, key=len)[::-1])
    for name in classes:  # a class whose objects Python frees, though its module has no delete_
        hidden = getattr(extension, "__delete_" + name, None)
        if hidden is not None:
            members[name].setdefault("_delete", hidden)
    for name in order:
        bases = _nearest([classNamed(ancestor) for ancestor in classes[name]])
        bases = bases or [(roots or {}).get(name, Shadow)]
        attributes = dict(members[name], __module__=namespace["__name__"])
        pointerClass = _classes[name] = type(name + "Ptr", tuple(bases), attributes)
        namespace[name + "Ptr"] = pointerClass
        if "new_" + name in names:
            namespace[name] = _owningClass(name, pointerClass, names.pop("new_" + name))
    namespace.update(names)


def classNamed(name):
    """The Ptr class of a native class, whose module is imported if need be. A lookup that fails
    raises its reason, and the next one tries again."""
    if name not in _classes:
        home = moduleOf(name)
        if home is None:  # Python can only pass such an object on.
            _classes[name] = type(name + "Ptr", (Shadow,), {})
    return _classes[name]


def moduleOf(className):
    """The shadow module whose extension declares the native class, or None when no extension
    does. The GUI's extensions are looked in only once imported: only their own functions make
    objects of their classes, and their load starts GTK, whose allocator ends the process where
    memory runs short."""
    for name in extensionNames():
        if name.startswith(_GUI) and name not in sys.modules:
            continue
        if className in _loaded(name).__classes__:
            return importlib.import_module(name[:-len("_mod")])
    return None


# The loader ends the process, saying only "out of memory", where memory runs out at some steps of
# loading a library after its segments are mapped; where they cannot be mapped, it raises.
_LOADING_ROOM = 16 << 20


def _loaded(name):
    """The extension module, imported where it was not, which raises MemoryError unless the room
    that loading it takes can be mapped."""
    if name not in sys.modules:
        try:
            mmap.mmap(-1, _LOADING_ROOM).close()  # anonymous and untouched: it takes no memory
        except (mmap.error, EnvironmentError):
            raise MemoryError("Not enough memory to load " + name)
    return importlib.import_module(name)


def extensionNames():
    """The dotted names of all extension modules; those of deeper folders, as the GUI's, last.
    Raises the OSError of a folder that cannot be listed, such as where no descriptor is left."""
    root = os.path.dirname(__file__)
    paths = [os.path.relpath(os.path.join(folder, name[:-len(".so")]), root).split(os.sep)
             for folder, _, names in os.walk(os.path.join(root, "SWIG"), onerror=_raise)
             for name in names if name.endswith("_mod.so")]
    return [".".join(["radare"] + path) for path in sorted(paths, key=lambda p: (len(p), p))]


def _raise(error):
    raise error


def _wrapping(function, className, owned):
    resultClass = []  # found at the first call, when the module that declares it may be imported

    def wrapper(*arguments):
        this = function(*arguments)
        if not isinstance(this, str):  # None, or an object that the layer knows by name
            return this
        if this == "NULL":
            return None
        if not owned and arguments and this == getattr(arguments[0], "this", None):
            return arguments[0]  # A second shadow would outlive the owner after a = a.add(...).
        if not resultClass:
            resultClass.append(classNamed(className))
        result = resultClass[0](this)
        if owned:
            result.thisown = 1
        return result

    wrapper.__name__ = function.__name__
    return wrapper


def _takeMembers(className, functions, nativeMethod):
    """Takes the class's functions out of `functions`, as the attributes of its Ptr class.
    `nativeMethod` makes a method of a native function."""
    prefix = className + "_"
    own = dict((name[len(prefix):], functions.pop(name))
               for name in list(functions) if name.startswith(prefix))
    members = dict((name, _method(function, nativeMethod)) for name, function in own.items())
    for name in own:
        if name.endswith("_get"):
            member = name[:-len("_get")]
            members[member] = property(own[name], own.get(member + "_set"))
    for name in {"__eq__", "__ne__", "__cmp__"}.intersection(own):
        members[name] = _comparison(own[name])
    if "__eq__" in own and "__ne__" not in own:
        members["__ne__"] = lambda self, other: not self == other
    if "delete_" + className in functions:
        members["_delete"] = functions.pop("delete_" + className)
    return members


def _method(function, nativeMethod):
    if isinstance(function, types.BuiltinFunctionType):
        return nativeMethod(function)
    return function  # a Python function is a method already


def _comparison(function):
    """Leaves an operand that the function refuses, such as None, to Python: it is unequal."""
    def compare(self, other):
        try:
            return function(self, other)
        except TypeError:
            return NotImplemented

    return compare


def _nearest(ancestors):
    return [a for a in ancestors if not any(b is not a and issubclass(b, a) for b in ancestors)]


def _owningClass(name, pointerClass, construct):
    def __init__(self, *arguments):
        made = construct(*arguments)
        if isinstance(made, Shadow):  # Its name was taken: this stands for the older object.
            self.this, self._madeFrom = made.this, [made]
            return
        self.this = made
        self.thisown = 1
        # The native object may keep pointers to those that it was made from.
        self._madeFrom = [argument for argument in arguments if argument is not self]

    return type(name, (pointerClass,), dict(__init__=__init__, __module__=pointerClass.__module__))
