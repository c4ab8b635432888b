"""The interpreter's exit, with the libraries' objects and threads still alive."""
import os
import subprocess
import sys

import zemtest


class Exit(zemtest.TestCase):
    def test_the_interpreter_exits_cleanly_with_objects_and_a_waiting_worker_alive(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "alive_at_exit.py")
        folder = self.temporaryFolder()
        run = subprocess.Popen([sys.executable, script, folder], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        out, err = run.communicate()
        self.assertEqual((run.returncode, out, err), (0, "alive\n", ""))
        self.assertTrue(os.path.exists(os.path.join(folder, "alive.png")))


if __name__ == "__main__":
    zemtest.main()
