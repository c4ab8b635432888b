"""The example, run on stacks whose answers are known."""
import collections
import json
import os
import random
import sys
from StringIO import StringIO

import zemtest
from radare.SWIG.common import progress
from radare.SWIG.image import zemimage3d
from radare.common.microstructure import Microstructure

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
import composite  # noqa: E402


class Composite(zemtest.TestCase):
    def test_a_ball_gives_the_answers_of_independent_solvers(self):
        # Inclusion where a voxel's centre is within 0.3 of the cube's, one voxel to a grid cube.
        folder = self.temporaryFolder()
        composite.writeStack(os.path.join(folder, "slices"), 8, [((0.5, 0.5, 0.5), 0.3)])
        report = composite.run(os.path.join(folder, "slices"), 8, folder, adapt=False, pictures=False)
        self.assertAllClose([report["conductivity"], report["stiffness"]],
                            [1.3031764243, 1.9696307614], 1e-8)
        self.assertEqual(report["homogeneity"]["before"], report["homogeneity"]["after"])
        with open(os.path.join(folder, "report.json")) as written:
            self.assertEqual(json.load(written), report)
        self.assertEqual(sorted(report["seconds"]),
                         ["elastic_assembly", "elastic_solve", "heat_assembly", "heat_solve",
                          "homogeneity", "mesh", "skeleton"])

    def test_fitting_makes_the_skeleton_more_homogeneous_and_the_answers_stay_near(self):
        folder = self.temporaryFolder()
        composite.writeStack(os.path.join(folder, "slices"), 16)
        plain = composite.run(os.path.join(folder, "slices"), 4, folder, adapt=False, pictures=False)
        fitted = composite.run(os.path.join(folder, "slices"), 4, folder, pictures=False)
        self.assertGreater(fitted["homogeneity"]["after"], plain["homogeneity"]["after"] + 0.02)
        self.assertEqual(fitted["homogeneity"]["before"], plain["homogeneity"]["before"])
        self.assertIn("adapt", fitted["seconds"])
        for name in "conductivity", "stiffness":
            self.assertLess(abs(fitted[name] / plain[name] - 1), 0.1)

    def test_a_bad_folder_or_file_is_one_line_and_a_failure(self):
        folder = self.temporaryFolder()
        with open(os.path.join(folder, "notes.txt"), "w") as notes:
            notes.write("not an image")
        notes = os.path.join(folder, "notes.txt")
        for slices, out, line in [(os.path.join(folder, "missing"), folder, "There is no folder "),
                                  (folder, folder, "Cannot read the image file "),
                                  (folder, os.path.join(notes, "out"), "Cannot make the folder ")]:
            sys.stderr, stderr = StringIO(), sys.stderr
            try:
                status = composite.main([slices, "--out", out])
            finally:
                sys.stderr, written = stderr, sys.stderr.getvalue()
            self.assertEqual(status, 1)
            self.assertTrue(written.startswith("composite.py: " + line), written)
            self.assertEqual(written.count("\n"), 1)


class PictureHelpers(zemtest.TestCase):
    def test_the_widest_level_is_the_row_with_most_selected_voxels_and_the_lowest_of_a_tie(self):
        folder = self.temporaryFolder()
        for particles, widest in [
                ([((0.3, 0.6, 0.5), 0.25), ((0.8, 0.25, 0.2), 0.15)], None),  # counted below
                ([((0.5, 0.25, 0.5), 0.2), ((0.5, 0.75, 0.5), 0.2)], 3),  # mirror images: a tie
                ([], 8)]:  # nothing selected: the middle row
            slices = os.path.join(folder, "slices%d" % len(particles), str(widest))
            composite.writeStack(slices, 16, particles)
            image = zemimage3d.ZEMImage3D("slices", composite.slicesIn(slices), (1.0, 1.0, 1.0))
            sample = Microstructure(slices, image.sizeInPixels(), image.size())
            self.addCleanup(sample.destroy)
            composite.assignMaterials(image, sample)
            if widest is None:
                counts = collections.Counter(voxel.y for voxel in sample.selection.members())
                widest = max(counts, key=lambda y: (counts[y], -y))
                self.assertGreater(counts[widest], counts[widest - 1])
            self.assertEqual(composite.widestLevel(sample), widest)

    def test_a_rank_is_that_of_the_values_sorted(self):
        generator = random.Random(5)
        for n in 1, 2, 17, 5000, 300000:
            values = [generator.gauss(0.0, 1.0) for _ in range(n)]
            if n > 2:
                values[::7] = [0.5] * len(values[::7])  # many equal values
            ranked = sorted(values)
            for k in sorted({0, n // 100, n // 2, n - 1 - n // 100, n - 1}):
                self.assertEqual(composite.ranked(values, k), ranked[k], (n, k))
        self.assertRaises(IndexError, composite.ranked, [1.0], 1)


class ProgressLines(zemtest.TestCase):
    def test_a_line_ends_at_its_total_when_its_progress_runs_again_between_two_looks(self):
        out = StringIO()
        printer = composite.ProgressPrinter(out)
        self.addCleanup(printer.close)
        sweeps = progress.getProgress("sweeps", progress.DEFINITE)
        for done, total in (1, 4), (0, 4):
            sweeps.setMessage("%d/%d nodes" % (done, total))
            sweeps.setFraction(done / float(total))
            printer.show()
            sweeps.finish()
        printer.show()
        self.assertEqual(out.getvalue(), "\rsweeps: 1/4 nodes\x1b[K\rsweeps: 4/4 nodes\x1b[K\n"
                                         "\rsweeps: 0/4 nodes\x1b[K\rsweeps: 0/4 nodes\x1b[K\n")
        self.assertEqual([composite.atTotal(text) for text in ("CG: 9.4e-11/1e-10", "12/1e+06 x")],
                         ["CG: 1e-10/1e-10", "1e+06/1e+06 x"])


if __name__ == "__main__":
    zemtest.main()
