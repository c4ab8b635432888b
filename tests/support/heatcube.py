"""The heat analysis of the tests: temperature over a skeleton's mesh of quadratic tetrahedra, held
at 0 on the plane x = 0 and at 1 on x = 1. Children that the tests start import it too."""
from radare.SWIG.engine import femesh, masterelement
from radare.SWIG.engine.elements import tet10
from radare.engine import problem
from radare.engine.analysis import Analysis, onPlane


def heatAnalysis(skeleton):
    """The analysis, not yet assembled; its mesh is `analysis.mesh`."""
    tet10.tet10_4init()
    mesh = femesh.FEMesh(skeleton)
    skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
    analysis = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
    analysis.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)
    analysis.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)
    return analysis
