"""Elements. Their refreshMaterial counts among the meshes' refreshes
(radare.SWIG.engine.femesh.lastMaterialRefresh), and holds what a mesh's refresh holds, of the mesh
made from the skeleton that has the element (meshOfElement)."""
from __future__ import absolute_import

from radare import shadow
from radare.SWIG.engine.femesh import countingRefreshes, holdingRefresh, meshOfElement

shadow.populate(globals())

ElementPtr.refreshMaterial = holdingRefresh(countingRefreshes(ElementPtr.refreshMaterial),
                                            meshOfElement)
