#include "common/runtime/writefile.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/runtime/scopeexit.h"
#include "support/expecterror.h"

namespace zem {
namespace {

namespace fs = std::filesystem;

/// The environment's variables of those names as they were, put back when it goes.
class KeptEnvironment {
public:
  explicit KeptEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* const value = std::getenv(name);
      kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~KeptEnvironment() {
    for (const auto& [name, value] : kept_) {
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
  }
  KeptEnvironment(const KeptEnvironment&) = delete;
  KeptEnvironment& operator=(const KeptEnvironment&) = delete;

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
};

class WriteFile : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / ("writefile-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  /// The names in the folder, which show any temporary file that was left behind.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.insert(entry.path().filename().string());
    return found;
  }
  static std::string contents(const std::string& path) {
    return to_string(std::ifstream(path).rdbuf());
  }
  static void put(const std::string& path, const std::string& text) {
    writeFile(path, [&](std::ostream& out) { out << text; });
  }
  static unsigned modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }

private:
  fs::path folder_;
};

TEST_F(WriteFile, ReplacesAFileAndKeepsItsModeAndLinks) {
  const mode_t umask = ::umask(027);
  const ScopeExit restoreUmask([=] { ::umask(umask); });
  const std::string file = path("v.txt"), link = path("link.txt");
  put(file, "old");
  EXPECT_EQ(modeOf(file), 0640u);  // a new file has the usual mode under the umask
  ::chmod(file.c_str(), 0604);
  fs::create_symlink("v.txt", link);
  put(link, "new");
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(modeOf(file), 0604u);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(names(), (std::set<std::string>{"v.txt", "link.txt"}));
}

TEST_F(WriteFile, AFailedWriteLeavesWhatWasThere) {
  const std::string file = path("v.txt"), missing = path("none.txt");
  put(file, "old");
  const auto fails = [](std::ostream& out) {
    out << "part";
    throw ErrSetupError("halfway");
  };
  EXPECT_ERROR(writeFile(file, fails), ErrSetupError, "halfway");
  EXPECT_ERROR(writeFile(missing, fails), ErrSetupError, "halfway");
  EXPECT_EQ(contents(file), "old");
  EXPECT_EQ(names(), std::set<std::string>{"v.txt"});

  EXPECT_ERROR(put(path("no/folder.txt"), ""), ErrUserError,
               "Cannot write the file " + path("no/folder.txt") + ": No such file or directory");
}

TEST_F(WriteFile, AFileOfTwoLinksIsCutOnlyToWhatAFailedWriteWrote) {
  const std::string file = path("linked.txt"), other = path("other.txt");
  put(file, "old and long");
  ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
  EXPECT_ERROR(writeFile(file, [](std::ostream&) { throw ErrSetupError("before"); }), ErrSetupError,
               "before");
  EXPECT_EQ(contents(other), "old and long");
  {
    ReplacementFile partial(file);
    ASSERT_EQ(::write(partial.descriptor(), "new", 3), 3);
  }
  EXPECT_EQ(contents(other), "new");
  // A save killed once it has written some of the new file leaves that, and none of the old.
  put(file, "old and long");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    writeFile(file, [](std::ostream& out) {
      out << "new" << std::flush;
      ::_exit(0);
    });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(contents(other), "new");
  put(file, "n");
  EXPECT_EQ(contents(other), "n");
  EXPECT_EQ(names(), (std::set<std::string>{"linked.txt", "other.txt"}));
}

TEST_F(WriteFile, AFileTooLargeForItsLimitIsNotPutInPlace) {
  // What a quota or a full disk does to a write, as the system says it.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit before = limit;
  limit.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const ScopeExit restore([&] {
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);
  });
  const std::string file = path("v.txt"), fresh = path("fresh.txt");
  put(file, "old");
  const std::string large(200000, 'x');
  for (const std::string& target : {file, fresh}) {
    EXPECT_ERROR(put(target, large), ErrUserError,
                 "Cannot write the file " + target + ": File too large");
  }
  EXPECT_EQ(contents(file), "old");
  EXPECT_EQ(names(), std::set<std::string>{"v.txt"});
  // Appending writes in place, and says why it stopped.
  EXPECT_ERROR(writeFile(
                   file, [&](std::ostream& out) { out << large; }, std::ios::app),
               ErrUserError, "Cannot write the file " + file + ": File too large");
  EXPECT_EQ(contents(file).substr(0, 4), "oldx");
}

TEST_F(WriteFile, AppendsAndWritesADeviceInPlace) {
  const std::string file = path("log.txt");
  for (const char* line : {"a\n", "b\n"}) {
    writeFile(
        file, [&](std::ostream& out) { out << line; }, std::ios::app);
  }
  EXPECT_EQ(contents(file), "a\nb\n");
  put("/dev/null", "nothing");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(WriteFile, AFileInAFolderWhereNoFileMayBeMadeIsWrittenInPlace) {
  const std::string file = path("v.txt");
  put(file, "old");
  // An immutable folder refuses new names even to root, who may write into any other.
  const int folder = ::open(path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const ScopeExit closeFolder([=] { ::close(folder); });
  int flags = 0;
  if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no file attributes here";
  const int immutable = flags | FS_IMMUTABLE_FL;
  if (::ioctl(folder, FS_IOC_SETFLAGS, &immutable) != 0) {
    GTEST_SKIP() << "a folder cannot be made immutable here";
  }
  {
    const ScopeExit restore([&] { ::ioctl(folder, FS_IOC_SETFLAGS, &flags); });
    put(file, "new");
    EXPECT_ERROR(put(path("other.txt"), "none"), ErrUserError,
                 "Cannot write the file " + path("other.txt") + ": Operation not permitted");
  }
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(names(), std::set<std::string>{"v.txt"});
}

TEST_F(WriteFile, AWriterByNameWritesAScratchFileAndTheReplacementHasNoNameBeforeItsCommit) {
  const std::string file = path("picture.png");
  {
    ReplacementFile replacement(file);
    ScratchFile scratch(file);
    EXPECT_TRUE(scratch.path().starts_with("/proc/self/fd/"));
    // A writer that seeks back, as a TIFF writer does.
    {
      std::ofstream writer(scratch.path());
      writer << "xxawn";
      writer.seekp(0);
      writer << "dr";
    }
    replacement.copyFrom(scratch.descriptor());
    EXPECT_TRUE(names().empty());
    replacement.commit();
  }
  EXPECT_EQ(contents(file), "drawn");
  {
    ReplacementFile abandoned(file);
    ScratchFile scratch(file);
    std::ofstream(scratch.path()) << "not drawn";
    abandoned.copyFrom(scratch.descriptor());
    abandoned.finish();
  }
  EXPECT_EQ(contents(file), "drawn");
  EXPECT_EQ(names(), std::set<std::string>{"picture.png"});
}

/// Who owns a file, its mode, its links and its inode.
struct Identity {
  uid_t user;
  gid_t group;
  unsigned mode;
  nlink_t links;
  ino_t inode;
};

Identity identityOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid, status.st_mode & 07777u, status.st_nlink, status.st_ino};
}

