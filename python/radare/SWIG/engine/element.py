"""Elements. Their refreshMaterial counts among the meshes' refreshes
(radare.SWIG.engine.femesh.lastMaterialRefresh), and holds what a mesh's refresh holds."""
from __future__ import absolute_import

from radare import shadow
from radare.SWIG.engine.femesh import countingRefreshes, holdingRefresh

shadow.populate(globals())

ElementPtr.refreshMaterial = holdingRefresh(countingRefreshes(ElementPtr.refreshMaterial),
                                            lambda element: element.mesh())
