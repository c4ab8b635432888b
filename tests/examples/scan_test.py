"""The shipped tomogram, read as a user reads it: its pages written as slice files."""
import os
import sys

import zemtest
from radare.common.color import RGBColor
from radare.common.microstructure import Microstructure
from radare.SWIG.common import colordifference, geometry, zemerror
from radare.SWIG.engine import cskeleton2
from radare.SWIG.image import pixelselectioncourieri, zemimage3d

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
sys.path.insert(0, EXAMPLES)
import composite  # noqa: E402
import tiffpages  # noqa: E402

SCAN = os.path.join(EXAMPLES, "data", "electrode.tiff")
PAGES = 12  # a crop of the first slices is enough, and quick


class Scan(zemtest.TestCase):
    def setUp(self):
        self.counts = tiffpages.greyCounts(SCAN, PAGES)
        self.image = zemimage3d.ZEMImage3D(
            "scan", tiffpages.writePages(SCAN, self.temporaryFolder(), pages=PAGES), (1, 1, 1))
        self.sample = Microstructure("scan", self.image.sizeInPixels(), self.image.size())
        self.addCleanup(self.sample.destroy)

    def test_each_phase_has_the_voxels_of_its_grey_level(self):
        self.assertEqual(sorted(self.counts), [0, 85, 170])
        self.assertEqual(self.image.sizeInPixels(), (256, 256, PAGES))
        self.assertEqual(sum(self.counts.values()), 256 * 256 * PAGES)
        for level, count in sorted(self.counts.items()):
            self.select(level)
            self.assertEqual(len(self.sample.selection), count, level)

    def select(self, level):
        grey = RGBColor(level / 255.0, level / 255.0, level / 255.0)
        self.sample.selection.clear()
        self.sample.selection.select(pixelselectioncourieri.ColorSelection(
            self.sample, self.image, grey, colordifference.DeltaGray(0.1)))

    def test_the_boundaries_of_the_phases_hold_the_voxels_of_their_grey_levels(self):
        category = {}
        for level in self.counts:  # a group for each phase makes it a category
            self.select(level)
            group, _ = self.sample.getGroup("grey%d" % level)
            group.add(self.sample.selection)
            category[level] = self.sample.selection.members()[0]
        category = dict((level, self.sample.category(voxel)) for level, voxel in category.items())
        self.assertEqual(sorted(category.values()), range(3))
        skeleton = cskeleton2.newCSkeleton(self.sample, (False,) * 3)
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(8, 8, 3)  # whose elements are small enough for several bins
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 8, 8, 3)
        self.assertTrue(skeleton.checkCategoryVolumes(1e-9))

        # Below a plane across z, in voxel units: the pages under it, and a part of the next.
        upTo = dict((pages, tiffpages.greyCounts(SCAN, pages)) for pages in (6, 7, 11, PAGES))
        levels = sorted(self.counts)
        for z in 6, 6.25, 11.5, PAGES:
            pages, plane = int(z), geometry.COrientedPlane((0, 0, 1), z)
            below = [upTo[pages][level] for level in levels]
            if z > pages:
                below = [count + (z - pages) * (upTo[pages + 1][level] - count)
                         for level, count in zip(levels, below)]
            self.assertAllClose([skeleton.clipVSBVol(category[level], plane) for level in levels],
                                below, 1e-9)

    def test_the_example_takes_the_lightest_phase_for_its_inclusions(self):
        composite.assignMaterials(self.image, self.sample)
        self.assertEqual(len(self.sample.selection), self.counts[170])

    def test_voxels_split_in_eight_keep_the_phase_volumes(self):
        folder = self.temporaryFolder()
        files = tiffpages.writePages(SCAN, folder, 2, pages=2)
        self.assertEqual(len(files), 4)
        small = tiffpages.greyCounts(SCAN, 2)
        large = {}
        for path in files:
            for level, count in tiffpages.greyCounts(path).items():
                large[level] = large.get(level, 0) + count
        self.assertEqual(large, dict((level, 8 * count) for level, count in small.items()))
        # The first row of the first page, each voxel twice along x and along y.
        first, = tiffpages.readPages(SCAN, 1)
        split = tiffpages.readPages(files[1])[0]
        self.assertEqual(split.pixels[512:1024], "".join(c + c for c in first.pixels[:256]))

    def test_a_file_that_is_not_a_tiff_is_one_user_error(self):
        path = os.path.join(self.temporaryFolder(), "page.tif")
        for content, text in [("P5 1 1 255\n\0", "it is not a TIFF file"),
                              ("II*\0\x08\0\0\0\x09\0", "a directory lies beyond its end")]:
            with open(path, "wb") as out:
                out.write(content)
            with self.assertRaisesText(zemerror.ErrUserError,
                                       "Cannot read the TIFF file %s: %s" % (path, text)):
                tiffpages.readPages(path)


if __name__ == "__main__":
    zemtest.main()
