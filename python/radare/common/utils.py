"""Containers that the extension modules fill."""
from __future__ import absolute_import

import collections


class OrderedSet(collections.MutableSet):
    """A set that keeps its items in the order they were added."""

    def __init__(self, items=()):
        self._items = collections.OrderedDict.fromkeys(items)

    def add(self, item):
        self._items[item] = None

    def discard(self, item):
        self._items.pop(item, None)

    def __contains__(self, item):
        return item in self._items

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)

    def __repr__(self):
        return "OrderedSet(%r)" % list(self)
