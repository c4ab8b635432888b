import glob
import os
import sys
import threading
import time

import zemtest
from radare.common.color import RGBColor
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.SWIG.common import colordifference, progress, threadstate, zemerror
from radare.SWIG.image import autogroupMP, burn, burn_mod, pixelselectioncourieri, zemimage3d


def writeStack(folder):
    """6 x 5 x 4 voxels of dark noise, with a bright cube of 8 at the top left and a speck."""
    for z in range(4):
        def grey(column, row):
            bright = max(column, row, z) < 2 or (column, row, z) == (5, 4, 3)
            return chr((200 if bright else 40) + (7 * column + 3 * row + z) % 11)

        with open(os.path.join(folder, "slice%d.pgm" % z), "wb") as out:
            out.write("P5 6 5 255\n" + "".join(grey(c, r) for r in range(5) for c in range(6)))
    return sorted(glob.glob(os.path.join(folder, "*.pgm")))


class Images(zemtest.TestCase):
    def setUp(self):
        self.image = zemimage3d.ZEMImage3D("stack", writeStack(self.temporaryFolder()), (3, -1, -1))
        self.ms = Microstructure("sample", self.image.sizeInPixels(), self.image.size())
        self.addCleanup(self.ms.destroy)

    def test_from_files_to_groups_and_selections(self):
        image, ms = self.image, self.ms
        image.threshold(0.5)
        image.setMicrostructure(ms)
        self.assertIs(image.getMicrostructure(), ms)
        progress.getProgress("AutoGroup", progress.DEFINITE)
        self.assertEqual(autogroupMP.autogroup(ms, image, "group%n"), "group1")
        self.assertEqual((ms.volume(), len(ms.findGroup("group0")), ms.nCategories()), (15, 9, 2))

        burner = burn.BasicBurner(0.1, 0.1, 1, 0)
        ms.selection.select(pixelselectioncourieri.BurnSelection(ms, burner, image, iPoint(0, 4, 0)))
        self.assertEqual(ms.selection.getBounds(), [(0, 3, 0), (1, 4, 1)])
        ms.selection.toggle(pixelselectioncourieri.ColorSelection(
            ms, image, RGBColor(0.9, 0.9, 0.9), colordifference.DeltaGray(0.2)))
        self.assertEqual(ms.selection.members(), [iPoint(5, 0, 3)])

    def test_grouping_needs_its_progress_and_stops_with_it(self):
        outcomes = []

        def work():
            state = threadstate.ZEMThreadState()
            try:
                autogroupMP.autogroup(self.ms, self.image, "%c")
            except zemerror.ErrNoProgress:
                outcomes.append("no progress")
            state.getProgress("AutoGroup", progress.DEFINITE).stop()
            outcomes.append(autogroupMP.autogroup(self.ms, self.image, "%c"))

        worker = threading.Thread(target=work)
        worker.start()
        worker.join()
        self.assertEqual((outcomes, self.ms.nGroups()), (["no progress", ""], 0))

    def test_a_colour_selection_beside_changes_of_its_image_selects_it_before_or_after_each(self):
        # The selection's walk holds the courier's image, shared, and each change holds it whole.
        n = 48
        image = zemimage3d.newImageFromData("light", (n, n, n), iPoint(n, n, n),
                                            [230, 230, 230] * n ** 3)
        ms = Microstructure(self.id(), image.sizeInPixels(), image.size())
        self.addCleanup(ms.destroy)
        done, counts = threading.Event(), set()

        def changes():
            while not done.is_set():
                image.negate(1.0)
                time.sleep(0.0005)  # so that the walks, which wait for each change, come between

        worker = zemtest.Worker(changes)
        try:
            for _ in range(100):
                ms.selection.clear()
                # A courier walks once.
                ms.selection.select(pixelselectioncourieri.ColorSelection(
                    ms, image, RGBColor(0.9, 0.9, 0.9), colordifference.DeltaGray(0.2)))
                counts.add(ms.selection.len())
        finally:
            done.set()
            worker.finish()
        self.assertLessEqual(counts, set([0, n ** 3]))

    def test_file_names_may_be_unicode(self):
        folder = self.temporaryFolder().decode("ascii")
        name, pattern = os.path.join(folder, u"caf\xe9.pgm"), os.path.join(folder, u"\xe9t\xe9%d")
        encoding = sys.getfilesystemencoding() or "utf-8"
        try:
            path = name.encode(encoding)
        except UnicodeError:
            # A name that the file system's encoding cannot hold is refused by name.
            with self.assertRaises(zemerror.ErrUserError) as refusal:
                zemimage3d.ZEMImage3D("unicode", [name], (1, 1, 1))
            self.assertIn("u'%s' cannot be written in" % name.encode("unicode_escape"),
                          str(refusal.exception))
            return
        with open(path, "wb") as out:
            out.write("P5 1 1 255\n\x80")
        image = zemimage3d.ZEMImage3D("unicode", [name], (1, 1, 1))
        self.assertEqual(image.getPixels(), [128, 128, 128])
        image.save(pattern, "png")
        self.assertTrue(os.path.exists((pattern % 0).encode(encoding)))

    def test_bytes_and_colors(self):
        image = zemimage3d.newImageFromData("one", (1, 1, 1), iPoint(1, 1, 1), [300, -1, 0])
        self.assertEqual(image.getPixels(), [44, 255, 0])
        self.assertEqual(image[iPoint(0, 0, 0)].getGreen(), 1)
        self.assertRaises(IndexError, image.__getitem__, iPoint(0, 1, 0))

    def test_the_time_stamp_that_python_is_lent_goes_with_its_image(self):
        image = zemimage3d.newImageFromData("one", (1, 1, 1), iPoint(1, 1, 1), [0, 0, 0])
        stamp = image._getTimeStamp()
        del image
        with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % stamp.this):
            stamp.time()

    def test_both_names_of_a_burners_flag_are_one_function(self):
        burner = burn.BasicBurner(0.1, 0.1, 1, 0)
        self.assertEqual(burn_mod.BasicBurner_next_nearest_set(burner, 5), 1)
        self.assertEqual((burn_mod.Burner_next_nearest_get(burner), burner.next_nearest_get()), (1, 1))
        for name in ("BasicBurner_next_nearest_get", "Burner_next_nearest_get"):
            with self.assertRaisesRegexp(TypeError, r"argument 1 of Burner_next_nearest_get\. "
                                                    r"Expected _Burner_p"):
                getattr(burn_mod, name)(self.image)


if __name__ == "__main__":
    zemtest.main()
