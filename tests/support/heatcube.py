"""The heat analysis of the tests: temperature over a skeleton's mesh of quadratic tetrahedra, held
at 0 on the plane x = 0 and at 1 on x = 1. Children that the tests start import it too."""
from radare.SWIG.engine import cskeleton2, femesh, masterelement
from radare.SWIG.engine.elements import tet10
from radare.common.microstructure import Microstructure
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material


def conductingCube(pixels, cells):
    """A skeleton of cells^3 cubes, each in tetrahedra, over a cube of pixels^3 unit pixels of one
    material that conducts heat with k = 2; and the microstructure and the material, which must
    outlive it. The analysis of it has a conductance of k A / L = 2."""
    sample = Microstructure("cube", (pixels,) * 3, (1.0, 1.0, 1.0))
    copper = Material("copper", [properties.isotropicConductivity("k", 2.0)])
    copper.assignToAllPixels(sample)
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    skeleton.createPointGrid(cells, cells, cells)
    skeleton.createTetra(cskeleton2.Arrangement("middling"), cells, cells, cells)
    return skeleton, (sample, copper)


def heatAnalysis(skeleton):
    """The analysis, not yet assembled; its mesh is `analysis.mesh`."""
    tet10.tet10_4init()
    mesh = femesh.FEMesh(skeleton)
    skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
    analysis = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
    analysis.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)
    analysis.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)
    return analysis
