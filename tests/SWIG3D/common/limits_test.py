"""A process of the application starts, works and exits under the memory caps of a shared machine,
on all of the machine's cores, and loads a BLAS that starts no threads of its own."""
import os
import pwd
import re
import subprocess

import limited
import zemtest

README = os.path.join(os.path.dirname(__file__), "..", "..", "..", "README.md")

START = "import radare\nradare.start()\nprint('started')\n"

# Ten 16 x 16 slices of two greys.
STACK = """import radare
from radare.SWIG.image import zemimage3d
radare.start()
image = zemimage3d.ZEMImage3D("stack", %r, (3, -1, -1))
print(image.sizeInPixels())
"""

# 400 MiB of data, or 1 GiB of address space: what a shared machine's ulimit commonly leaves.
CAPS = [("--data=400M", dict(data=400 << 20)), ("--as=1G", dict(address=1 << 30))]

# What a BLAS built to share its work among threads is called by Debian and by its own build.
THREADED_BLAS = re.compile(r"openblas-(pthread|openmp)/|libopenblas[po]-|libmkl_.*thread|libgomp")


def readmeBlock():
    with open(README) as readme:
        return re.findall(r"^```python\n(.*?)^```$", readme.read(), re.M | re.S)[0]


def writeSlices(folder):
    paths = []
    for z in range(10):
        path = os.path.join(folder, "s%03d.pgm" % z)
        with open(path, "wb") as out:
            out.write("P5 16 16 255\n" + "".join(chr(40 + 160 * ((i + z) % 3 == 0))
                                                  for i in range(256)))
        paths.append(path)
    return paths


class MemoryCaps(zemtest.TestCase):
    def setUp(self):
        limited.skipUnlessMemoryCaps(self)

    def test_each_call_exits_with_its_answer_under_each_cap(self):
        calls = [("the start", START, "started\n"),
                 ("the README's heat conduction", readmeBlock(), "conductance 2.000000\n"),
                 ("a stack read", STACK % writeSlices(self.temporaryFolder()),
                  "iPoint(16, 16, 10)\n")]
        failures = []
        for name, code, answer in calls:
            for cap, limits in CAPS:
                outcome = limited.run(code, timeout=60, **limits)
                if (outcome.status, outcome.out) != (0, answer):
                    failures.append("%s under %s: status %s after %.1f s, printed %r, said %r"
                                    % (name, cap, outcome.status, outcome.seconds, outcome.out,
                                       outcome.err[-2000:]))
        self.assertEqual(failures, [], "\n".join(failures))


class TaskCaps(zemtest.TestCase):
    """The start takes no thread, so fewer tasks than cores are no obstacle to it."""

    def assertStarts(self, **limits):
        outcome = limited.run(START, timeout=60, **limits)
        self.assertEqual((outcome.status, outcome.out), (0, "started\n"), outcome.err)

    def test_in_a_pids_cgroup_of_two_tasks(self):
        self.assertStarts(tasks=2)

    def test_as_a_user_allowed_two_processes(self):
        self.assertStarts(processes=2)

    def test_a_cap_on_the_users_processes_counts_no_process_of_another(self):
        # A daemon that runs as the usual unprivileged user, with as many processes as the cap.
        if os.geteuid() != 0:
            self.skipTest("only root can start processes as another user")
        nobody = pwd.getpwnam("nobody")
        daemon = [subprocess.Popen(["setpriv", "--reuid=%d" % nobody.pw_uid,
                                    "--regid=%d" % nobody.pw_gid, "--clear-groups", "--",
                                    "sleep", "60"]) for _ in range(2)]
        try:
            # It starts the thread of an operation as well.
            outcome = limited.run(START + "from radare.common import stopping\n"
                                  "print(stopping.run(lambda: 'done'))\n", timeout=60,
                                  processes=2 + limited.SANITIZER_THREADS)
            self.assertEqual((outcome.status, outcome.out), (0, "started\ndone\n"), outcome.err)
        finally:
            for each in daemon:
                each.kill()
                each.wait()


class Blas(zemtest.TestCase):
    def test_the_started_process_loads_a_blas_that_starts_no_threads(self):
        started = limited.run(START + "print(open('/proc/self/maps').read())\n")
        self.assertEqual(started.status, 0, started.err)
        lines = started.out.splitlines()
        self.assertEqual(lines[0], "started")
        libraries = set(line.split()[-1] for line in lines[1:] if "/" in line)
        blas = [path for path in libraries if re.search(r"blas|lapack", os.path.basename(path))]
        self.assertNotEqual(blas, [], "no BLAS is loaded once the application has started")
        self.assertEqual([path for path in libraries if THREADED_BLAS.search(path)], [])


if __name__ == "__main__":
    zemtest.main()
