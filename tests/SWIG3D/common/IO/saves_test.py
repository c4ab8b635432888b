"""Every writer of the modules saves as a plain write would: the ACL and attributes of the file that
it replaces stay, a failure says the system's reason, and what cannot seek gets the whole file.
Children in mount namespaces of their own see a full disk, or no /proc."""
import ctypes
import errno
import json
import os
import resource
import signal
import stat
import struct
import subprocess
import sys
import threading
import time

import zemtest
from radare.SWIG.common import doublevec, writefile, zemerror
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, gridlayers, imageformat, vtkutils
from radare.SWIG.engine import sparsemat
from radare.SWIG.engine.IO import gridsource
from radare.SWIG.image import zemimage3d
from radare.common.primitives import iPoint

libc = ctypes.CDLL(None, use_errno=True)
for function in libc.setxattr, libc.getxattr:
    function.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t] + (
        [ctypes.c_int] if function is libc.setxattr else [])
    function.restype = ctypes.c_ssize_t if function is libc.getxattr else ctypes.c_int

ACL = "system.posix_acl_access"


def setAttribute(path, name, value):
    if libc.setxattr(path, name, value, len(value), 0) != 0:
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code), path)


def attribute(path, name):
    """The value, or None if the file has none of that name."""
    room = ctypes.create_string_buffer(4096)
    size = libc.getxattr(path, name, room, len(room))
    if size < 0:
        if ctypes.get_errno() == errno.ENODATA:
            return None
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code), path)
    return room.raw[:size]


def accessList(entries):
    """The system's form of an ACL: its version, then (tag, permissions, id) for each entry."""
    return struct.pack("<I", 2) + "".join(struct.pack("<HHI", *entry) for entry in entries)


# -rw-rw----+ with user:daemon:rw- and group::r--: the group bits of the mode are the mask.
NOBODY_ID = 0xFFFFFFFF
SHARED = accessList([(0x01, 6, NOBODY_ID), (0x02, 6, 1), (0x04, 4, NOBODY_ID),
                     (0x10, 6, NOBODY_ID), (0x20, 0, NOBODY_ID)])


class Writers(object):
    """Something to save for each writer, and the writers by name: each takes the file's path, and
    saves the file of that name and nothing else."""

    def __init__(self, test):
        self.canvas = ghostzemcanvas.GhostZEMCanvas()
        self.canvas.set_size(40, 30)
        self.image = zemimage3d.newImageFromData("red", (4, 4, 1), iPoint(4, 4, 1),
                                                 [255, 0, 0] * 16)
        voxels = canvaslayers.ImageCanvasLayer(self.canvas, "image")
        voxels.set_image(self.image, None, (0, 0, 0))
        voxels.show(False)
        voxels.setEmpty(False)
        self.sample, self.skeleton = zemtest.unitCube(test, 2)
        source = gridsource.newSkeletonGridSource()
        source.setSkeleton(self.skeleton)
        self.contours = gridlayers.ContourGridCanvasLayer(self.canvas, "contours", source)
        self.contours.set_pointData(vtkutils.fillDataArray(
            [0.1 * (i % 10) for i in range(4 * self.skeleton.nelements())]))
        self.contours.set_nContours(4, 0, 1)
        self.canvas.dolly_fill()
        self.vector = doublevec.DoubleVec(100)
        self.vector.unit(7)
        self.matrix = sparsemat.SparseMat(3, 3)
        self.matrix.insert(1, 2, 0.5)

    def table(self):
        writers = [("DoubleVec.save", self.vector.save),
                   ("mmadump", lambda path: sparsemat.mmadump(path, "m", self.matrix)),
                   ("dumpVSB", lambda path: self.skeleton.dumpVSB(0, path)),
                   ("writeTextFile", lambda path: writefile.writeTextFile(path, "text\n" * 50)),
                   ("writeVTK", self.contours.writeVTK)]
        for format in "bmp", "jpg", "png", "pnm", "ps", "tiff":
            writers.append(("stack " + format, self.stackWriter(format)))
        for kind in "BMP", "EPS", "JPEG", "PNG", "PNM", "TIFF":
            writers.append(("canvas " + kind, self.canvasWriter(kind)))
        return writers

    def stackWriter(self, format):
        # A stack of one slice, whose pattern names the file with its number 0 at the end.
        return lambda path: self.image.save(path[:-1] + "%d", format)

    def canvasWriter(self, kind):
        return lambda path: self.canvas.save_canvas(
            path, getattr(imageformat, kind + "ImageFormat")(*([90] if kind == "JPEG" else [])))


def targets(folder, writers):
    """A file for each writer in the folder, whose name ends in 0 for a stack's pattern."""
    return [(name, os.path.join(folder, name.replace(" ", "_").replace(".", "_") + "0"), write)
            for name, write in writers]


