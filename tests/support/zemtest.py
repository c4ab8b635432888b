"""What the Python tests share. Importing it starts the application layer."""
import contextlib
import shutil
import tempfile
import unittest

import radare

radare.start()

main = unittest.main


class TestCase(unittest.TestCase):
    @contextlib.contextmanager
    def assertRaisesText(self, errorClass, text):
        with self.assertRaises(errorClass) as caught:
            yield
        self.assertEqual(str(caught.exception), text)

    def assertAllClose(self, actual, expected, tolerance=1e-12):
        actual, expected = list(actual), list(expected)
        self.assertEqual(len(actual), len(expected))
        self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(actual, expected)),
                        "%r is not within %g of %r" % (actual, tolerance, expected))

    def temporaryFolder(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        return folder
