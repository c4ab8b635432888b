"""Times the calls that hold a microstructure, where each does little: single voxels given a
material or added to a group, a group found, and each element of a mesh refreshed on its own.

    heldcalls.py [REPEATS]

For each, the seconds of 1024 calls (of 8640 refreshes: the elements of a skeleton of 12^3 cells,
with four meshes of it alive), the median of REPEATS (3) rounds in this process. Run it with each
tree's own scripts/python to compare two builds.
"""
from __future__ import absolute_import, print_function

import sys
import time

import radare
from radare.SWIG.engine import cskeleton2, femesh, masterelement
from radare.SWIG.engine.elements import tet10
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import properties
from radare.engine.materialmanager import Material

CALLS, CELLS, MESHES = 1024, 12, 4


def seconds(work):
    started = time.time()
    work()
    return time.time() - started


def median(values):
    return sorted(values)[len(values) // 2]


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
    finally:
        del elements[:], meshes[:]
        skeleton.destroy()
        sample.destroy()


if __name__ == "__main__":
    main(*sys.argv[1:])