constexpr uid_t nobody = 65534, daemonUser = 1;
constexpr gid_t nogroup = 65534, daemonGroup = 1;

/// What running `work` says, as the user nobody with the group daemon besides its own: nothing if
/// it throws nothing, else what it throws.
std::string asMemberOfDaemon(const std::function<void()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string said;
    const gid_t groups[] = {daemonGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) {
      said = "cannot become nobody";
    } else {
      try {
        work();
      } catch (const ErrError& error) {
        said = error.summary();
      }
    }
    [[maybe_unused]] const ssize_t written = ::write(channel[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string said;
  char buffer[512];
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? said : "the child died";
}

TEST_F(WriteFile, AMemberOfAGroupKeepsWhatAPlainWriteKeeps) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of other users to save over";
  struct Case {
    const char* what;
    uid_t folderUser;
    gid_t folderGroup;
    unsigned folderMode;
    uid_t fileUser;
    gid_t fileGroup;
    unsigned fileMode;
    bool linked;    ///< the file has a second name
    bool replaced;  ///< it gets a new inode, which a failed save would have left out
  };
  const Case cases[] = {
      {"a shared file in a shared folder", daemonUser, daemonGroup, 0770, daemonUser, daemonGroup,
       0660, false, false},
      {"a file of another user in a sticky folder", 0, 0, 01777, daemonUser, daemonGroup, 0666,
       false, false},
      {"a file in a folder where no file may be made", 0, 0, 0755, daemonUser, daemonGroup, 0666,
       false, false},
      {"a file of two links", nobody, nogroup, 0755, nobody, nogroup, 0640, true, false},
      {"an own file", nobody, nogroup, 0755, nobody, nogroup, 0604, false, true},
      {"an own file of a group of the saver's", nobody, nogroup, 0755, nobody, daemonGroup, 02640,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = path(std::to_string(&c - cases));
    const std::string file = folder + "/v.txt", other = folder + "/w.txt";
    fs::create_directory(folder);
    std::ofstream(file) << "old";
    if (c.linked) fs::create_hard_link(file, other);
    ASSERT_EQ(::chown(file.c_str(), c.fileUser, c.fileGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderUser, c.folderGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const Identity before = identityOf(file);

    EXPECT_EQ(asMemberOfDaemon([&] { put(file, "new"); }), "");
    EXPECT_EQ(contents(file), "new");
    const Identity after = identityOf(file);
    EXPECT_EQ(after.user, before.user);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.inode != before.inode, c.replaced);
    if (c.linked) {
      EXPECT_EQ(contents(other), "new");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), c.linked ? 2 : 1);
  }
}

/// The system's form of an ACL: its version, then the tag, permissions and id of each entry.
std::string accessList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  const auto bytes = [](std::uint32_t n, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>(n >> 8 * i);
    return out;
  };
  std::string list = bytes(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    list += bytes(tag, 2) + bytes(permissions, 2) + bytes(id, 4);
  }
  return list;
}

constexpr char acl[] = "system.posix_acl_access", defaultAcl[] = "system.posix_acl_default";
constexpr std::uint32_t noId = 0xffffffff;
// u::rw- u:daemon:rw- g::r-- m::rw- o::---, whose mode is 0660: the group bits are the mask.
const std::string sharedWithDaemon = accessList(
    {{0x01, 6, noId}, {0x02, 6, daemonUser}, {0x04, 4, noId}, {0x10, 6, noId}, {0x20, 0, noId}});

/// The value of an attribute of the file, or nothing if it has none of that name.
std::optional<std::string> attributeOf(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

TEST_F(WriteFile, AReplacementKeepsTheACLAndAttributesOfTheOldFileOrIsWrittenInPlace) {
  struct Case {
    const char* what;
    bool withACL;    ///< the old file has one, besides a user attribute
    bool folderACL;  ///< the folder has a default ACL, which a new file would take
    bool rootOnly;   ///< the old file has an attribute that only root may give
    bool replaced;   ///< it gets a new inode
  };
  const Case cases[] = {
      {"a file shared with another user", true, false, false, true},
      {"a file without an ACL in a folder with a default one", false, true, false, true},
      {"a file shared in a folder with another default", true, true, false, true},
      {"a file with an attribute that only root may give, saved by another", false, false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = path(std::to_string(&c - cases));
    const std::string file = folder + "/v.txt";
    fs::create_directory(folder);
    put(file, "old");
    ::chmod(file.c_str(), 0640);
    if (c.withACL &&
        ::setxattr(file.c_str(), acl, sharedWithDaemon.data(), sharedWithDaemon.size(), 0) != 0) {
      GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    if (c.folderACL) {
      // d:u::rwx d:u:daemon:rwx d:g::rwx d:m::rwx d:o::rwx, which a new file takes as an ACL.
      const std::string open = accessList({{0x01, 7, noId},
                                           {0x02, 7, daemonUser},
                                           {0x04, 7, noId},
                                           {0x10, 7, noId},
                                           {0x20, 7, noId}});
      ASSERT_EQ(::setxattr(folder.c_str(), defaultAcl, open.data(), open.size(), 0), 0);
    }
    if (c.rootOnly) {
      if (::geteuid() != 0) GTEST_SKIP() << "only root can give an attribute of its own";
      if (::setxattr(file.c_str(), "security.zem", "label", 5, 0) != 0) {
        GTEST_SKIP() << "no security attributes here: " << std::strerror(errno);
      }
      ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
      ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
    }
    const auto oldACL = attributeOf(file, acl);
    const Identity before = identityOf(file);

    if (c.rootOnly) {
      EXPECT_EQ(asMemberOfDaemon([&] { put(file, "new"); }), "");
      EXPECT_EQ(attributeOf(file, "security.zem"), "label");
    } else {
      put(file, "new");
    }
    EXPECT_EQ(contents(file), "new");
    const Identity after = identityOf(file);
    EXPECT_EQ(after.inode != before.inode, c.replaced);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(attributeOf(file, acl), oldACL);
    EXPECT_EQ(attributeOf(file, "user.note"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
  }
}

const char* const parkedFiles[] = {"a.pnm", "b.pnm", "c.pnm"};

/// Sweeps what killed saves of the parked files left in the folder.
void sweepParkedFiles(const std::string& folder) {
  for (const char* name : parkedFiles) removeLeftoversOfKilledSaves(concat(folder, '/', name));
}

/// Saves three files of the folder, parks them, and, unless the save is to be left as a kill
/// leaves it, puts them in place.
void parkAndCommit(const std::string& folder, bool killed) {
  ParkingGroup group;
  std::vector<std::unique_ptr<ReplacementFile>> files;
  for (const char* name : parkedFiles) {
    files.push_back(std::make_unique<ReplacementFile>(concat(folder, '/', name)));
    ASSERT_EQ(::write(files.back()->descriptor(), "new", 3), 3);
  }
  for (const auto& file : files) file->park(group);
  EXPECT_EQ(std::ranges::count_if(files, [](const auto& f) { return f->descriptor() >= 0; }), 0);
  if (killed) ::_exit(0);  // its names stay, and its locks go
  // Another save of the files leaves the files of one that goes on.
  sweepParkedFiles(folder);
  for (const auto& file : files) file->commit();
}

/// Leaves in the folder what a stack save that ran short of descriptors, and a scratch file made by
/// name for the first of its files, leave when they are killed, as the user of the process.
void leaveWhatKilledSavesLeave(const std::string& folder) {
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScratchFile scratch(folder + "/a.pnm");
  parkAndCommit(folder, true);
}

/// Runs work in a child and waits for it.
void inChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(WriteFile, ParkedFilesThatAKilledSaveLeftAreRemovedByTheNextSaveAndALiveSavesAreNot) {
  const std::string folder = path("");
  for (const char* name : {"a.pnm", "b.pnm", "c.pnm"}) put(path(name), "old");
  const std::set<std::string> saved{"a.pnm", "b.pnm", "c.pnm"};

  inChild([&] { leaveWhatKilledSavesLeave(folder); });
  EXPECT_EQ(names().size(), 7u);  // three parked beside the old files, and a scratch file
  // A scratch file that a writer still holds, whose making removed what the killed saves of its
  // target left, and nothing of the others'.
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScratchFile held(path("a.pnm"));
  makeScratchFilesByNameForTests({});
  EXPECT_EQ(names().size(), 6u);
  // Hidden files of the user's that merely look so, some as the saves of before named theirs.
  const std::set<std::string> users{".a.scratch",           ".a.0.scratch",
                                    ".b.0.abcdef.parked",   ".c.1.abcdef.new",
                                    ".a.abcdef.x2bmaa.new", ".abcdefghij.parked",
                                    ".b.0.0.new",           ".c.abc123.qwertyuiop.parked"};
  for (const std::string& name : users) put(path(name), "");

  parkAndCommit(folder, false);
  std::set<std::string> kept = saved;
  kept.insert(users.begin(), users.end());
  kept.insert(fs::path(held.path()).filename().string());
  EXPECT_EQ(names(), kept);
  for (const std::string& name : saved) EXPECT_EQ(contents(path(name)), "new");
}

TEST_F(WriteFile, FilesOfOneStemParkedByAKilledSaveAreRemovedByTheNextSaveOfEach) {
  // Slices whose names differ only in their suffix, as a pattern such as "slice.%d" gives them.
  const std::string folder = path("");
  const std::set<std::string> saved{"slice.0", "slice.1", "slice.2", "slice.3"};
  for (const std::string& name : saved) put(path(name), "old");
  inChild([&] {
    ParkingGroup group;
    std::vector<std::unique_ptr<ReplacementFile>> files;
    for (const std::string& name : saved) {
      files.push_back(std::make_unique<ReplacementFile>(path(name)));
      ASSERT_EQ(::write(files.back()->descriptor(), "new", 3), 3);
    }
    for (const auto& file : files) file->park(group);
    ::_exit(0);  // as a kill leaves them
  });
  EXPECT_EQ(names().size(), 2 * saved.size());
  for (const std::string& name : saved) put(path(name), "newer");
  EXPECT_EQ(names(), saved);
}

TEST_F(WriteFile, FilesThatRootsKilledSaveGaveToAnotherUserAreRemovedByItsNextSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
  const std::string folder = path("");
  ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
  const std::set<std::string> saved{"a.pnm", "b.pnm", "c.pnm"};
  for (const std::string& name : saved) {
    put(path(name), "old");
    ASSERT_EQ(::chown(path(name).c_str(), nobody, nogroup), 0);
  }
  inChild([&] { leaveWhatKilledSavesLeave(folder); });
  // Three parked, nobody's as the files that they replace. Root's scratch file by name went to the
  // temporary folder, where nobody cannot put something else under its name.
  ASSERT_EQ(names().size(), 6u);
  std::size_t given = 0;
  for (const std::string& name : names()) {
    struct stat status {};
    ASSERT_EQ(::stat(path(name).c_str(), &status), 0);
    given += name.ends_with(".parked") && status.st_uid == nobody;
  }
  EXPECT_EQ(given, 3u);

  for (const std::string& name : saved) put(path(name), "newer");
  EXPECT_EQ(names(), saved);
  for (const std::string& name : saved) EXPECT_EQ(contents(path(name)), "newer");
  // The next scratch file of the first removes the killed one's from the temporary folder.
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScopeExit byMemory([] { makeScratchFilesByNameForTests({}); });
  const ScratchFile next(path("a.pnm"));
  EXPECT_FALSE(next.path().starts_with(folder));
}

TEST_F(WriteFile, AGroupParkedWhileAnotherProcessSweepsIsLeftToItsSave) {
  // Sweeps of the same files over and over, as other saves of them make, from the moment that
  // each is parked to the moment that it is put in place.
  const pid_t sweeper = ::fork();
  ASSERT_GE(sweeper, 0);
  if (sweeper == 0) {
    ::alarm(60);
    for (;;) {
      removeLeftoversOfKilledSaves(path("a.pnm"));
      removeLeftoversOfKilledSaves(path("b.pnm"));
    }
  }
  const ScopeExit stopSweeper([=] {
    ::kill(sweeper, SIGKILL);
    ::waitpid(sweeper, nullptr, 0);
  });
  int lost = 0;
  for (int round = 0; round < 600; ++round) {
    ParkingGroup group;
    ReplacementFile first(path("a.pnm")), second(path("b.pnm"));
    for (ReplacementFile* file : {&first, &second}) file->park(group);
    ::usleep(500);  // for the sweep to reach the second
    try {
      second.commit();
      first.commit();
    } catch (const ErrUserError&) {
      ++lost;
    }
  }
  EXPECT_EQ(lost, 0);
}

TEST_F(WriteFile, TheSweepLeavesWhatAnotherUserHasAndWhatIsNotARegularFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of other users";
  // The names that killed saves gave their files, for files of every other kind.
  const std::string made = path("made");
  fs::create_directory(made);
  inChild([&] { leaveWhatKilledSavesLeave(made); });
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(made)) {
    if (entry.path().filename().string().starts_with('.'))
      leftovers.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(leftovers.size(), 4u);
  struct Folder {
    const char* what;
    gid_t group;
    unsigned mode;
  };
  const Folder folders[] = {{"a sticky folder", 0, 01777},
                            {"a group's folder", daemonGroup, 02770}};
  struct Sweeper {
    const char* what;
    std::function<void(const std::function<void()>&)> run;
  };
  const Sweeper sweepers[] = {
      {"root", [](const auto& work) { work(); }},
      {"a member of the group", [](const auto& work) { EXPECT_EQ(asMemberOfDaemon(work), ""); }}};
  // Kept: another user's files, private or not, or with the attribute that marks a file that
  // root's save gave away but in the namespace that users may give, a pipe, a link and a folder,
  // of those names.
  constexpr int kinds = 6;
  const auto other = [&](const std::string& name, int kind) {
    switch (kind) {
      case 0: std::ofstream(name) << "theirs"; break;
      case 1:
        std::ofstream(name) << "private";
        ::chmod(name.c_str(), 0600);
        break;
      case 2:
        std::ofstream(name) << "marked";
        EXPECT_EQ(::setxattr(name.c_str(), "user.zem3d.given", "", 0, 0), 0)
            << std::strerror(errno);
        break;
      case 3: ::mkfifo(name.c_str(), 0666); break;
      case 4: fs::create_symlink("elsewhere", name); break;
      default: fs::create_directory(name);
    }
    ::lchown(name.c_str(), daemonUser, daemonGroup);
  };
  for (const Folder& f : folders) {
    for (const Sweeper& sweeper : sweepers) {
      SCOPED_TRACE(concat(f.what, ", swept by ", sweeper.what));
      const std::string folder = path(concat(&f - folders, &sweeper - sweepers));
      fs::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), 0, f.group), 0);
      ASSERT_EQ(::chmod(folder.c_str(), f.mode), 0);
      std::set<std::string> kept;
      for (int kind = 0; kind < kinds; ++kind) {
        const std::string sub = concat(folder, "/", kind);
        for (const std::string& name : leftovers) {
          fs::create_directories(sub);
          other(concat(sub, '/', name), kind);
        }
      }
      // The saver's own pipe of such a name is kept too, and what its own killed save left goes.
      const std::string pipe = folder + "/" + leftovers[0];
      ::mkfifo(pipe.c_str(), 0600);
      sweeper.run([&] { inChild([&] { leaveWhatKilledSavesLeave(folder); }); });
      for (int kind = 0; kind < kinds; ++kind) {
        const std::string sub = concat(folder, "/", kind);
        ::chmod(sub.c_str(), 0777);
        // Nor is another user's file opened to be told from a leftover.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        const ScopeExit closeWatch([=] { ::close(watch); });
        for (const std::string& name : leftovers) {
          if (kind >= 3) break;  // no regular file
          ASSERT_GE(::inotify_add_watch(watch, concat(sub, '/', name).c_str(), IN_OPEN), 0);
        }
        sweeper.run([&] { sweepParkedFiles(sub); });
        EXPECT_EQ(std::distance(fs::directory_iterator(sub), {}), 4) << kind;
        std::array<char, 4096> events{};
        EXPECT_LT(::read(watch, events.data(), events.size()), 0) << "opened, kind " << kind;
      }
      sweeper.run([&] { sweepParkedFiles(folder); });
      std::set<std::string> left;
      for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
      EXPECT_EQ(left, (std::set<std::string>{"0", "1", "2", "3", "4", "5", leftovers[0]}));
      EXPECT_TRUE(fs::is_fifo(pipe));
    }
  }
}

TEST_F(WriteFile, AScratchFileMadeByNameIsNotSweptAwayBeforeItIsLockedAndOneLostIsNotCopied) {
  // A save into the folder that sweeps just after the file is made, the name removed then, and a
  // writer's file that its name no longer names once it is in use.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> atMaking, inUse;
    bool whole;
  };
  const std::string folder = path("");
  const std::string file = path("picture.pnm");
  const auto sweep = [&](const std::string&) { removeLeftoversOfKilledSaves(file); };
  const auto remove = [](const std::string& name) { ::unlink(name.c_str()); };
  const auto nothing = [](const std::string&) {};
  const Case cases[] = {
      {"another save's sweep", sweep, nothing, true},
      {"the name removed as it is made", remove, nothing, true},
      {"the name removed in use", nothing, remove, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(file, "old");
    makeScratchFilesByNameForTests(c.atMaking);
    const ScopeExit byMemory([] { makeScratchFilesByNameForTests({}); });
    const auto save = [&] {
      ReplacementFile replacement(file);
      ScratchFile scratch(file);
      c.inUse(scratch.path());
      std::ofstream(scratch.path()) << "drawn";
      scratch.checkWhole();
      replacement.copyFrom(scratch.descriptor());
      replacement.commit();
    };
    if (c.whole) {
      save();
      EXPECT_EQ(contents(file), "drawn");
    } else {
      EXPECT_ERROR(save(), ErrUserError, "Cannot write the file " + file);
      EXPECT_EQ(contents(file), "old");
    }
    EXPECT_EQ(names(), std::set<std::string>{"picture.pnm"});
  }
  // One killed as soon as it is made is a leftover that the next save removes.
  inChild([&] {
    makeScratchFilesByNameForTests([](const std::string&) { ::_exit(0); });
    const ScratchFile killed(file);
  });
  EXPECT_EQ(names().size(), 2u);
  removeLeftoversOfKilledSaves(file);
  EXPECT_EQ(names(), std::set<std::string>{"picture.pnm"});
}

TEST_F(WriteFile, AKilledSavePastTheSlotsOfTwoSavesThatGoOnIsRemovedByTheNextSave) {
  // Two saves of one file that go on, a third killed, which took the slot after theirs, and a
  // fourth: once all are done, nothing is left.
  const std::string file = path("picture.pnm");
  put(file, "old");
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScopeExit byMemory([] { makeScratchFilesByNameForTests({}); });
  {
    const ScratchFile first(file), second(file);
    inChild([&] {
      const ScratchFile killed(file);
      ::_exit(0);
    });
    EXPECT_EQ(names().size(), 4u);
    const ScratchFile fourth(file);
    EXPECT_EQ(names().size(), 4u);
  }
  EXPECT_EQ(names(), std::set<std::string>{"picture.pnm"});
}

TEST_F(WriteFile, RootsScratchFileByNameIsNamedWhereTheOwnerOfTheFolderCannotRedirectItsWriter) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save another user's files";
  // What nobody, who owns the folder of the file that root saves, may do once root's scratch file
  // is made and before a writer opens it by its path: put a link to root's file under the scratch
  // file's name, or swap the folder for a link to root's private folder.
  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& secret)> redirect;
  };
  const Case cases[] = {
      {"the scratch file's name made a link",
       [](const std::string& folder, const std::string& secret) {
         for (const auto& entry : fs::directory_iterator(folder)) {
           if (!entry.path().string().ends_with(".scratch")) continue;
           fs::remove(entry.path());
           fs::create_symlink(secret, entry.path());
         }
       }},
      {"the folder swapped for a link",
       [](const std::string& folder, const std::string& secret) {
         fs::rename(folder, folder + ".away");
         fs::create_symlink(fs::path(secret).parent_path(), folder);
       }},
  };
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScopeExit byMemory([] { makeScratchFilesByNameForTests({}); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = path("nobodys"), privy = path("roots"), secret = privy + "/secret";
    fs::remove_all(folder);
    fs::remove_all(folder + ".away");
    fs::remove_all(privy);
    fs::create_directory(folder);
    fs::create_directory(privy);
    ASSERT_EQ(::chmod(privy.c_str(), 0700), 0);
    put(secret, "secret");
    const std::string file = folder + "/slice.png";
    put(file, "old");
    ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
    EXPECT_NO_THROW({
      ReplacementFile replacement(file);
      ScratchFile scratch(file);
      c.redirect(folder, secret);
      std::ofstream(scratch.path()) << "drawn";  // as a writer opens its file
      scratch.checkWhole();
      replacement.copyFrom(scratch.descriptor());
      replacement.commit();
    });
    EXPECT_EQ(contents(secret), "secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(privy), {}), 1);
    const std::string saved = fs::exists(folder + ".away") ? folder + ".away" : folder;
    EXPECT_EQ(contents(saved + "/slice.png"), "drawn");
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), {}), 1);
  }
}

