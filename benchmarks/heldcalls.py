"""Times the calls that hold a microstructure, where each does little: single voxels given a
material or added to a group, a group found, and each element of a mesh refreshed on its own; and
threads that each work on a microstructure of their own, side by side.

    heldcalls.py [REPEATS]

For each, the seconds of 1024 calls (of 8640 refreshes: the elements of a skeleton of 12^3 cells,
with four meshes of it alive), the median of REPEATS (3) rounds in this process. The threads' rows
give the seconds of 1 and of 4 threads, each doing the same rounds of single-voxel changes, a
group's addPixels and a heat analysis's assembly on its own microstructure. Run it with each tree's
own scripts/python to compare two builds.
"""
from __future__ import absolute_import, print_function

import sys
import threading
import time

import radare
from radare.SWIG.common import threadstate, threadstate_mod
from radare.SWIG.engine import cskeleton2, femesh, masterelement
from radare.SWIG.engine.elements import tet10
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import problem, properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material

CALLS, CELLS, MESHES = 1024, 12, 4
# Each thread's rounds on its own microstructure: so many single-voxel changes and additions to a
# group, then an assembly of a heat analysis of a mesh of 4^3 cells.
ROUNDS, VOXELS_A_ROUND, THREADS = 32, 128, 4


def seconds(work):
    started = time.time()
    work()
    return time.time() - started


def median(values):
    return sorted(values)[len(values) // 2]


class OwnWorld(object):
    """A microstructure of 16^3 voxels, a group, and a heat analysis of a mesh of 4^3 cells, with
    two materials of its own: an analysis holds its materials whole while it assembles."""

    def __init__(self, name):
        self.copper = Material(name + " copper", [properties.isotropicConductivity("k", 2.0)])
        self.brass = Material(name + " brass", [properties.isotropicConductivity("k", 3.0)])
        copper = self.copper
        self.sample = Microstructure(name, (16, 16, 16), (1.0, 1.0, 1.0))
        copper.assignToAllPixels(self.sample)
        self.group = self.sample.getGroup("group")[0]
        self.skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.skeleton.createPointGrid(4, 4, 4)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 4, 4, 4)
        self.mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(self.mesh, masterelement.getMasterElementByName("TET4_10"))
        self.analysis = Analysis(self.mesh, [(problem.Temperature, problem.Heat_Eqn)])
        self.analysis.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)
        self.analysis.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)
        self.voxels = [iPoint(i % 16, (i // 16) % 16, (i // 256) % 16)
                       for i in range(0, 16 ** 3, 16 ** 3 // VOXELS_A_ROUND)]

    def work(self):
        for round in range(ROUNDS):
            material = self.brass if round % 2 else self.copper
            for voxel in self.voxels:
                material.assignToPixels(self.sample, [voxel])
                self.group.addPixels([voxel])
            self.analysis.assemble()

    def destroy(self):
        del self.analysis, self.mesh
        self.skeleton.destroy()
        self.sample.destroy()


def sideBySide(worlds):
    """The seconds of each world's work on a thread of its own, all at once."""
    start = threading.Event()

    def run(world):
        state = threadstate.ZEMThreadState()
        start.wait()
        try:
            world.work()
        finally:
            state.thisown = 0
            threadstate_mod.delete_ZEMThreadState(state)

    threads = [threading.Thread(target=run, args=(world,)) for world in worlds]
    for each in threads:
        each.start()
    started = time.time()
    start.set()
    for each in threads:
        each.join()
    return time.time() - started


def main(repeats="3"):
    radare.start()
    tet10.tet10_4init()
    sample = Microstructure("held calls", (16, 16, 16), (1.0, 1.0, 1.0))
    copper = Material("copper", [properties.isotropicConductivity("k", 2.0)])
    copper.assignToAllPixels(sample)
    voxels = [iPoint(i % 16, (i // 16) % 16, i // 256) for i in range(CALLS)]
    group = sample.getGroup("group")[0]
    skeleton = cskeleton2.newCSkeleton(sample, (False, False, False))
    skeleton.createPointGrid(CELLS, CELLS, CELLS)
    skeleton.createTetra(cskeleton2.Arrangement("middling"), CELLS, CELLS, CELLS)
    meshes = []
    for _ in range(MESHES):
        meshes.append(femesh.FEMesh(skeleton))
        skeleton.populate_femesh(meshes[-1], masterelement.getMasterElementByName("TET4_10"))
    elements = [meshes[0].getElement(i) for i in range(meshes[0].nelements())]

    def assignToPixels():
        for voxel in voxels:
            copper.assignToPixels(sample, [voxel])

    def addPixels():
        for voxel in voxels:
            group.addPixels([voxel])

    def getGroup():
        for _ in voxels:
            sample.getGroup("group")

    def refreshMaterial():
        for element in elements:
            element.refreshMaterial(skeleton)

    try:
        for name, work in (("assignToPixels", assignToPixels), ("addPixels", addPixels),
                           ("getGroup", getGroup), ("refreshMaterial", refreshMaterial)):
            count = len(elements) if work is refreshMaterial else CALLS
            spent = median([seconds(work) for _ in range(int(repeats))])
            print("%-16s %5d calls %8.4f s %7.2f us each" % (name, count, spent,
                                                            spent / count * 1e6))
        worlds = [OwnWorld("own %d" % n) for n in range(THREADS)]
        try:
            for count in (1, THREADS):
                spent = median([sideBySide(worlds[:count]) for _ in range(int(repeats))])
                print("own microstructures, %d thread%s %8.4f s" % (count, "s" if count > 1 else
                                                                   " ", spent))
        finally:
            for world in worlds:
                world.destroy()
    finally:
        del elements[:], meshes[:]
        skeleton.destroy()
        sample.destroy()


if __name__ == "__main__":
    main(*sys.argv[1:])
