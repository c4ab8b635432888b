"""Hands bad arguments to every function of every extension module. None may end the process."""
import importlib
import itertools
import os
import subprocess
import sys

import zemtest
from radare import shadow

# Their job is to end the process.
HOOKS = {"segfault"}

NUMBERS = [{"i": 0, "l": 0, "d": 0.0, "s": ""}, {"i": -1, "l": -1, "d": float("nan"), "s": "'\n"}]
OBJECTS = [None, "NULL", "_10_NoSuchClass_p", 7, [], [None], (), (None, None, None), object()]


def badCalls(format):
    yield [None] * len(format)
    yield [None] * (len(format) + 1)
    for numbers, wrong in itertools.product(NUMBERS, OBJECTS if "O" in format else [None]):
        yield [numbers.get(letter, wrong) for letter in format]


def sweep(moduleName):
    module = importlib.import_module(moduleName)
    importlib.import_module(moduleName[:-len("_mod")])
    for name, (format, _, _, _) in sorted(module.__signatures__.items()):
        for arguments in badCalls(format.replace("|", "")) if name not in HOOKS else []:
            sys.stderr.write("%s%r\n" % (name, tuple(arguments)))
            try:
                getattr(module, name)(*arguments)
            except SystemError:  # a failure without an exception
                raise
            except Exception:
                pass


class Sweep(zemtest.TestCase):
    def test_every_call_ends_in_a_result_or_an_exception(self):
        failures = []
        for name in shadow.extensionNames():
            child = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--", name],
                                     cwd=self.temporaryFolder(),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            output = child.communicate()[0]
            if child.returncode:
                failures.append("%s ended with %d:\n%s" % (name, child.returncode, output[-3000:]))
        self.assertFalse(failures, "\n".join(failures))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--"]:
        sweep(sys.argv[2])
    else:
        zemtest.main()
