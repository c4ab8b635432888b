"""Fields, and the look-up by name through which the other modules return them."""
from __future__ import absolute_import

from radare import shadow
from radare.SWIG.common import zemerror

shadow.populate(globals())

_made = []  # The extension module can list only the compound fields.


def _recordInstances(fieldClass):
    construct = fieldClass.__init__

    def __init__(self, *arguments):
        construct(self, *arguments)
        _made.append(self)

    fieldClass.__init__ = __init__


for _class in ScalarField, TwoVectorField, ThreeVectorField, VectorFieldBase, SymmetricTensorField:
    _recordInstances(_class)


def getField(name):
    """The oldest field of that name: the very object, if one of this module's classes made it."""
    compounds = [getCompoundFieldByIndex(i) for i in range(countCompoundFields())]
    known = _made + compounds + [compound.time_derivative() for compound in compounds]
    matches = [field for field in known if field.name() == name]
    if not matches:
        raise zemerror.ErrPyProgrammingError('Unknown Field "%s"' % name)
    return min(matches, key=FieldPtr.index)
