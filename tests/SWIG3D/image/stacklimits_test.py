"""Stacks read in a child whose memory or descriptors are cut to what reading the files one at a
time needs: the files that run short on several threads are read again on fewer, and a stack is
refused only for what runs short on one thread too, the same on any number of cores."""
import os
import shutil
import tempfile

import limited
import zemtest

# Lowers the child's own limit, once it has imported what it needs, to what it holds then and
# MEMORY bytes more, or to DESCRIPTORS descriptors more than it has open; reads the stack; and
# prints a pixel of each slice, or the error.
READ = """
import os, resource
import radare
from radare.SWIG.common import zemerror
from radare.SWIG.image import zemimage3d
from radare.common.primitives import iPoint
radare.start()
files = sorted(os.path.join(FOLDER, name) for name in os.listdir(FOLDER))
if MEMORY is not None:
    status = dict(line.split(":", 1) for line in open("/proc/self/status"))
    room = int(status["VmData"].split()[0]) * 1024 + MEMORY
    resource.setrlimit(resource.RLIMIT_DATA, (room, resource.getrlimit(resource.RLIMIT_DATA)[1]))
if DESCRIPTORS is not None:
    # The limit is the number of the first descriptor past those that may be opened.
    free = [os.open(os.devnull, os.O_RDONLY) for _ in range(DESCRIPTORS + 1)]
    for descriptor in free:
        os.close(descriptor)
    resource.setrlimit(resource.RLIMIT_NOFILE, (free[-1], resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
try:
    image = zemimage3d.ZEMImage3D("stack", files, (1, 1, 1))
    size = image.sizeInPixels()
    print(repr([image[iPoint(size[0] - 1 - z % size[0], z % size[1], z)]
                for z in range(0, size[2], max(1, size[2] // 10))]))
except zemerror.ErrError as error:
    print("%s: %s" % (type(error).__name__, error))
"""


def readIn(folder, memory=None, descriptors=None):
    code = "FOLDER, MEMORY, DESCRIPTORS = %r, %r, %r\n" % (folder, memory, descriptors) + READ
    outcome = limited.run(code)
    if outcome.status != 0:
        raise AssertionError("the child ended with %r: %s" % (outcome.status, outcome.err))
    return outcome.out.strip()


class StackLimits(zemtest.TestCase):
    def test_a_stack_that_memory_holds_on_one_thread_is_read_on_every_core(self):
        # Under the sanitizers, the image/shortage program caps the memory of a read itself.
        limited.skipUnlessMemoryCaps(self)
        # RGB files of 4096 x 4096, 50 MB each, as many in memory as their volume, so that each
        # allocation is mapped afresh and given back whole. Reading the first file takes two of
        # them beside the volume; the others one a thread, and a core more than two has none.
        folder = self.temporaryFolder()
        side, slices = 4096, 6
        plane = side * side * 3
        for z in range(slices):
            with open(os.path.join(folder, "p%d.ppm" % z), "wb") as out:
                row = "".join(chr((z * 37 + i) % 256) for i in range(3 * side))
                out.write("P6 %d %d 255\n" % (side, side) + row * side)
        read = readIn(folder)
        self.assertTrue(read.startswith("[RGBColor("), read)
        p0 = os.path.join(folder, "p0.ppm")
        for memory, expected in [
                (slices * plane + 5 * plane // 2, read),
                # The first file cannot be held with its pixels.
                (3 * plane // 2, "ErrResourceShortage: Cannot read the image file %s: memory "
                 "ran short, even reading one file at a time: it needs its 50.3 MB in memory and "
                 "room to decode 4096 x 4096 pixels" % p0)]:
            self.assertEqual(readIn(folder, memory=memory), expected)

    def test_a_stack_of_many_files_reads_with_one_descriptor_to_spare(self):
        limited.skipUnlessDescriptorCaps(self)
        # Of a format that the reader knows by its first bytes, and of one that VTK's reader,
        # which opens the file itself, knows by its suffix.
        for suffix, header in [(".pgm", "P5 4 4 255\n"),
                               (".mha", "NDims = 2\nDimSize = 4 4\nElementType = MET_UCHAR\n"
                                        "ElementDataFile = LOCAL\n")]:
            folder = self.temporaryFolder()
            for z in range(200):
                with open(os.path.join(folder, "%03d%s" % (z, suffix)), "wb") as out:
                    out.write(header + "".join(chr((z + i) % 256) for i in range(16)))
            read = readIn(folder)
            self.assertTrue(read.startswith("[RGBColor("), read)
            self.assertEqual(readIn(folder, descriptors=1), read)
            self.assertEqual(readIn(folder, descriptors=0),
                             "ErrResourceShortage: Cannot open the file %s: Too many open files, "
                             "even reading one file at a time" % os.path.join(folder, "000" + suffix))

if __name__ == "__main__":
    zemtest.main()
