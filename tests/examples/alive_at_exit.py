"""Leaves a skeleton, a mesh, a solved analysis, a canvas with layers that has drawn, and a worker
that waits, all alive as the interpreter exits. Run by exit_test.py, with the folder to write to."""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
import composite  # noqa: E402
import radare  # noqa: E402
from radare.SWIG.common import lock, threadstate  # noqa: E402
from radare.SWIG.engine import cskeleton2, femesh, masterelement  # noqa: E402
from radare.SWIG.engine.IO import gridsource  # noqa: E402
from radare.SWIG.engine.elements import tet10  # noqa: E402
from radare.common.microstructure import Microstructure  # noqa: E402
from radare.engine import problem, properties  # noqa: E402
from radare.engine.analysis import Analysis, onPlane  # noqa: E402
from radare.engine.materialmanager import Material  # noqa: E402

radare.start()
tet10.tet10_4init()
out = sys.argv[1]

sample = Microstructure("alive", (4, 4, 4), (1.0, 1.0, 1.0))
stuff = Material("stuff", [properties.isotropicConductivity("k", 2.0)])
stuff.assignToAllPixels(sample)
skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
skeleton.createPointGrid(2, 2, 2)
skeleton.createTetra(cskeleton2.Arrangement("middling"), 2, 2, 2)
mesh = femesh.FEMesh(skeleton)
skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))

heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
heat.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)
heat.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)
heat.assemble()
heat.solve(1e-10)

canvas = composite.newCanvas()
source = gridsource.newMeshGridSource()
source.setMesh(mesh)
temperatures = composite.nodalValues(mesh, lambda element, points: [
    value.value() for value in element.outputFields(mesh, problem.Temperature, points)])
layer = composite.contour(canvas, source, temperatures)
composite.save(canvas, out, "alive.png")


def wait():
    # A thread of the libraries, which waits on a condition of theirs when the interpreter goes.
    threadstate.ZEMThreadState()
    mutex.acquire()
    waiting.set()
    condition.wait()


lock.enableLocks()  # which the main thread may not take, so only now
mutex, waiting = lock.Lock(), threading.Event()
condition = lock.Condition(mutex)
worker = threading.Thread(target=wait)
worker.daemon = True
worker.start()
waiting.wait()
print("alive")
