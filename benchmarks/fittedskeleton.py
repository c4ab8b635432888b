"""Fits the example's skeleton to a stack of slices, and writes it out to the last digit.

    fittedskeleton.py SLICES_DIR CELLS OUT

OUT gets a line for each node, its position, and for each element, its nodes, its dominant
category and its homogeneity, each number as Python's repr gives it, which reads back to the same
bits; then the homogeneity index. Two builds that fit alike write the same file. The stages' seconds
go to the standard output.
"""
from __future__ import absolute_import, print_function

import os
import sys

import radare
from radare.SWIG.engine.elements import tet10
from radare.SWIG.image import zemimage3d
from radare.common.microstructure import Microstructure
from radare.engine.skeletonmodifier import SkeletonStage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import composite  # noqa: E402


def write(skeleton, out):
    for i in range(skeleton.nnodes()):
        out.write("node %r\n" % (tuple(skeleton.getNode(i).position()),))
    for i in range(skeleton.nelements()):
        element = skeleton.getElement(i)
        out.write("element %s %d %r\n" % (" ".join(str(node.getIndex()) for node in
                                                   element.getNodes()),
                                          element.dominantPixel(skeleton),
                                          element.homogeneity(skeleton)))
    out.write("index %r\n" % skeleton.getHomogeneityIndex())


def main(slices, cells, path):
    radare.start()
    tet10.tet10_4init()
    image = zemimage3d.ZEMImage3D("slices", composite.slicesIn(slices), (1.0, 1.0, 1.0))
    sample = Microstructure("scan", image.sizeInPixels(), image.size())
    seconds = composite.Stopwatch()
    stages = []
    try:
        materials = composite.assignMaterials(image, sample)  # kept while the voxels need them
        stages.append(SkeletonStage.start(composite.makeSkeleton(sample, int(cells))))
        composite.fit(stages, seconds)
        with open(path, "w") as out:
            write(stages[-1].skeleton, out)
    finally:
        for stage in reversed(stages):
            stage.skeleton.destroy()
        sample.destroy()
    for step, spent in sorted(seconds.items()):
        print("%-8s %8.3f s" % (step, spent))


if __name__ == "__main__":
    main(*sys.argv[1:])