def hiddenIn(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


class Saves(zemtest.TestCase):
    def setUp(self):
        self.writers = Writers(self)
        self.folder = self.temporaryFolder()

    def test_every_writer_keeps_the_acl_attributes_and_mode_of_the_file_that_it_replaces(self):
        for name, path, write in targets(self.folder, self.writers.table()):
            with open(path, "w") as old:
                old.write("old")
            try:
                setAttribute(path, ACL, SHARED)
            except OSError as error:
                if error.errno == errno.EOPNOTSUPP:
                    self.skipTest("this file system has no ACLs")
                raise
            setAttribute(path, "user.note", "kept")
            before = os.stat(path)
            acl = attribute(path, ACL)
            self.assertEqual(stat.S_IMODE(before.st_mode), 0o660)
            write(path)
            after = os.stat(path)
            self.assertNotEqual(open(path).read(), "old", name)
            self.assertNotEqual(after.st_ino, before.st_ino, name)  # replaced, not written over
            self.assertEqual(attribute(path, ACL), acl, name)
            self.assertEqual(attribute(path, "user.note"), "kept", name)
            self.assertEqual(stat.S_IMODE(after.st_mode), 0o660, name)
        self.assertEqual(hiddenIn(self.folder), [])

    def test_under_a_cap_on_file_sizes_every_writer_says_so_and_leaves_the_old_file(self):
        saves = targets(self.folder, self.writers.table())
        for _, path, _ in saves:
            with open(path, "w") as old:
                old.write("old")
        limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        ignored = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (20, limit[1]))
        try:
            said = {}
            for name, path, write in saves:
                try:
                    write(path)
                    said[name] = None
                except zemerror.ErrUserError as error:
                    said[name] = str(error)
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, limit)
            signal.signal(signal.SIGXFSZ, ignored)
        for name, path, _ in saves:
            self.assertEqual(said[name], "Cannot write the file %s: File too large" % path)
            self.assertEqual(open(path).read(), "old", name)
        self.assertEqual(hiddenIn(self.folder), [])

    def test_on_a_full_disk_every_writer_says_so_and_leaves_the_old_file(self):
        said = inChild(self, "full", self.folder)
        for name, path, _ in targets(os.path.join(self.folder, "disk"), self.writers.table()):
            self.assertEqual(said[name], ["Cannot write the file %s: No space left on device" % path,
                                          "old"], name)
        self.assertEqual(said["hidden"], [])

    def test_without_proc_a_failed_image_save_keeps_the_file_and_a_good_one_leaves_nothing(self):
        said = inChild(self, "noproc", self.folder)
        for name, outcome in sorted(said.items()):
            self.assertEqual(outcome, [True] * len(outcome), name)

    def test_on_a_read_only_mount_every_writer_names_it_as_a_plain_write_does(self):
        said = inChild(self, "readonly", self.folder)
        self.assertEqual(len(said), 4 * len(self.writers.table()))
        for name, (saved, plain) in sorted(said.items()):
            self.assertTrue(plain.endswith(": Read-only file system"), plain)
            self.assertEqual(saved, plain, name)

    def test_a_tiff_into_a_pipe_is_whole_and_a_pipe_that_nothing_reads_is_refused_at_once(self):
        tiffs = [(name, write) for name, write in self.writers.table() if "TIFF" in name.upper()]
        tiffs.append(("writeVTK", self.writers.contours.writeVTK))
        for name, write in tiffs:
            plain, pipe = os.path.join(self.folder, "plain0"), os.path.join(self.folder, "pipe0")
            write(plain)
            os.mkfifo(pipe)
            reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
            got = []

            def read():
                while True:
                    try:
                        chunk = os.read(reader, 65536)
                    except OSError as error:
                        if error.errno != errno.EAGAIN:
                            raise
                        time.sleep(0.001)
                        continue
                    if chunk:
                        got.append(chunk)
                    elif got:  # the writer has closed it
                        return
            thread = threading.Thread(target=read)
            thread.start()
            write(pipe)
            thread.join()
            os.close(reader)
            self.assertEqual("".join(got), open(plain).read(), name)

            started = time.time()
            with self.assertRaisesText(zemerror.ErrUserError,
                                       "Cannot write the file %s: nothing reads from it" % pipe):
                write(pipe)
            self.assertLess(time.time() - started, 5, name)
            os.remove(pipe)

    def test_a_postscript_picture_is_titled_with_its_file_name(self):
        for name, write in self.writers.table():
            if name in ("stack ps", "canvas EPS"):
                for file in "picture0", "two\nlines\r0":
                    path = os.path.join(self.folder, file)
                    write(path)
                    header = open(path).read().split("%%EndComments")[0]
                    title = path.replace("\n", " ").replace("\r", " ")
                    self.assertIn("%%Title: " + title + "\n", header, name)


