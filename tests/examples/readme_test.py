"""The README's block of Python, run as it stands, so that it cannot fall behind the code."""
import os
import re
import subprocess
import sys

import zemtest

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


class Readme(zemtest.TestCase):
    def test_its_python_runs_and_prints_the_conductance_it_promises(self):
        with open(README) as readme:
            blocks = re.findall(r"^```python\n(.*?)^```$", readme.read(), re.M | re.S)
        self.assertEqual(len(blocks), 1)
        run = subprocess.Popen([sys.executable, "-B", "-"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = run.communicate(blocks[0])
        self.assertEqual(run.returncode, 0, err)
        self.assertEqual(out, "conductance 2.000000\n")


if __name__ == "__main__":
    zemtest.main()
