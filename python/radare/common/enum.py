"""Enumerations, whose values the extension modules tell apart by class and name."""


class EnumBase(object):
    """One of the `names` that a subclass lists."""

    names = ()

    def __init__(self, name):
        if name not in self.names:
            raise ValueError("%r is not one of %s" % (name, ", ".join(self.names)))
        self.name = name

    def __eq__(self, other):
        return type(other) is type(self) and other.name == self.name

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return "%s(%r)" % (type(self).__name__, self.name)
