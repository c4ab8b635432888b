"""Subproblems of the elements of others: a union, an intersection, a difference of two, the
complement of one."""
from __future__ import absolute_import

from radare import shadow

shadow.populate(globals())
