"""The text save, as the example writes its report with it: what a plain write keeps is kept, and a
write that fails leaves the old file whole where it is replaced."""
import os
import resource
import signal
import stat
import subprocess

import zemtest
from radare.SWIG.common import writefile, zemerror


def asNobody(work):
    """What work raises as the user nobody, in a child: "" if it raises nothing."""
    reader, writer = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(reader)
        said = ""
        try:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
            work()
        except Exception as error:  # anything, to be told to the parent
            said = str(error)
        os.write(writer, said)
        os._exit(0)
    os.close(writer)
    said = os.read(reader, 4096)
    os.close(reader)
    os.waitpid(child, 0)
    return said


class TextFiles(zemtest.TestCase):
    def test_a_text_too_large_for_its_limit_leaves_the_old_file_and_links_are_kept(self):
        folder = self.temporaryFolder()
        report, other = os.path.join(folder, "report.json"), os.path.join(folder, "other.json")
        writefile.writeTextFile(report, "old")
        os.chmod(report, 0o604)
        limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        ignored = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1000, limit[1]))
        try:
            with self.assertRaises(zemerror.ErrUserError) as caught:
                writefile.writeTextFile(report, "x" * 5000)
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, limit)
            signal.signal(signal.SIGXFSZ, ignored)
        self.assertIn("File too large", str(caught.exception))
        self.assertEqual(open(report).read(), "old")
        self.assertEqual(os.listdir(folder), ["report.json"])

        writefile.writeTextFile(report, "new")
        self.assertEqual(stat.S_IMODE(os.stat(report).st_mode), 0o604)
        os.link(report, other)
        writefile.writeTextFile(other, "both")
        self.assertEqual(open(report).read(), "both")
        self.assertEqual(sorted(os.listdir(folder)), ["other.json", "report.json"])

    def test_a_text_at_a_mount_a_link_in_a_setgid_folder_a_pipe_or_a_device_is_written_there(self):
        def mounted(folder, report):
            source = os.path.join(self.temporaryFolder(), "source.json")
            writefile.writeTextFile(source, "old")
            writefile.writeTextFile(report, "")
            if subprocess.call(["mount", "--bind", source, report], stderr=open(os.devnull, "w")):
                self.skipTest("no bind mounts here")
            self.addCleanup(subprocess.call, ["umount", report])
            return source

        def linked(folder, report):
            os.mkdir(os.path.join(folder, "real"))
            writefile.writeTextFile(os.path.join(folder, "real", "report.json"), "old")
            os.symlink(os.path.join("real", "report.json"), report)
            return os.path.join(folder, "real", "report.json")

        def setgid(folder, report):
            writefile.writeTextFile(report, "old")
            os.chown(report, -1, os.getegid())
            try:
                os.chown(folder, -1, os.getegid() + 1)  # a group the process is not in
            except OSError:
                self.skipTest("no other group may be given here")
            os.chmod(folder, 0o2775)
            return report

        def piped(folder, report):
            os.mkfifo(report)
            reader = os.open(report, os.O_RDONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, reader)
            return reader

        for name, make in [("mount", mounted), ("link", linked), ("setgid", setgid),
                           ("pipe", piped)]:
            folder = self.temporaryFolder()
            report = os.path.join(folder, "report.json")
            written = make(folder, report)
            before = os.lstat(report)
            writefile.writeTextFile(report, "new")
            after = os.lstat(report)
            if name == "pipe":
                self.assertEqual(os.read(written, 100), "new")
            else:
                self.assertEqual(open(written).read(), "new", name)
            # The same owner, group and mode; the same file, but where it may be replaced.
            kept = lambda status: (status.st_mode, status.st_uid, status.st_gid,
                                   status.st_ino if name != "setgid" else None)
            self.assertEqual(kept(after), kept(before), name)
            self.assertEqual(sorted(os.listdir(folder)),
                             ["real", "report.json"] if name == "link" else ["report.json"], name)

        writefile.writeTextFile(os.devnull, "nothing")  # a device, which has nothing to flush
        os.mkfifo(os.path.join(folder, "unread"))
        with self.assertRaises(zemerror.ErrUserError) as caught:
            writefile.writeTextFile(os.path.join(folder, "unread"), "lost")
        self.assertEqual(str(caught.exception),
                         "Cannot write the file %s: nothing reads from it" % os.path.join(folder, "unread"))

    def test_a_read_only_file_is_refused_and_a_name_of_255_characters_is_written(self):
        folder = self.temporaryFolder()
        report = os.path.join(folder, "report.json")
        writefile.writeTextFile(report, "old")
        os.chmod(report, 0o444)
        if os.geteuid() == 0:
            # Root writes any file, as a plain write by root does; its owner may not.
            os.chown(folder, 65534, 65534)
            os.chown(report, 65534, 65534)
            self.assertEqual(asNobody(lambda: writefile.writeTextFile(report, "new")),
                             "Cannot write the file %s: Permission denied" % report)
            self.assertEqual(open(report).read(), "old")
            writefile.writeTextFile(report, "new")
            self.assertEqual(open(report).read(), "new")
        else:
            with self.assertRaisesText(zemerror.ErrUserError,
                                       "Cannot write the file %s: Permission denied" % report):
                writefile.writeTextFile(report, "new")
            self.assertEqual(open(report).read(), "old")
        self.assertEqual(stat.S_IMODE(os.stat(report).st_mode), 0o444)
        longest = os.path.join(folder, "r" * 250 + ".json")
        for text in "old", "new":
            writefile.writeTextFile(longest, text)
        self.assertEqual(open(longest).read(), "new")
        self.assertEqual(sorted(os.listdir(folder)), sorted(["report.json", "r" * 250 + ".json"]))


if __name__ == "__main__":
    zemtest.main()
