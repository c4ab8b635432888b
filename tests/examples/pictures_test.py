"""The example's pictures, drawn on an X server of its own."""
import os
import sys

import zemtest
from radare.SWIG.image import zemimage3d

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
import composite  # noqa: E402

PICTURES = ["particles.png", "skeleton.png", "stress.png", "temperature.png"]
PICTURE_AREA = composite.PICTURE_SIZE[0] * composite.PICTURE_SIZE[1]
WHITE = b"\xff\xff\xff"


class Pictures(zemtest.TestCase):
    def setUp(self):
        self.folder = self.temporaryFolder()
        self.slices = os.path.join(self.folder, "slices")
        composite.writeStack(self.slices, 12)

    def pictures(self, out):
        return sorted(name for name in os.listdir(out) if name.endswith(".png"))

    def test_four_pictures_of_the_asked_size_and_many_colours(self):
        report = composite.run(self.slices, 3, self.folder)
        self.assertIn("pictures", report["seconds"])
        self.assertEqual(self.pictures(self.folder), PICTURES)
        for name in PICTURES:
            picture = zemimage3d.ZEMImage3D(name, [os.path.join(self.folder, name)], (1.0, 1.0, 1.0))
            self.assertEqual(tuple(picture.sizeInPixels())[:2], composite.PICTURE_SIZE, name)
            pixels = bytearray(picture.getPixels())
            colours = [bytes(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]
            self.assertEqual(len(colours), PICTURE_AREA, name)
            # Not blank: the thing drawn, in many shades, covers much of the white canvas.
            self.assertGreater(len(set(colours)), 20, name)
            self.assertGreater(sum(colour != WHITE for colour in colours), 0.15 * PICTURE_AREA, name)

    def test_no_pictures_when_told(self):
        out = os.path.join(self.folder, "out")
        self.assertEqual(composite.main([self.slices, "--cells", "2", "--no-adapt", "--no-pictures",
                                         "--out", out]), 0)
        self.assertEqual(self.pictures(out), [])


if __name__ == "__main__":
    zemtest.main()
