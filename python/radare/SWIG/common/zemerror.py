"""The libraries' errors as Python exceptions, and the converter that raises them."""
from __future__ import absolute_import

import sys

from radare import shadow


class _Error(shadow.Shadow, Exception):
    def __str__(self):
        return self.summary() or type(self).__name__


shadow.populate(globals(), roots={"ErrError": _Error})

ErrError = ErrErrorPtr


class ErrBadIndex(ErrBadIndex):
    """Made from an index, a file and a line, or from the text that is all the libraries pass on."""

    def __init__(self, index, file="", line=0):
        self.indexKnown = not isinstance(index, basestring)
        super(ErrBadIndex, self).__init__(index if self.indexKnown else -1, file, line)

    def __repr__(self):
        return self.summary() if self.indexKnown else " Bad Index"

    __str__ = __repr__


class ErrPyProgrammingError(ErrProgrammingError):
    """A programming error that carries the place in the Python code where it was made."""

    def __init__(self, message):
        caller = sys._getframe(1)
        ErrProgrammingError.__init__(self, message, caller.f_code.co_filename, caller.f_lineno)


def raiseError(expression):
    """Raises the error that the libraries spell as an expression, such as "ErrUserError('No')"."""
    name, _, rest = expression.partition("(")
    errorClass = globals().get(name)
    if errorClass is None:
        errorClass = getattr(sys.modules[shadow.classNamed(name).__module__], name)
    numbers = {"__builtins__": {}, "inf": float("inf"), "nan": float("nan")}
    raise errorClass(*eval("(lambda *arguments: arguments)(" + rest, numbers))
