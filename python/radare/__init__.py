"""The thin application layer of Zem3D: what the libraries call back into."""


def start():
    """Does the start-up duties that the libraries rely on."""
