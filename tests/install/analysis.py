"""The example on a ball, whose answers are known, run from an installed package.

    analysis.py EXAMPLES_DIR PREFIX BUILD_DIR OUT_DIR

Fails unless the answers are those of the build's own tests and every module and shared library that
the process loaded came from the prefix or the system, none from the build.
"""
import json
import os
import sys

examples, prefix, build, out = [os.path.realpath(argument) for argument in sys.argv[1:]]
sys.path.insert(0, examples)
import composite  # noqa: E402
import radare  # noqa: E402


def within(path, folder):
    return os.path.realpath(path).startswith(folder + os.sep)  # path is absolute


composite.writeStack(os.path.join(out, "slices"), 8, [((0.5, 0.5, 0.5), 0.3)])
status = composite.main([os.path.join(out, "slices"), "--cells", "8", "--no-adapt", "--no-pictures",
                         "--out", out])
assert status == 0, status
with open(os.path.join(out, "report.json")) as written:
    report = json.load(written)
for name, expected in ("conductivity", 1.3031764243), ("stiffness", 1.9696307614):
    assert abs(report[name] - expected) <= 1e-8, (name, report[name])

assert within(radare.__file__, prefix), radare.__file__
extensions = [module.__file__ for module in sys.modules.values()
              if module is not None and getattr(module, "__file__", "").endswith(".so")]
assert any(within(path, prefix) for path in extensions), extensions
with open("/proc/self/maps") as maps:
    mapped = set(line.split(None, 5)[5].strip() for line in maps if "/" in line)
fromBuild = sorted(path for path in mapped if within(path, build))
assert not fromBuild, fromBuild
libraries = [path for path in mapped if os.path.basename(path).startswith("libzem3d")]
assert libraries and all(within(path, prefix) for path in libraries), libraries
print("installed: conductivity %.10f, stiffness %.10f" % (report["conductivity"], report["stiffness"]))