def inChild(test, kind, folder):
    """What the child said, from a mount namespace of its own."""
    command = ["unshare", "--mount", "--propagation", "private", sys.executable, "-B",
               os.path.abspath(__file__), kind, folder]
    try:
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError:
        test.skipTest("no unshare here")
    out, err = child.communicate()
    if child.returncode == 3:
        test.skipTest(err.strip())
    test.assertEqual(child.returncode, 0, err)
    return json.loads(out)


def mount(source, target, kind, options="", flags=0):
    if libc.mount(source, target, kind, flags, options) != 0:
        code = ctypes.get_errno()
        sys.stderr.write("cannot mount %s on %s: %s\n" % (kind, target, os.strerror(code)))
        sys.exit(3)


def fill(folder):
    """Fills the disk that holds the folder, to the last block."""
    with open(os.path.join(folder, "filler"), "w", 0) as filler:
        try:
            while True:
                filler.write("x" * 4096)
        except IOError:
            pass
        try:
            while True:
                filler.write("x")
        except IOError:
            pass


def fullDisk(folder):
    """Each writer's message on a full disk, and what its old file holds then."""
    disk = os.path.join(folder, "disk")
    os.mkdir(disk)
    mount("tmpfs", disk, "tmpfs", "size=1m")
    writers = Writers(zemtest.TestCase("run"))
    saves = targets(disk, writers.table())
    for _, path, _ in saves:
        with open(path, "w") as old:
            old.write("old")
    fill(disk)
    said = {}
    for name, path, write in saves:
        try:
            write(path)
            said[name] = [None]
        except zemerror.ErrUserError as error:
            said[name] = [str(error)]
        said[name].append(open(path).read())
    said["hidden"] = hiddenIn(disk)
    return said


def withoutProc(folder):
    """For each image writer, whether a save that fails under a cap on file sizes keeps a shared
    file and a file of two links as they were; and whether a save
    that does not fail writes the file and leaves nothing else."""
    mount("tmpfs", "/proc", "tmpfs")
    writers = Writers(zemtest.TestCase("run"))
    said = {}
    for name, write in writers.table():
        if not name.startswith(("stack", "canvas", "writeVTK")):
            continue
        here = os.path.join(folder, name.replace(" ", "_"))
        os.mkdir(here)
        shared, linked, other = [os.path.join(here, file) for file in ("s0", "l0", "other")]
        for path in shared, linked:
            with open(path, "w") as old:
                old.write("old" * 100)
        os.chown(shared, 1, 1)
        os.chmod(shared, 0o660)
        os.link(linked, other)
        limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (20, limit[1]))
        failed = []
        for path in shared, linked:
            try:
                write(path)
                failed.append(False)
            except zemerror.ErrUserError as error:
                failed.append(str(error).endswith("File too large"))
        resource.setrlimit(resource.RLIMIT_FSIZE, limit)
        kept = [open(shared).read() == "old" * 100, open(linked).read() == "old" * 100,
                os.stat(other).st_nlink == 2]
        write(shared)
        written = [open(shared).read() != "old" * 100, sorted(os.listdir(here)) == ["l0", "other", "s0"]]
        said[name] = failed + kept + written
    return said


def readOnly(folder):
    """Each writer's message, and a plain write's, for a file that is there and for one that is
    not, on a read-only bind mount, with /proc and then without it."""
    here = os.path.join(folder, "mounted")
    os.mkdir(here)
    writers = Writers(zemtest.TestCase("run"))
    saves = targets(here, writers.table())
    for _, path, _ in saves:
        with open(path, "w") as old:
            old.write("old")
    MS_RDONLY, MS_REMOUNT, MS_BIND = 1, 32, 4096
    mount(here, here, None, flags=MS_BIND)
    mount(None, here, None, flags=MS_REMOUNT | MS_BIND | MS_RDONLY)
    said = {}
    for proc in "with /proc", "without /proc":
        if proc == "without /proc":
            mount("tmpfs", "/proc", "tmpfs")
        for name, path, write in saves:
            for target in path, os.path.join(here, "new_" + os.path.basename(path)):
                try:
                    open(target, "w").close()
                    plain = None
                except IOError as error:
                    plain = "Cannot write the file %s: %s" % (target, error.strerror)
                try:
                    write(target)
                    saved = None
                except zemerror.ErrUserError as error:
                    saved = str(error)
                said["%s, %s, %s" % (name, proc, os.path.basename(target))] = [saved, plain]
    return said


if __name__ == "__main__" and len(sys.argv) == 3:
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    kind, folder = sys.argv[1:]
    answer = {"full": fullDisk, "noproc": withoutProc, "readonly": readOnly}[kind](folder)
    sys.stdout.write(json.dumps(answer))
    sys.exit(0)

if __name__ == "__main__":
    zemtest.main()