/// Who may write what: the bits of a file's mode and its capabilities.
struct Privileges {
  unsigned mode;
  std::optional<std::string> capability;
  bool operator==(const Privileges&) const = default;
};

Privileges privilegesOf(const std::string& path) {
  return {identityOf(path).mode, attributeOf(path, "security.capability")};
}

TEST_F(WriteFile, AReplacementKeepsTheSetIDBitsAndCapabilitiesThatAPlainWriteKeeps) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files capabilities";
  // cap_net_raw+ep: revision 2, effective; permitted bit 13; nothing inheritable.
  const std::string rawNetwork("\x01\x00\x00\x02\x00\x20\x00\x00\0\0\0\0\0\0\0\0\0\0\0\0", 20);
  struct Case {
    unsigned mode;
    bool capability;
  };
  const Case cases[] = {
      {0755, true}, {04755, false}, {02755, false}, {02644, false}, {06755, true}};
  for (const bool byRoot : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(
          concat(byRoot ? "root, " : "the owner, ", c.mode, c.capability ? " capable" : ""));
      const std::string folder = path(concat(byRoot, &c - cases));
      fs::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), nobody, nogroup), 0);
      const std::string saved = folder + "/saved", written = folder + "/written";
      for (const std::string& file : {saved, written}) {
        std::ofstream(file) << "old";
        ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.capability) {
          ASSERT_EQ(::setxattr(file.c_str(), "security.capability", rawNetwork.data(),
                               rawNetwork.size(), 0),
                    0)
              << std::strerror(errno);
        }
      }
      const auto plainWrite = [&] {
        const int descriptor = ::open(written.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::write(descriptor, "new", 3), 3);
        ::close(descriptor);
      };
      if (byRoot) {
        put(saved, "new");
        plainWrite();
      } else {
        EXPECT_EQ(asMemberOfDaemon([&] {
                    put(saved, "new");
                    plainWrite();
                  }),
                  "");
      }
      EXPECT_EQ(contents(saved), "new");
      EXPECT_EQ(privilegesOf(saved), privilegesOf(written));
      EXPECT_FALSE(privilegesOf(saved).capability);
    }
  }
}

