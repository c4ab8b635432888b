"""Runs Python code in a child process under the limits of a shared machine: `prlimit`'s caps on
memory, descriptors and file size, a pids cgroup's cap on tasks, or a cap on the processes of a
user of its own. The child imports nothing by itself; the code starts the application layer if it
needs it."""
import collections
import grp
import os
import pwd
import random
import subprocess
import sys
import tempfile
import time
import unittest

Outcome = collections.namedtuple("Outcome", "status out err seconds")

# Sanitizers reserve terabytes of address space, which no cap on memory leaves them.
SANITIZED = any(name in os.environ.get("LD_PRELOAD", "") for name in ("libasan", "libtsan"))

# ThreadSanitizer's own thread counts against a cap on tasks or processes as well.
SANITIZER_THREADS = 1 if "libtsan" in os.environ.get("LD_PRELOAD", "") else 0

_PRLIMIT = {"data": "--data", "address": "--as", "files": "--nofile", "filesize": "--fsize",
            "processes": "--nproc"}


# UBSan, beside ASan, tries each new pair of a vtable and a class on a pipe of its own, to see that
# the vtable can be read, and reports a sound object as a bad one when the pipe cannot be opened.
CHECKS_VTABLES = "libasan" in os.environ.get("LD_PRELOAD", "")


def skipUnlessMemoryCaps(test):
    """Skips the test under a sanitizer."""
    if SANITIZED:
        raise unittest.SkipTest("a sanitizer reserves more address space than the caps allow, "
                                "and its operator new ends the process when memory runs out")


def skipUnlessDescriptorCaps(test):
    """Skips the test where UBSan checks vtables."""
    if CHECKS_VTABLES:
        raise unittest.SkipTest("UBSan needs descriptors of its own to check a vtable, and reports "
                                "a sound object when a cap leaves it none")


def _pidsCgroupParent():
    """A folder where a pids cgroup may be made, or None."""
    v1 = "/sys/fs/cgroup/pids"
    if os.path.exists(os.path.join(v1, "cgroup.procs")) and os.access(v1, os.W_OK):
        return v1
    for root in ["/sys/fs/cgroup/unified", "/sys/fs/cgroup"]:
        control = os.path.join(root, "cgroup.subtree_control")
        if (os.path.exists(control) and "pids" in open(control).read().split()
                and os.access(root, os.W_OK)):
            return root
    return None


def _controlledCgroupParent(controller, v1Limit, v2Limit):
    """The folder of this process's cgroup of the controller, where one for the child may be made,
    and the name of its limit, v1's or v2's; or None. The child's stays inside it, and is counted
    where this one is."""
    for line in open("/proc/self/cgroup"):
        number, controllers, path = line.rstrip("\n").split(":", 2)
        if controller in controllers.split(","):
            folder, limit = "/sys/fs/cgroup/%s%s" % (controller, path.rstrip("/")), v1Limit
        elif number == "0" and not controllers:
            folder, limit = "/sys/fs/cgroup" + path.rstrip("/"), v2Limit
            control = os.path.join(folder, "cgroup.subtree_control")
            if not os.path.exists(control) or controller not in open(control).read().split():
                continue
        else:
            continue
        if os.path.exists(os.path.join(folder, limit)) and os.access(folder, os.W_OK):
            return folder, limit
    return None


# A cgroup's period of CPU time, in microseconds, within which its quota is counted.
_CPU_PERIOD = 100000


def cpuCgroupsCanBeMade():
    """Whether run() can hold a child to a quota of CPU time."""
    return _controlledCgroupParent("cpu", "cpu.cfs_quota_us", "cpu.max") is not None


