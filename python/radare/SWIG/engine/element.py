"""Elements. Their refreshMaterial counts among the meshes' refreshes
(radare.SWIG.engine.femesh.lastMaterialRefresh)."""
from __future__ import absolute_import

from radare import shadow

shadow.populate(globals())