TEST_F(WriteFile, ALinkIsFollowedAsTheKernelFollowsItForAPlainWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links and set the rule";
  const char* const rule = "/proc/sys/fs/protected_symlinks";
  const auto set = [&](const std::string& value) {
    const int file = ::open(rule, O_WRONLY | O_CLOEXEC);
    const bool done = file >= 0 && ::write(file, value.data(), value.size()) > 0;
    if (file >= 0) ::close(file);
    return done;
  };
  const std::string before = contents(rule);
  if (!set("1")) GTEST_SKIP() << "the rule for links cannot be set here";
  const ScopeExit restore([&] { set(before); });
  const std::string shared = path("shared"), real = path("real");
  fs::create_directory(shared);
  fs::create_directory(real);
  ::chmod(shared.c_str(), 01777);
  struct Case {
    const char* what;
    uid_t linkOwner;
    bool targetThere;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link to a file", nobody, true, false},
      {"another user's dangling link", nobody, false, false},
      {"the saver's own link to a file", 0, true, true},
      {"the saver's own dangling link", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = concat(real, "/", &c - cases, ".txt");
    const std::string link = concat(shared, "/", &c - cases, ".txt");
    if (c.targetThere) put(target, "old");
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    // What the kernel says to a plain write through the link: refused unless it is followed.
    const int plain = ::open(link.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, 0666);
    const int plainError = errno;
    if (plain >= 0) ::close(plain);
    EXPECT_EQ(plain >= 0, c.followed);
    if (!c.targetThere && plain >= 0) ::unlink(target.c_str());
    if (c.followed) {
      put(link, "new");
      EXPECT_EQ(contents(target), "new");
      EXPECT_TRUE(fs::is_symlink(link));
    } else {
      EXPECT_ERROR(put(link, "new"), ErrUserError,
                   concat("Cannot write the file ", link, ": ", std::strerror(plainError)));
      EXPECT_EQ(fs::exists(target), c.targetThere);
      if (c.targetThere) {
        EXPECT_EQ(contents(target), "old");
      }
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), {}), 4);
  EXPECT_EQ(std::distance(fs::directory_iterator(real), {}), 3);  // none through the refused one
}

