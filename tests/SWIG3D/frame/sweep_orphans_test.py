"""Calls to objects whose owners have been freed, and to objects that have been handed over."""
import os
import subprocess
import sys
import unittest

import sweep
import zemtest

# In a child under the sweep's limit: reserves address space, as each thread's malloc arena does,
# then maps writable memory. Prints whether each succeeded.
MAPPINGS = """
import ctypes, sweep
libc = ctypes.CDLL(None, use_errno=True)
libc.mmap.restype, libc.mmap.argtypes = ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int,
                                                           ctypes.c_int, ctypes.c_int, ctypes.c_long]
PRIVATE_ANONYMOUS = 0x22
sweep.limitMemory()
for protection, size in [(0, 2 * sweep.MEMORY), (3, sweep.MEMORY // 2), (3, sweep.MEMORY)]:
    print libc.mmap(None, size, protection, PRIVATE_ANONYMOUS, -1, 0) not in (None, 2 ** 64 - 1),
"""


class Sweep(sweep.OrphanTest):
    pass


@unittest.skipIf(sweep.SANITIZED, "a sanitizer sets its own limit")
class Limit(zemtest.TestCase):
    def test_a_child_may_reserve_address_space_but_not_take_more_memory_than_its_limit(self):
        environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        mapped = subprocess.check_output([sys.executable, "-B", "-c", MAPPINGS], env=environment,
                                         cwd=self.temporaryFolder())
        self.assertEqual(mapped.split(), ["True", "True", "False"])


if __name__ == "__main__":
    zemtest.main()