class _Cgroup(object):
    """A cgroup made for the child, for the life of a `with`: one that allows `tasks` tasks,
    `memory` bytes of memory, or the CPU time of `cores` cores."""

    def __init__(self, tasks=None, memory=None, cores=None):
        if tasks is not None:
            parent, limit, value = _pidsCgroupParent(), "pids.max", tasks
            needs = "a pids controller"
        elif memory is not None:
            found = _controlledCgroupParent("memory", "memory.limit_in_bytes", "memory.max")
            parent, limit = found if found else (None, None)
            value, needs = memory, "a memory controller"
        else:
            found = _controlledCgroupParent("cpu", "cpu.cfs_quota_us", "cpu.max")
            parent, limit = found if found else (None, None)
            quota = int(cores * _CPU_PERIOD)
            value = quota if limit == "cpu.cfs_quota_us" else "%d %d" % (quota, _CPU_PERIOD)
            needs = "a cpu controller"
        if parent is None:
            raise unittest.SkipTest("no %s cgroup can be made here (needs root and %s)"
                                    % (needs.split()[1], needs))
        self.path = tempfile.mkdtemp(prefix="zem3d-caps-", dir=parent)
        if limit == "cpu.cfs_quota_us":
            with open(os.path.join(self.path, "cpu.cfs_period_us"), "w") as period:
                period.write(str(_CPU_PERIOD))
        with open(os.path.join(self.path, limit), "w") as cap:
            cap.write(str(value))

    def enter(self):
        """Moves the calling process, a child between fork and exec, into the cgroup."""
        with open(os.path.join(self.path, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        for _ in range(100):  # the child's tasks leave the cgroup a moment after it is reaped
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.05)


def _unusedUser():
    """A user and group number that no account names and no process runs as, so that a cap on the
    user's processes counts the child's alone: the processes of any other user, 'nobody' included,
    may be those of a daemon or of another test beside this one."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("a cap on a user's processes binds only a user whom root runs as")
    taken = _usersOfProcesses()
    for _ in range(100):
        # Far above the numbers that systems give out, and below the 16-bit and 32-bit "none".
        number = random.randint(1 << 20, (1 << 31) - 2)
        if number not in taken and not _named(number):
            return number
    raise unittest.SkipTest("found no user number that nothing uses")


def _named(number):
    for lookup in (pwd.getpwuid, grp.getgrgid):
        try:
            lookup(number)
            return True
        except KeyError:
            pass
    return False


def _usersOfProcesses():
    """The real, effective, saved and file-system user numbers of every process now."""
    users = set()
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/status" % pid) as status:
                for line in status:
                    if line.startswith("Uid:"):
                        users.update(int(field) for field in line.split()[1:])
                        break
        except (IOError, OSError):  # not a process, or one that has gone
            pass
    return users


def run(code, timeout=120, tasks=None, memory=None, environment=None, cores=None, **limits):
    """Runs `code` in a fresh interpreter that has this one's module path, under the limits given:
    data, address (bytes of each), files (descriptors), filesize (bytes), processes (of the user,
    run as a user and group that nothing else runs as), tasks (of a pids cgroup made for the
    child), memory (bytes, of a memory cgroup made for it), cores (the CPU time of so many, maybe
    a fraction, of a cpu cgroup made for it); one cgroup at most. A child that has not ended within
    `timeout` seconds is killed; its status is then None."""
    command = [sys.executable, "-B", "-c", code]
    caps = ["%s=%d" % (_PRLIMIT[name], value) for name, value in sorted(limits.items())
            if value is not None]
    if caps:
        command = ["prlimit"] + caps + ["--"] + command
    user = _unusedUser() if limits.get("processes") is not None else None
    if user is not None:
        # It keeps root's right to read and run the files of the build, wherever they lie.
        command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user,
                   "--clear-groups", "--inh-caps=+dac_override,+dac_read_search",
                   "--ambient-caps=+dac_override,+dac_read_search", "--"] + command
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(path for path in sys.path if path))
    env.update(environment or {})
    assert [tasks, memory, cores].count(None) >= 2
    cgroup = _Cgroup(tasks, memory, cores) if [tasks, memory, cores] != [None] * 3 else None
    with cgroup or _NoCgroup():
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.time()
            child = subprocess.Popen(command, stdin=open(os.devnull), stdout=out, stderr=err,
                                     env=env, cwd="/", preexec_fn=cgroup.enter if cgroup else None)
            status = _wait(child, timeout)
            seconds = time.time() - started
            out.seek(0)
            err.seek(0)
            return Outcome(status, out.read(), err.read(), seconds)


class _NoCgroup(object):
    def __enter__(self):
        return self

    def __exit__(self, *exception):
        pass


def _wait(child, timeout):
    deadline = time.time() + timeout
    while child.poll() is None:
        if time.time() > deadline:
            child.kill()
            child.wait()
            return None
        time.sleep(0.02)
    return child.returncode