TEST_F(WriteFile, ADescriptorsNameWritesThePipeOrTheRemovedFileThatItHolds) {
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe2(pipe.data(), O_CLOEXEC | O_NONBLOCK), 0);
  const ScopeExit closePipe([&] {
    for (const int end : pipe) ::close(end);
  });
  put("/proc/self/fd/" + std::to_string(pipe[1]), "piped");
  char got[8] = {};
  EXPECT_EQ(::read(pipe[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "piped");

  const std::string file = path("removed.txt");
  put(file, "old");
  const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const ScopeExit closeHeld([=] { ::close(held); });
  ::unlink(file.c_str());
  put("/proc/self/fd/" + std::to_string(held), "new");
  std::array<char, 8> now{};
  EXPECT_EQ(::pread(held, now.data(), now.size(), 0), 3);
  EXPECT_STREQ(now.data(), "new");
  EXPECT_EQ(names(), std::set<std::string>());

  // A file that is still named, as a shell's redirection of /dev/stdout is: the holder's
  // descriptor still reaches what was saved, and what it writes next follows it. By /proc's name
  // of the descriptor, and by one whose folder is a link to /proc's.
  for (const std::string folder : {"/proc/self/fd/", "/dev/fd/"}) {
    SCOPED_TRACE(folder);
    if (folder == "/dev/fd/" && !fs::is_symlink("/dev/fd")) continue;
    const std::string named = path("out.txt");
    put(named, "old");
    const int output = ::open(named.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(output, 0);
    const ScopeExit closeOutput([=] { ::close(output); });
    put(folder + std::to_string(output), "saved");
    ASSERT_EQ(::write(output, " then", 5), 5);
    EXPECT_EQ(contents(named), "saved then");
    EXPECT_EQ(names(), std::set<std::string>{"out.txt"});
  }
}

TEST_F(WriteFile, AMountPointAndAPipeAreWrittenInPlaceWithoutWaiting) {
  const std::string pipe = path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Nothing reads it: refused at once, not waited for.
  EXPECT_ERROR(put(pipe, "lost"), ErrUserError,
               "Cannot write the file " + pipe + ": nothing reads from it");
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const ScopeExit closeReader([=] { ::close(reader); });
  put(pipe, "read");
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 4);
  EXPECT_STREQ(got, "read");
  EXPECT_TRUE(fs::is_fifo(pipe));

  const std::string file = path("mounted.txt"), source = path("source.txt");
  put(file, "old");
  put(source, "source");
  if (::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
  }
  const ScopeExit unmount([&] { ::umount2(file.c_str(), MNT_DETACH); });
  put(file, "new");
  EXPECT_EQ(contents(source), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"pipe", "mounted.txt", "source.txt"}));
}

