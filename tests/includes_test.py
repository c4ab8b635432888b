"""The folders of SRC stand in an order, and a folder's headers include only folders before it."""
import os
import re
import unittest

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "SRC")

# Every folder that holds headers, earlier first. A parent comes before its subfolders; the
# orientation comes before the other properties, whose tensors it turns.
ORDER = """
common common/runtime common/python common/progress common/values common/voxels common/boundary
common/IO common/IO/filters common/IO/layers common/IO/GUI
image
engine engine/linalg engine/tensors
engine/skeleton engine/skeleton/boundaries engine/skeleton/trackers engine/skeleton/couriers
engine/elements engine/mesh engine/physics engine/material engine/IO engine/subproblem
engine/property/orientation engine/property engine/property/color
engine/property/elasticity engine/property/eigenstrain engine/property/thermalexpansion
engine/property/stressfreestrain engine/property/piezoelectricity engine/property/pyroelectricity
engine/property/skeletonrelaxationrate engine/property/damping engine/property/forcedensity
engine/property/heatcapacity engine/property/heatconductivity engine/property/heatsource
engine/property/massdensity engine/property/permittivity
engine/modifiers engine/modifiers/refine engine/modifiers/snap engine/modifiers/rationalize
orientationmap
SWIG3D/frame SWIG3D/common SWIG3D/common/IO SWIG3D/engine SWIG3D/engine/property/elasticity
""".split()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def sources():
    """(folder relative to SRC, file name, [quoted includes]) for every header and source."""
    for folder, _, names in os.walk(SOURCES):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                with open(os.path.join(folder, name)) as text:
                    included = [m.group(1) for m in map(INCLUDE.match, text) if m]
                yield os.path.relpath(folder, SOURCES), name, included


class Includes(unittest.TestCase):
    def test_every_quoted_include_is_a_path_from_SRC(self):
        wrong = ["%s/%s: %s" % (folder, name, path)
                 for folder, name, included in sources() for path in included
                 if not os.path.isfile(os.path.join(SOURCES, path))]
        self.assertEqual(wrong, [])

    def test_every_folder_with_headers_has_its_place(self):
        folders = set(folder for folder, name, _ in sources() if name.endswith(".h"))
        self.assertEqual(sorted(folders - set(ORDER)), [])
        self.assertEqual(len(set(ORDER)), len(ORDER))

    def test_headers_include_only_earlier_folders(self):
        place = dict((folder, i) for i, folder in enumerate(ORDER))
        wrong = []
        for folder, name, included in sources():
            if not name.endswith(".h") or folder not in place:
                continue
            for path in included:
                target = os.path.dirname(path)
                if target != folder and place.get(target, len(ORDER)) >= place[folder]:
                    wrong.append("%s/%s: %s" % (folder, name, path))
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
