"""Active areas. A change of the named areas that voxels list, and an area's freeing, hold its
microstructure (radare.common.holds): they change the voxels' categories, which an assembly over
voxels reads."""
from __future__ import absolute_import

from radare import shadow
from radare.common.holds import changingVoxels, holding, keysOfSet, microstructureOfSet

shadow.populate(globals())

for _name in ("named_clone", "clear"):
    setattr(ActiveAreaPtr, _name,
            changingVoxels(getattr(ActiveAreaPtr, _name), microstructureOfSet(0)))
for _name in ("add", "remove"):
    setattr(ActiveAreaListPtr, _name,
            changingVoxels(getattr(ActiveAreaListPtr, _name), microstructureOfSet(1)))
ActiveAreaPtr._delete = staticmethod(holding(ActiveAreaPtr._delete, keysOfSet))
