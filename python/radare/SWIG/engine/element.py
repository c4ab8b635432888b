"""Elements. Their refreshMaterial counts among the meshes' refreshes
(radare.SWIG.engine.femesh.lastMaterialRefresh)."""
from __future__ import absolute_import

from radare import shadow
from radare.SWIG.engine.femesh import countingRefreshes

shadow.populate(globals())

ElementPtr.refreshMaterial = countingRefreshes(ElementPtr.refreshMaterial)