/// The inode flags of the file (chattr), or -1 where its file system keeps none.
int flagsOf(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = -1;
  if (file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (file >= 0) ::close(file);
  return flags;
}

/// Adds the flags to those of the file, or takes them away; whether the file system took them.
bool giveFlags(const std::string& path, int flags, bool on = true) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int now = 0;
  bool done = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &now) == 0;
  now = on ? now | flags : now & ~flags;
  done = done && ::ioctl(file, FS_IOC_SETFLAGS, &now) == 0;
  if (file >= 0) ::close(file);
  return done;
}

/// What a plain write of "new" to the file says: "" if it writes it, else the system's reason.
std::string plainWrite(const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) return std::strerror(errno);
  const bool written = ::write(file, "new", 3) == 3;
  ::close(file);
  return written ? "" : "short write";
}

TEST_F(WriteFile, AReplacementKeepsTheInodeFlagsThatAPlainWriteKeeps) {
  struct Case {
    const char* what;
    int file, folder;  ///< the flags of the old file and of its folder
    bool refused;      ///< a plain write is refused
  };
  const Case cases[] = {
      {"no dump, no access times", FS_NODUMP_FL | FS_NOATIME_FL, 0, false},
      {"synchronous, secure deletion", FS_SYNC_FL | FS_SECRM_FL, 0, false},
      {"compressed, undeletable", FS_COMPR_FL | FS_UNRM_FL, 0, false},
      {"none, in a folder whose new files have no dump and no access times", 0,
       FS_NODUMP_FL | FS_NOATIME_FL, false},
      {"no dump, in a folder of synchronous writes", FS_NODUMP_FL, FS_SYNC_FL, false},
      {"immutable", FS_IMMUTABLE_FL, 0, true},
      {"append only", FS_APPEND_FL, 0, true},
  };
  if (flagsOf(path("")) < 0) GTEST_SKIP() << "no inode flags here";
  int tried = 0;
  for (const bool byRoot : {true, false}) {
    if (!byRoot && ::geteuid() != 0) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(concat(c.what, byRoot ? ", by root" : ", by the owner"));
      const std::string folder = path(concat(byRoot, &c - cases));
      const std::string saved = folder + "/saved", written = folder + "/written";
      fs::create_directory(folder);
      for (const std::string& file : {saved, written}) std::ofstream(file) << "old";
      if (!byRoot) {
        for (const std::string& file : {folder, saved, written}) {
          ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
        }
      }
      // Flags that only root may give are given by root, as a plain write keeps them too.
      const ScopeExit clear([&] {
        for (const std::string& file : {saved, written}) giveFlags(file, c.file, false);
        giveFlags(folder, c.folder, false);
      });
      if (!giveFlags(saved, c.file) || !giveFlags(written, c.file) ||
          !giveFlags(folder, c.folder)) {
        continue;  // flags that this file system does not keep
      }
      ++tried;
      const ino_t inode = identityOf(saved).inode;
      std::string saidBySave, saidByWrite;
      const auto both = [&] {
        try {
          put(saved, "new");
        } catch (const ErrUserError& error) {
          saidBySave = error.summary();
        }
        saidByWrite = plainWrite(written);
      };
      if (byRoot) {
        both();
      } else {
        // What the child said comes back as an error's words.
        const std::string said = asMemberOfDaemon([&] {
          both();
          throw ErrUserError(concat(saidBySave, '\n', saidByWrite));
        });
        const std::size_t line = said.find('\n');
        ASSERT_NE(line, std::string::npos) << said;
        saidBySave = said.substr(0, line);
        saidByWrite = said.substr(line + 1);
      }
      EXPECT_EQ(flagsOf(saved), flagsOf(written));
      EXPECT_EQ(contents(saved), contents(written));
      if (c.refused) {
        EXPECT_EQ(saidByWrite, std::strerror(EPERM));
        EXPECT_EQ(contents(saved), "old");
        EXPECT_EQ(saidBySave, concat("Cannot write the file ", saved, ": ", saidByWrite));
      } else {
        EXPECT_EQ(saidBySave, "");
        EXPECT_EQ(contents(saved), "new");
        EXPECT_NE(identityOf(saved).inode, inode);  // replaced, not written in place
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
    }
  }
  if (tried == 0) GTEST_SKIP() << "none of these flags here";
}

