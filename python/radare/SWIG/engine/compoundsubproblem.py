"""Subproblems of the elements of others: a union, an intersection, a difference of two, the
complement of one. Each is recorded with its operands from its making and their replacement on
(readsVoxels)."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import Records, unowned
from radare.SWIG.engine import pixelgroupsubproblem

shadow.populate(globals())

# A compound's address -> shadows of its operands, in their order, until Python frees it.
_operands = Records()


def readsVoxels(subproblem):
    """Whether the subproblem chooses its elements by their voxels at each look, reading the
    microstructure's groups and categories and bringing the skeleton's homogeneities up to date:
    a pixel group's does, and a compound of one of those."""
    if isinstance(subproblem, pixelgroupsubproblem.CPixelGroupSubProblemPtr):
        return True
    return any(readsVoxels(operand) for operand in _operands.recall(subproblem) or ())


def _makingRecorded(making):
    def __init__(self, *operands):
        making(self, *operands)
        _operands.remember(self, [unowned(operand) for operand in operands])

    return __init__


def _replacingRecorded(replace, index):
    def replacing(compound, operand, *rest):
        replace(compound, operand, *rest)
        recorded = _operands.recall(compound)
        if recorded is not None:
            _operands.remember(compound, [unowned(operand) if i == index else each
                                          for i, each in enumerate(recorded)])

    return replacing


for _kind, _replacements in ((CUnionSubProblem, ("updateDependencyA", "updateDependencyB")),
                             (CIntersectionSubProblem, ("updateDependencyA", "updateDependencyB")),
                             (CXorSubProblem, ("updateDependencyA", "updateDependencyB")),
                             (CComplementSubProblem, ("updateDependency",))):
    _kind.__init__ = _makingRecorded(_kind.__init__)
    _pointerClass = _kind.__bases__[0]
    for _index, _name in enumerate(_replacements):
        setattr(_pointerClass, _name, _replacingRecorded(getattr(_pointerClass, _name), _index))
    _pointerClass._delete = staticmethod(_operands.forgetting(_pointerClass._delete))