TEST_F(WriteFile, AnAppendOnlyFolderIsSavedIntoAsAPlainWriteWritesIntoItAndKeepsNothingElse) {
  // On the disk's file system and in memory's, by the folder's owner and by root, which may rename
  // and remove in no such folder either.
  struct Place {
    const char* what;
    fs::path top;
  };
  const Place places[] = {{"the temporary folder's", path("")}, {"tmpfs", "/dev/shm"}};
  int tried = 0;
  for (const Place& place : places) {
    for (const bool byRoot : {true, false}) {
      if (!byRoot && ::geteuid() != 0) continue;
      SCOPED_TRACE(concat(place.what, byRoot ? ", by root" : ", by the owner"));
      const std::string folder =
          (place.top / concat("appendonly-", ::getpid(), byRoot ? "-root" : "-owner")).string();
      fs::create_directory(folder);
      const std::string old = folder + "/old.txt";
      std::ofstream(old) << "old and long";
      if (!byRoot) {
        for (const std::string& file : {folder, old}) {
          ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
        }
      }
      const ScopeExit remove([&] {
        giveFlags(folder, FS_APPEND_FL, false);
        fs::remove_all(folder);
      });
      if (!giveFlags(folder, FS_APPEND_FL)) continue;
      ++tried;
      const ino_t inode = identityOf(old).inode;
      const auto saves = [&] {
        put(old, "new");
        put(folder + "/fresh.txt", "fresh");
        // A writer by name, and a save that fails before it is put in place.
        makeScratchFilesByNameForTests([](const std::string&) {});
        const ScopeExit byMemory([] { makeScratchFilesByNameForTests({}); });
        {
          ReplacementFile file(folder + "/picture.pnm");
          ScratchFile scratch(folder + "/picture.pnm");
          EXPECT_FALSE(scratch.path().starts_with(folder));
          std::ofstream(scratch.path()) << "drawn";
          scratch.checkWhole();
          file.copyFrom(scratch.descriptor());
          file.commit();
        }
        // A new file that another writer makes under its name while it is saved.
        {
          ReplacementFile file(folder + "/raced.txt");
          EXPECT_EQ(::write(file.descriptor(), "won", 3), 3);
          std::ofstream(folder + "/raced.txt") << "another writer's, longer";
          file.commit();
        }
        EXPECT_ERROR(writeFile(folder + "/failed.txt",
                               [](std::ostream& out) {
                                 out << "part" << std::flush;
                                 throw ErrSetupError("halfway");
                               }),
                     ErrSetupError, "halfway");
      };
      if (byRoot) {
        saves();
      } else {
        EXPECT_EQ(asMemberOfDaemon(saves), "");
      }
      EXPECT_EQ(contents(old), "new");
      EXPECT_EQ(identityOf(old).inode, inode);  // written in place
      EXPECT_EQ(contents(folder + "/fresh.txt"), "fresh");
      EXPECT_EQ(contents(folder + "/picture.pnm"), "drawn");
      std::set<std::string> left;
      for (const auto& entry : fs::directory_iterator(folder)) {
        left.insert(entry.path().filename().string());
      }
      EXPECT_EQ(contents(folder + "/raced.txt"), "won");
      EXPECT_EQ(left, (std::set<std::string>{"old.txt", "fresh.txt", "picture.pnm", "raced.txt"}));
    }
  }
  if (tried == 0) GTEST_SKIP() << "no folder can be made append-only here";
}

TEST_F(WriteFile, ASaveWhoseHiddenNamesAnotherUserTookIsWrittenAsAPlainWriteWritesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save as another user";
  // In a folder where all may write, nobody's saves of notes.txt, without /proc and so with hidden
  // names, take every name that a save of that file may give its new file, and are killed.
  const std::string shared = path("shared"), file = shared + "/notes.txt";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setgid(nogroup) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    // Until no hidden name is left, when a save makes the file under its own name.
    std::vector<std::unique_ptr<ReplacementFile>> held;
    try {
      while (!fs::exists(file)) held.push_back(std::make_unique<ReplacementFile>(file));
    } catch (const ErrError&) {
    }
    ::unlink(file.c_str());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no mount namespace here";
  const auto count = [&] {
    return std::distance(fs::directory_iterator(shared), fs::directory_iterator());
  };
  const auto taken = count();
  ASSERT_GT(taken, 2);  // and no more than a save of notes.txt may give
  EXPECT_FALSE(fs::exists(file));
  // Root's saves of a new file and over it, which nobody's files are left beside.
  for (const char* text : {"new", "newer"}) {
    SCOPED_TRACE(text);
    put(file, text);
    EXPECT_EQ(contents(file), text);
    EXPECT_EQ(count(), taken + 1);
  }
}

TEST_F(WriteFile, AScratchOrParkedFileWhoseHiddenNamesAnotherUserTookGoesOnWithoutThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save as another user";
  // In a folder where all may write, nobody's saves of slice.png and a.pnm, killed, hold every
  // name that a scratch file of the one and a parked file of the other may be given, and the
  // last of the one, killed too, left its scratch file in a folder of its own in the temporary
  // folder.
  const std::string shared = path("shared"), slice = shared + "/slice.png",
                    parked = shared + "/a.pnm", temporary = path("tmp");
  for (const std::string& each : {shared, temporary}) {
    fs::create_directory(each);
    ::chmod(each.c_str(), 01777);
  }
  const KeptEnvironment environment{"TMPDIR"};
  ::setenv("TMPDIR", temporary.c_str(), 1);
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScopeExit byDescriptor([] { makeScratchFilesByNameForTests({}); });
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    // Each loop ends where its names run out: with a file made elsewhere, or left as it is.
    std::vector<std::unique_ptr<ScratchFile>> scratches;
    try {
      do {
        scratches.push_back(std::make_unique<ScratchFile>(slice));
      } while (scratches.back()->path().starts_with(shared + "/"));
    } catch (const ErrError&) {
    }
    ParkingGroup group;
    std::vector<std::unique_ptr<ReplacementFile>> files;
    try {
      do {
        files.push_back(std::make_unique<ReplacementFile>(parked));
        files.back()->park(group);
      } while (files.back()->descriptor() < 0);
    } catch (const ErrError&) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot be nobody here";
  const auto nobodys = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(shared))
      found.insert(entry.path().filename().string());
    return found;
  };
  const auto taken = nobodys();
  ASSERT_GT(taken.size(), 4u);
  const auto inTemporary = [&] {
    std::map<std::string, uid_t> found;
    for (const auto& entry : fs::recursive_directory_iterator(temporary)) {
      struct stat status {};
      ::lstat(entry.path().c_str(), &status);
      found[entry.path().lexically_relative(temporary).string()] = status.st_uid;
    }
    return found;
  };
  const auto nobodysTemporary = inTemporary();
  ASSERT_EQ(nobodysTemporary.size(), 2u);  // a folder and its scratch file
  for (const auto& [name, owner] : nobodysTemporary) EXPECT_EQ(owner, 65534u) << name;
  // Root's save of slice.png, killed once its scratch file is in a folder of its own.
  const pid_t killed = ::fork();
  if (killed == 0) {
    ScratchFile scratch(slice);
    ::_exit(scratch.path().starts_with(temporary + "/") ? 0 : 1);
  }
  ::waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(inTemporary().size(), 4u);
  // Root's save of each, which goes on without those names, leaves nobody's files alone and
  // removes what its own killed save left.
  {
    ReplacementFile file(slice);
    auto scratch = std::make_unique<ScratchFile>(slice);
    EXPECT_TRUE(scratch->path().starts_with(temporary + "/")) << scratch->path();
    ASSERT_EQ(::pwrite(scratch->descriptor(), "new", 3, 0), 3);
    scratch->checkWhole();
    file.copyFrom(scratch->descriptor());
    file.commit();
    const std::string own = fs::path(scratch->path()).parent_path().string();
    EXPECT_EQ(modeOf(own), 0700u);
    scratch.reset();
    EXPECT_FALSE(fs::exists(own));
  }
  {
    ParkingGroup group;
    ReplacementFile file(parked);
    ASSERT_EQ(::write(file.descriptor(), "new", 3), 3);
    file.park(group);
    file.commit();
  }
  EXPECT_EQ(contents(slice), "new");
  EXPECT_EQ(contents(parked), "new");
  auto after = nobodys();
  after.erase("slice.png");
  after.erase("a.pnm");
  EXPECT_EQ(after, taken);
  EXPECT_EQ(inTemporary(), nobodysTemporary);
}

TEST_F(WriteFile, AScratchFileWhoseEveryNameAnotherUserTookGoesHomeOrIsRefusedAndMakesNothingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save as another user";
  // Nobody's killed saves of slice.png hold every name of its scratch file in a folder where all
  // may write, and every name of a folder of its own in the temporary folder.
  const std::string shared = path("shared"), slice = shared + "/slice.png", temporary = path("tmp"),
                    home = path("home");
  for (const std::string& each : {shared, temporary}) {
    fs::create_directory(each);
    ::chmod(each.c_str(), 01777);
  }
  fs::create_directory(home);
  ::chmod(home.c_str(), 0700);
  std::ofstream(slice) << "old";
  const KeptEnvironment environment{"TMPDIR", "HOME"};
  ::setenv("TMPDIR", temporary.c_str(), 1);
  makeScratchFilesByNameForTests([](const std::string&) {});
  const ScopeExit byDescriptor([] { makeScratchFilesByNameForTests({}); });
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    ::setenv("HOME", "/nonexistent", 1);
    std::vector<std::unique_ptr<ScratchFile>> scratches;
    try {
      for (;;) scratches.push_back(std::make_unique<ScratchFile>(slice));
    } catch (const ErrError&) {
    }
    ::_exit(scratches.size() > 200 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot be nobody here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto everything = [&] {
    std::set<std::string> found;
    for (const std::string& each : {shared, temporary, home}) {
      for (const auto& entry : fs::recursive_directory_iterator(each)) {
        found.insert(entry.path().string());
      }
    }
    return found;
  };
  const auto nobodys = everything();
  // Root's goes into its home, and with it.
  ::setenv("HOME", home.c_str(), 1);
  {
    ScratchFile scratch(slice);
    EXPECT_TRUE(scratch.path().starts_with(home + "/.slice.")) << scratch.path();
    EXPECT_EQ(modeOf(fs::path(scratch.path()).parent_path().string()), 0700u);
  }
  EXPECT_EQ(everything(), nobodys);
  // With no home of root's own that no one else may write, none is made, and the reason says
  // where the names are taken.
  for (const char* noHome : {"/nonexistent", "/tmp", ""}) {
    SCOPED_TRACE(noHome);
    ::setenv("HOME", noHome, 1);
    EXPECT_ERROR(ScratchFile scratch(slice), ErrUserError,
                 concat("Cannot write the file ", slice, ": other users' files in ", temporary,
                        " hold every name of a scratch file for it"));
    EXPECT_EQ(everything(), nobodys);
  }
  EXPECT_EQ(contents(slice), "old");
}

}  // namespace
}  // namespace zem
